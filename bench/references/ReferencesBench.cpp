/*
 * Measures reading a large BibTeX text and formatting its entries as a bibliography, as two
 * separate benchmarks. Both draw on one generated text, built on first use and then kept. The
 * reading benchmark parses it afresh in each iteration, while the formatting one works from a
 * single parsed list, so its times hold no parsing.
 */
#include "references/BibTeXReader.h"
#include "references/BibliographyEntries.h"

#include <benchmark/benchmark.h>

using namespace lumivarka;

namespace {

// About 5 MB of BibTeX in 10,000 entries of mixed kinds, the way a large
// exported library looks: braces, accents, concatenation, comments and
// short abstracts.
const QString& largeLibrary()
{
    static const QString text = [] {
        static const char* const types[]
            = {"article", "book", "incollection", "inproceedings", "phdthesis", "techreport", "misc", "online"};
        QString bib;
        bib.reserve(5'400'000);
        // The entries name jx in their journal field, so its definition comes before them. Entry
        // 100 has 100 % 97 = 3 and its journal reads "Journal of Examples Part 3".
        bib += QStringLiteral("% Generated library\n@string{jx = \"Journal of Examples\"}\n\n");
        for (int i = 0; i < 10'000; ++i) {
            // Each arg() fills every occurrence of the lowest marker left, so the calls must
            // follow the marker order. Entry 100 becomes a phdthesis (100 % 8 = 4) of 2020 (1990 +
            // 30), number 5, pages 100 to 117.
            bib += QStringLiteral(
                "@%1{key%2,\n"
                "  author = {M{\\\"u}ller, J{\\\"o}rg and {\\'A}lvarez, Mar{\\'\\i}a and {Example Research Group "
                "%3}},\n"
                "  title = {{The} {DNA} of Things --- a Study of Entry %2 in \\emph{Context}},\n"
                "  journal = jx # \" Part \" # \"%3\",\n"
                "  editor = {Gamma, C. and Delta, D.},\n"
                "  publisher = {Example Press}, address = {Berlin},\n"
                "  year = %4, volume = {%3}, number = {%5}, pages = {%6--%7}, edition = {%5},\n"
                "  doi = {10.1000/example.%2}, url = {https://example.org/%2},\n"
                "  urldate = {2024-05-%8},\n"
                "  abstract = {Lorem ipsum dolor sit amet.}\n"
                "}\n\n")
                       .arg(QLatin1StringView(types[i % 8]))
                       .arg(i)
                       .arg(i % 97)
                       .arg(1990 + i % 35)
                       .arg(i % 12 + 1)
                       .arg(i % 500)
                       .arg(i % 500 + 17)
                       .arg(i % 28 + 10);
        }
        return bib;
    }();
    return text;
}

const QList<Reference>& parsedLibrary()
{
    static const QList<Reference> references = BibTeXReader::references(largeLibrary());
    return references;
}

void BM_ReadLargeBibTeX(benchmark::State& state)
{
    const QString& text = largeLibrary();
    // Counted once outside the loop, in UTF-8 bytes, since QString's own size counts UTF-16 units.
    const qsizetype utf8Bytes = text.toUtf8().size();
    qsizetype count = 0;
    for (auto _ : state) {
        const QList<Reference> references = BibTeXReader::references(text);
        count = references.size();
        // Keeps the compiler from dropping a parse whose result is otherwise barely used. The list
        // is also freed within the iteration, so that cost is timed too.
        benchmark::DoNotOptimize(references.data());
    }
    state.counters["entries"] = static_cast<double>(count);
    state.counters["MB"] = static_cast<double>(utf8Bytes) / 1e6;
    state.SetBytesProcessed(state.iterations() * utf8Bytes);
}
BENCHMARK(BM_ReadLargeBibTeX)->Unit(benchmark::kMillisecond);

void BM_FormatLargeBibliography(benchmark::State& state)
{
    // Fetched before the loop, so a first call that has to parse does so untimed.
    const QList<Reference>& references = parsedLibrary();
    const auto style = static_cast<CitationStyle>(state.range(0));
    DocumentLabels labels;
    for (auto _ : state) {
        qsizetype characters = 0;
        for (qsizetype i = 0; i < references.size(); ++i)
            characters += CitationFormatter::bibliographyEntry(references[i], style, i + 1, labels, u"").size();
        benchmark::DoNotOptimize(characters);
    }
    state.SetLabel(rawValue(style).toStdString());
    state.counters["entries"] = static_cast<double>(references.size());
}
// DenseRange includes both ends, giving six runs. The cast to CitationStyle checks nothing, so
// this range has to stay within that type's values.
BENCHMARK(BM_FormatLargeBibliography)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

} // namespace
