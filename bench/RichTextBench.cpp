// Reading a manuscript of 50,000 words (and, against the baseline, up to
// 500,000) into the editor's styled text, against cmark-gfm parsing and
// rendering the same text to HTML in the same run: the reader should stay
// within four times the HTML baseline at every size.

#include "BenchApplication.h"
#include "BenchTiming.h"
#include "richtext/MarkdownRichText.h"

#include <benchmark/benchmark.h>

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <QBuffer>
#include <QImage>
#include <QTextDocument>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <random>
#include <string>

using namespace lumivarka;
using namespace Qt::StringLiterals;
using lumivarka::bench::Instant;
using lumivarka::bench::Span;

namespace {

constexpr int richTextWords = 50'000;

struct RichTextManuscript {
    std::string text;
    int words = 0;
};

// A manuscript as papers are written: sections of a heading and paragraphs of
// 60 to 100 words, most with a citation, some with a cross-reference, inline
// math, emphasis, quotes or a live value; per section a bullet and a numbered
// list, a quote, a code cell, a table with its markers, a figure and an
// equation; an abstract first. Seeded: every run reads the same text, and a
// longer manuscript begins with the shorter one.
RichTextManuscript generateManuscript(int wordCount)
{
    return [wordCount] {
        std::mt19937 random(20'250'301);
        const char* vocabulary[] = {"growth", "the", "of", "light", "plants", "measured", "under", "regime", "and",
            "effect", "size", "we", "report", "a", "significant", "difference", "between", "groups", "model",
            "variance", "sample", "analysis", "results", "suggest", "that", "seedlings", "were", "grown"};
        std::string out;
        int words = 0;
        const auto add = [&](const auto&... pieces) { ((out += pieces), ...); };
        const auto word = [&] { return vocabulary[random() % std::size(vocabulary)]; };
        const auto number = [&](auto n) { return std::to_string(n); };
        const auto chance = [&](int percent) { return static_cast<int>(random() % 100) < percent; };
        const auto sentence = [&](int length) {
            for (int i = 0; i < length; ++i) {
                if (i > 0)
                    out += ' ';
                out += word();
                ++words;
            }
        };
        const auto paragraph = [&](int section) {
            sentence(20 + static_cast<int>(random() % 15));
            if (chance(80))
                add(" [@key", number(random() % 200), "]");
            if (chance(30))
                add(" and [@key", number(random() % 200), "]");
            add(". ");
            sentence(15 + static_cast<int>(random() % 15));
            if (chance(40))
                add(" (see [#fig", number(section), "])");
            if (chance(30))
                add(" with $x_", number(random() % 9), " = \\alpha$");
            if (chance(30)) {
                add(" *");
                sentence(2);
                add("*");
            }
            if (chance(10)) {
                add(" **");
                sentence(1);
                add("**");
            }
            if (chance(15))
                add(" at `{python} df.height.mean() ::.2f` cm");
            if (chance(20)) {
                add(" -- \"");
                sentence(2);
                add("\"");
            }
            add(". ");
            sentence(15 + static_cast<int>(random() % 15));
            add(".\n\n");
        };
        add("<!-- lumivarka-abstract: en -->\n## Abstract\n\n");
        sentence(200);
        add(" [@key1].\n\n");
        int section = 0;
        while (words < wordCount) {
            ++section;
            add("# Section ", number(section), "\n\n");
            for (int p = 0; p < 6; ++p)
                paragraph(section);
            add("## Details\n\n");
            for (int i = 0; i < 4; ++i) {
                add("- ");
                sentence(8);
                if (i == 0)
                    add(" *", word(), "*");
                add("\n");
            }
            add("\n1. ");
            sentence(10);
            add("\n2. ");
            sentence(10);
            add("\n\n> ");
            sentence(25);
            add(" [@key", number(section), "]\n\n");
            paragraph(section);
            add("```python file=analysis", number(section),
                ".py\nimport pandas as pd\ndf = pd.read_csv(\"d.csv\")\nmean_height = df.height.mean()\n```\n\n");
            add("<!-- lumivarka-caption: ");
            sentence(6);
            add(" -->\n<!-- lumivarka-id: tbl", number(section), " -->\n| Group | Height | n |\n|:--|--:|:-:|\n");
            for (int r = 0; r < 6; ++r)
                add("| ", word(), " | ", number(random() % 100), ".5 | ", number(r), " |\n");
            add("\n<!-- lumivarka-figure: python -->\n<!-- lumivarka-id: fig", number(section), " -->\n![");
            sentence(5);
            add("](media/plot", number(section % 4), ".png)\n\n");
            add("<!-- lumivarka-id: eq", number(section), " -->\n```math\n% caption: Model\ny = a + b x_",
                number(section), "\n```\n\n");
        }
        return RichTextManuscript{std::move(out), words};
    }();
}

const RichTextManuscript& richTextManuscript(int wordCount = richTextWords)
{
    static std::map<int, RichTextManuscript> made;
    auto found = made.find(wordCount);
    if (found == made.end())
        found = made.emplace(wordCount, generateManuscript(wordCount)).first;
    return found->second;
}

const QMap<QString, QByteArray>& richTextMedia()
{
    static const QMap<QString, QByteArray> media = [] {
        QMap<QString, QByteArray> files;
        for (int i = 0; i < 4; ++i) {
            QImage image(64 + i, 48, QImage::Format_RGB32);
            image.fill(QColor::fromHsv(i * 60, 120, 200));
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
            files.insert(u"plot"_s + QString::number(i) + u".png"_s, bytes);
        }
        return files;
    }();
    return media;
}

// cmark-gfm parses the text (smart punctuation, the table, strikethrough
// and tasklist extensions) and renders it to HTML.
std::size_t cmarkGfmToHtml(const std::string& text)
{
    cmark_gfm_core_extensions_ensure_registered();
    cmark_parser* parser = cmark_parser_new(CMARK_OPT_VALIDATE_UTF8 | CMARK_OPT_SMART);
    for (const char* name : {"table", "strikethrough", "tasklist"})
        cmark_parser_attach_syntax_extension(parser, cmark_find_syntax_extension(name));
    cmark_parser_feed(parser, text.data(), text.size());
    cmark_node* root = cmark_parser_finish(parser);
    char* html = cmark_render_html(root, CMARK_OPT_SMART, cmark_parser_get_syntax_extensions(parser));
    const std::size_t length = std::strlen(html);
    std::free(html);
    cmark_parser_free(parser);
    cmark_node_free(root);
    return length;
}

ComputeCache richTextCache()
{
    ComputeCache cache;
    cache.values.insert(ComputeCache::valueKey(ComputeLanguage::python, u"df.height.mean()"), u"12.3456"_s);
    return cache;
}

void countRichText(benchmark::State& state, int wordCount = richTextWords)
{
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(richTextManuscript(wordCount).text.size()));
    state.counters["words"] = richTextManuscript(wordCount).words;
}

void readRichText(benchmark::State& state, const PaperTheme& theme)
{
    bench::benchApplication();
    const QString text = QString::fromStdString(richTextManuscript().text);
    const QMap<QString, QByteArray>& media = richTextMedia();
    const ComputeCache cache = richTextCache();
    qint64 characters = 0;
    for (auto _ : state) {
        const std::unique_ptr<QTextDocument> document
            = MarkdownRichText::attributedString(text, theme, {}, media, cache, {});
        characters = document->characterCount();
        benchmark::DoNotOptimize(characters);
    }
    state.counters["characters"] = static_cast<double>(characters);
    countRichText(state);
}

} // namespace

// The baseline alone.
static void BM_RichTextBaselineCmarkGfmToHtml(benchmark::State& state)
{
    const std::string& text = richTextManuscript().text;
    for (auto _ : state)
        benchmark::DoNotOptimize(cmarkGfmToHtml(text));
    countRichText(state);
}
BENCHMARK(BM_RichTextBaselineCmarkGfmToHtml)->Unit(benchmark::kMillisecond);

// The target, measured in one loop: each iteration runs the baseline and then
// the editor's reading of the same text, so that a busy machine slows both
// alike. Reports the time of each per iteration and their ratio (the reading
// should stay within 4 times the baseline at every size). The cpu_ counters give the same
// in thread CPU time, which a machine shared with other work disturbs less
// than the wall clock.
static void BM_RichTextReadAgainstBaseline(benchmark::State& state)
{
    bench::benchApplication();
    const int wordCount = static_cast<int>(state.range(0));
    const std::string& utf8 = richTextManuscript(wordCount).text;
    const QString text = QString::fromStdString(utf8);
    const QMap<QString, QByteArray>& media = richTextMedia();
    const ComputeCache cache = richTextCache();
    Span baseline;
    Span styling;
    Span filling;
    qsizetype runs = 0;
    for (auto _ : state) {
        const Instant start = Instant::now();
        benchmark::DoNotOptimize(cmarkGfmToHtml(utf8));
        const Instant parsed = Instant::now();
        // The reading in its two halves: the styled text, then the document
        // (filled, and freed, as freeing its tree counts for cmark-gfm).
        StyledText styled = MarkdownRichText::styledText(text, PaperTheme::standard(), {}, media, cache, {});
        const Instant styledAt = Instant::now();
        runs = styled.runs().size();
        {
            const std::unique_ptr<QTextDocument> document = styled.toDocument();
            styled = StyledText();
            benchmark::DoNotOptimize(document->characterCount());
        }
        const Instant end = Instant::now();
        baseline.add(start, parsed);
        styling.add(parsed, styledAt);
        filling.add(styledAt, end);
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["baseline_ms"] = baseline.wall / iterations;
    state.counters["reading_ms"] = (styling.wall + filling.wall) / iterations;
    state.counters["styled_text_ms"] = styling.wall / iterations;
    state.counters["document_ms"] = filling.wall / iterations;
    state.counters["ratio"] = (styling.wall + filling.wall) / baseline.wall;
    state.counters["cpu_baseline_ms"] = baseline.cpu / iterations;
    state.counters["cpu_styled_text_ms"] = styling.cpu / iterations;
    state.counters["cpu_document_ms"] = filling.cpu / iterations;
    state.counters["cpu_ratio"] = (styling.cpu + filling.cpu) / baseline.cpu;
    state.counters["runs"] = static_cast<double>(runs);
    countRichText(state, wordCount);
}
BENCHMARK(BM_RichTextReadAgainstBaseline)
    ->Arg(50'000)
    ->Arg(100'000)
    ->Arg(200'000)
    ->Arg(500'000)
    ->Unit(benchmark::kMillisecond);

// The editor's reading: elements as attachments.
static void BM_RichTextReadInteractive(benchmark::State& state)
{
    readRichText(state, PaperTheme::standard());
}
BENCHMARK(BM_RichTextReadInteractive)->Unit(benchmark::kMillisecond);

// The print reading: figures, code cells, equations and tables as pictures.
static void BM_RichTextReadPrint(benchmark::State& state)
{
    PaperTheme theme = PaperTheme::standard();
    theme.rendersInteractiveChrome = false;
    readRichText(state, theme);
}
BENCHMARK(BM_RichTextReadPrint)->Unit(benchmark::kMillisecond);

// Writing back one paragraph of 100,000 citations, formulas or letters, each
// followed by a few words: the time per chip, and the plain paragraph of one
// run as the floor of copying and writing that much text. The iteration is
// one write of the whole document.
static void BM_RichTextWriteDenseParagraph(benchmark::State& state)
{
    bench::benchApplication();
    static const char* const fills[] = {"citations", "formulas", "plain"};
    const int fill = static_cast<int>(state.range(0));
    QString text = u"# Derivation\n\nThe terms follow.\n\n"_s;
    for (int i = 0; i < 100'000; ++i) {
        if (fill == 0)
            text += u"[@key"_s + QString::number(i % 400) + u']';
        else if (fill == 1)
            text += u"$x_{"_s + QString::number(i) + u"}$"_s;
        else
            text += QChar(u'a' + i % 26);
        text += i % 7 == 6 ? u", so "_s : u" and "_s;
    }
    text += u"end.\n\nAfter the terms.\n"_s;
    const std::unique_ptr<QTextDocument> document
        = MarkdownRichText::attributedString(text, PaperTheme::standard(), {}, {}, {}, {});
    qsizetype written = 0;
    for (auto _ : state) {
        const QString markdown = MarkdownRichText::markdown(*document);
        written = markdown.size();
        benchmark::DoNotOptimize(markdown.constData());
    }
    state.SetLabel(fills[fill]);
    state.counters["markdown"] = static_cast<double>(written);
}
BENCHMARK(BM_RichTextWriteDenseParagraph)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->MinTime(1.0);
