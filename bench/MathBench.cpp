// The math typesetter on a corpus of formulas as papers write them: a few
// hundred distinct formulas, drawn 1,000 times with mixed sizes and styles
// (mostly inline). Reports formulas per second for uncached typesetting and
// the cost of a size-cache hit.

#include "mathtype/MathFont.h"
#include "mathtype/MathLayout.h"
#include "mathtype/MathParser.h"
#include "mathtype/MathTypesetter.h"

#include <benchmark/benchmark.h>

#include <QString>
#include <QStringList>

#include <random>

using namespace lumivarka::mathtype;

namespace {

// One draw from the corpus. corpus() derives the style from the text of the formula;
// typesetUncached maps it to a MathLevel, while renderImage takes it as it is.
struct Request {
    QString latex;
    double size;
    MathStyle style;
};

// Templates with a slot filled from a list of symbols give distinct formulas
// shaped like the ones researchers write inline and in displays.
QStringList distinctFormulas()
{
    // Each of these is combined with every symbol: 25 templates by 15 symbols give 375 formulas.
    // No digit may directly follow %1, because QString::arg would read a two-digit marker, and no
    // letter, because a symbol such as \beta would run into it and name another command.
    static const char* const inlineTemplates[] = {
        "%1",
        "%1_i",
        "%1^2",
        "%1_{ij}",
        "\\hat{%1}",
        "\\bar{%1}_n",
        "%1 = 0",
        "%1 \\in \\mathbb{R}^n",
        "%1 \\le \\epsilon",
        "O(%1 \\log %1)",
        "\\mathbf{%1}^\\top \\mathbf{y}",
        "p(%1 \\mid \\theta)",
        "\\frac{1}{%1}",
        "\\sqrt{%1}",
        "|%1| < 1",
        "%1 \\to \\infty",
        "\\|%1\\|_2",
        "e^{-%1}",
        "%1' (t)",
        "\\sum_i %1_i",
        "\\mathcal{N}(\\mu, %1^2)",
        "%1 \\approx 0.05",
        "\\alpha + %1",
        "f(%1)",
        "%1_{t+1}",
    };
    // Each of these has to contain one of the substrings that corpus() looks for, or its formulas
    // are drawn as inline ones.
    static const char* const displayTemplates[] = {
        "\\sum_{i=1}^{n} %1_i^2 = \\frac{n(n+1)(2n+1)}{6}",
        "\\int_0^\\infty e^{-%1^2}\\,d%1 = \\frac{\\sqrt{\\pi}}{2}",
        "\\left( \\frac{\\partial L}{\\partial %1} \\right)^2 + \\lambda \\|%1\\|^2",
        "%1(x) = \\frac{1}{\\sigma\\sqrt{2\\pi}} \\exp\\left(-\\frac{(x-\\mu)^2}{2\\sigma^2}\\right)",
        "\\begin{pmatrix} %1 & 0 \\\\ 0 & %1^{-1} \\end{pmatrix}",
        "|%1| = \\begin{cases} %1 & %1 \\ge 0 \\\\ -%1 & \\text{otherwise} \\end{cases}",
        "\\lim_{n\\to\\infty} \\left(1 + \\frac{%1}{n}\\right)^n = e^{%1}",
    };
    static const char* const symbols[] = {
        "x",
        "y",
        "z",
        "t",
        "k",
        "n",
        "w",
        "\\beta",
        "\\gamma",
        "\\theta",
        "\\lambda",
        "\\sigma",
        "\\phi",
        "u",
        "v",
    };
    QStringList formulas;
    for (const char* t : inlineTemplates)
        for (const char* s : symbols)
            formulas << QString::fromLatin1(t).arg(QString::fromLatin1(s));
    // Only the first five symbols, x, y, z, t and k, go into the displays: 7 by 5 gives 35, so 410
    // formulas in all. Reordering the symbols changes which displays exist.
    for (const char* t : displayTemplates)
        for (int i = 0; i < 5; ++i)
            formulas << QString::fromLatin1(t).arg(QString::fromLatin1(symbols[i]));
    return formulas;
}

// Both lists are built on the first call, whichever is asked for, and live until the program ends,
// so the returned reference stays valid. Callers fetch it before their timed loop to keep the
// building off the clock.
const std::vector<Request>& corpus(bool inlineOnly)
{
    static const auto make = [](bool onlyInline) {
        const QStringList formulas = distinctFormulas();
        // The fixed seed gives the same requests on every run with the same standard library; the
        // distributions may draw differently in another one.
        std::mt19937 random(32);
        std::uniform_int_distribution<qsizetype> pick(0, formulas.size() - 1);
        std::uniform_int_distribution<int> sizePick(0, 3);
        static const double sizes[] = {11, 12, 14, 18};
        std::vector<Request> requests;
        while (requests.size() < 1000) {
            // Draws are made with replacement, so formulas recur. About 35 in 410 are displays,
            // which makes roughly 85 of the 1,000 mixed requests.
            const QString& latex = formulas[pick(random)];
            // The sum is matched with its full lower limit, since the inline template \sum_i must
            // not count as a display.
            const bool display = latex.contains(QLatin1String("\\sum_{i=1}"))
                || latex.contains(QLatin1String("\\int_0")) || latex.contains(QLatin1String("\\begin"))
                || latex.contains(QLatin1String("\\lim_")) || latex.contains(QLatin1String("\\left("))
                || latex.contains(QLatin1String("\\exp"));
            // A rejected display draws no size, so the two lists part ways after the first
            // display: the inline list is not the mixed one with its displays removed.
            if (onlyInline && display)
                continue;
            requests.push_back({latex, sizes[sizePick(random)], display ? MathStyle::Display : MathStyle::Text});
        }
        return requests;
    };
    static const std::vector<Request> mixed = make(false);
    static const std::vector<Request> inlined = make(true);
    return inlineOnly ? inlined : mixed;
}

void typesetUncached(benchmark::State& state, bool inlineOnly)
{
    const auto& requests = corpus(inlineOnly);
    // Fetched once ahead of the loop, so that obtaining the font is not part of the measured time.
    auto font = MathFont::shared();
    if (!font) {
        state.SkipWithError(font.error().text().toStdString().c_str());
        return;
    }
    for (auto _ : state) {
        for (const Request& r : requests) {
            // Parsing and layout are called directly, not through MathTypesetter, whose cache
            // would answer the repeated formulas.
            auto tree = parseMath(r.latex);
            auto box = layoutMath(**tree, **font, r.size,
                r.style == MathStyle::Display ? MathLevel::Display : MathLevel::Text, std::nullopt);
            benchmark::DoNotOptimize(box->width);
        }
    }
    // One iteration covers the whole corpus, so the rate reported is formulas per second, not
    // passes per second.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * requests.size()));
}

void BM_MathTypesetMixedCorpus(benchmark::State& state)
{
    typesetUncached(state, false);
}
BENCHMARK(BM_MathTypesetMixedCorpus)->Unit(benchmark::kMillisecond);

void BM_MathTypesetInlineCorpus(benchmark::State& state)
{
    typesetUncached(state, true);
}
BENCHMARK(BM_MathTypesetInlineCorpus)->Unit(benchmark::kMillisecond);

// What the text layout pays for a formula it has measured before.
void BM_MathMeasureCacheHit(benchmark::State& state)
{
    MathTypesetter typesetter;
    const QString latex = QStringLiteral("\\mathcal{N}(\\mu, \\sigma^2)");
    // This first call fills the cache as well as checking the formula; the loop must repeat the
    // same text, size and style to measure hits.
    if (!typesetter.measure(latex, 12, MathStyle::Text)) {
        state.SkipWithError("formula does not typeset");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(typesetter.measure(latex, 12, MathStyle::Text));
}
BENCHMARK(BM_MathMeasureCacheHit);

// The whole path of an inline chip: typeset (cached after the first round) and
// rasterise at twice the point size.
void BM_MathRenderInlineImages(benchmark::State& state)
{
    const auto& requests = corpus(true);
    // Kept outside the loop so that its cache lasts from one round to the next.
    MathTypesetter typesetter;
    for (auto _ : state)
        for (size_t i = 0; i < 100; ++i) {
            const Request& r = requests[i];
            benchmark::DoNotOptimize(typesetter.renderImage(r.latex, r.size, r.style, Qt::black, 2.0, 1));
        }
    // The 100 must match the bound of the inner loop, which itself may not exceed the 1,000
    // requests of the corpus.
    state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_MathRenderInlineImages)->Unit(benchmark::kMillisecond);

} // namespace
