// Parsing a long manuscript: our Markdown layer against cmark-gfm alone on the
// same text, and the scans that run over the whole manuscript when a paper
// opens or exports.

#include "BenchTiming.h"
#include "manuscript/AbstractSections.h"
#include "manuscript/ElementIDCanonicalizer.h"
#include "manuscript/ElementNumbering.h"
#include "manuscript/ManuscriptLength.h"
#include "manuscript/ManuscriptSection.h"
#include "markdown/Document.h"
#include "markdown/Walker.h"

#include <benchmark/benchmark.h>

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <QString>

#include <random>
#include <string>

using namespace lumivarka;

namespace {

constexpr int manuscriptWords = 100'000;

// A manuscript in the paper's dialect with the usual mix of blocks: abstracts
// in two languages, headings, paragraphs with citations, cross-references and
// inline math, lists, tables with their marker lines, figures, equations and
// code cells. Seeded, so every run measures the same text.
struct Manuscript {
    std::string text;
    int words = 0;
};

const Manuscript& generatedManuscript()
{
    static const Manuscript generated = [] {
        std::mt19937 random(20'240'601);
        const char* vocabulary[] = {"growth", "the", "of", "light", "plants", "measured", "under", "regime", "and",
            "effect", "size", "we", "report", "a", "significant", "difference", "between", "groups", "model",
            "variance", "sample", "analysis", "results", "suggest", "that"};
        std::string out;
        int words = 0;
        // Appends piece by piece: chains of std::string + trip a false
        // -Wrestrict of GCC 12 at -O3.
        const auto add = [&](const auto&... pieces) { ((out += pieces), ...); };
        const auto word = [&] { return vocabulary[random() % std::size(vocabulary)]; };
        const auto number = [&](auto n) { return std::to_string(n); };
        const auto sentence = [&](int length) {
            for (int i = 0; i < length; ++i) {
                if (i > 0)
                    out += ' ';
                out += word();
                ++words;
            }
        };
        add("<!-- lumivarka-abstract: en -->\n## Abstract\n\n");
        sentence(200);
        add(".\n\n<!-- lumivarka-abstract: de -->\n## Zusammenfassung\n\n");
        sentence(200);
        add(".\n\n");
        int section = 0;
        while (words < manuscriptWords) {
            ++section;
            add("# Section ", number(section), "\n\n");
            for (int p = 0; p < 6; ++p) {
                sentence(40);
                add(" [@key", number(random() % 200), "; @key", number(random() % 200), "], as [#fig", number(section),
                    "] shows, with $x_", number(p), " = \\alpha$ and \"quoted\" words -- ");
                sentence(30);
                add(".\n\n");
            }
            add("## Details\n\n");
            for (int i = 0; i < 5; ++i) {
                add("- ");
                sentence(8);
                add(" *", word(), "* **", word(), "**\n");
            }
            add("\n1. ");
            sentence(10);
            add("\n2. ");
            sentence(10);
            add("\n\n```python file=analysis", number(section),
                ".py\nimport pandas as pd\ndf = pd.read_csv(\"d.csv\")\nmean_height = df.height.mean()\n```\n\n");
            add("<!-- lumivarka-caption: ");
            sentence(6);
            add(" -->\n<!-- lumivarka-id: tbl", number(section), " -->\n| Group | Height | n |\n|:--|--:|:-:|\n");
            for (int r = 0; r < 8; ++r)
                add("| ", word(), " | ", number(random() % 100), ".5 | ", number(r), " |\n");
            add("\n<!-- lumivarka-figure: python -->\n<!-- lumivarka-id: fig", number(section), " -->\n![");
            sentence(5);
            add("](media/plot", number(section), ".png)\n\n");
            add("<!-- lumivarka-id: eq", number(section), " -->\n```math\ny = a + b x_", number(section), "\n```\n\n");
            add("```r\nfit <- lm(height ~ group, data = df)\nsummary(fit)\n```\n\n> ");
            sentence(25);
            add("\n\n");
        }
        return Manuscript{std::move(out), words};
    }();
    return generated;
}

const std::string& manuscriptBytes()
{
    return generatedManuscript().text;
}

const QString& manuscriptText()
{
    static const QString text = QString::fromStdString(manuscriptBytes());
    return text;
}

void countManuscript(benchmark::State& state)
{
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(manuscriptBytes().size()));
    state.counters["words"] = generatedManuscript().words;
}

} // namespace

// cmark-gfm by itself: the same options and extensions, parse and free.
static void BM_CmarkGfmParse(benchmark::State& state)
{
    cmark_gfm_core_extensions_ensure_registered();
    const std::string& text = manuscriptBytes();
    for (auto _ : state) {
        cmark_parser* parser = cmark_parser_new(CMARK_OPT_VALIDATE_UTF8 | CMARK_OPT_SMART | CMARK_OPT_SOURCEPOS);
        for (const char* name : {"table", "strikethrough", "tasklist"})
            cmark_parser_attach_syntax_extension(parser, cmark_find_syntax_extension(name));
        cmark_parser_feed(parser, text.data(), text.size());
        cmark_node* root = cmark_parser_finish(parser);
        cmark_parser_free(parser);
        benchmark::DoNotOptimize(root);
        cmark_node_free(root);
    }
    countManuscript(state);
}
BENCHMARK(BM_CmarkGfmParse)->Unit(benchmark::kMillisecond);

// Our layer: parse into an owned Document and free it bottom-up.
static void BM_MarkdownParse(benchmark::State& state)
{
    const std::string& text = manuscriptBytes();
    for (auto _ : state) {
        std::expected<markdown::Document, markdown::ParseError> document = markdown::Document::parse(text);
        benchmark::DoNotOptimize(document->root());
    }
    countManuscript(state);
}
BENCHMARK(BM_MarkdownParse)->Unit(benchmark::kMillisecond);

// A full walk over a parsed document, reading every node's kind and text.
static void BM_MarkdownWalk(benchmark::State& state)
{
    const std::expected<markdown::Document, markdown::ParseError> document
        = markdown::Document::parse(manuscriptBytes());
    int64_t nodes = 0;
    for (auto _ : state) {
        nodes = 0;
        std::size_t textBytes = 0;
        markdown::Walker walker(document->root());
        while (const std::optional<markdown::WalkEvent> event = walker.next()) {
            if (!event->entering)
                continue;
            ++nodes;
            if (event->node.kind() == markdown::NodeKind::text)
                textBytes += event->node.literal().size();
        }
        benchmark::DoNotOptimize(textBytes);
    }
    state.counters["nodes"] = static_cast<double>(nodes);
    countManuscript(state);
}
BENCHMARK(BM_MarkdownWalk)->Unit(benchmark::kMillisecond);

// The line scan that separates the abstracts from the body.
static void BM_AbstractScan(benchmark::State& state)
{
    const QString& text = manuscriptText();
    for (auto _ : state) {
        const DocumentExporter::AbstractScan scan
            = DocumentExporter::scanAbstractSections(text, DocumentLanguage::english);
        benchmark::DoNotOptimize(scan.body.size());
    }
    countManuscript(state);
}
BENCHMARK(BM_AbstractScan)->Unit(benchmark::kMillisecond);

// Numbering the figures, tables and equations of a parsed manuscript.
static void BM_ElementNumbers(benchmark::State& state)
{
    const std::expected<markdown::Document, markdown::ParseError> document
        = markdown::Document::parse(manuscriptBytes());
    for (auto _ : state)
        benchmark::DoNotOptimize(elementNumbers(*document).size());
    countManuscript(state);
}
BENCHMARK(BM_ElementNumbers)->Unit(benchmark::kMillisecond);

// What opening a paper costs for its ids: parse, collect, nothing to rename.
static void BM_CanonicalizeElementIDs(benchmark::State& state)
{
    const QString& text = manuscriptText();
    for (auto _ : state)
        benchmark::DoNotOptimize(ElementIDCanonicalizer::canonicalize(text).size());
    countManuscript(state);
}
BENCHMARK(BM_CanonicalizeElementIDs)->Unit(benchmark::kMillisecond);

// cmark-gfm with the options the length count parses with (no source
// positions): the baseline the count is held against.
static void BM_CmarkGfmParseAsCounted(benchmark::State& state)
{
    const std::string& text = manuscriptBytes();
    for (auto _ : state)
        bench::cmarkGfmParse(text);
    countManuscript(state);
}
BENCHMARK(BM_CmarkGfmParseAsCounted)->Unit(benchmark::kMillisecond);

// The length count of the whole manuscript from its QString: conversion,
// parse, walk, tokens and clusters.
static void BM_CountWords(benchmark::State& state)
{
    const QString& text = manuscriptText();
    LengthCount count;
    for (auto _ : state) {
        count = ManuscriptLength::countWords(text);
        benchmark::DoNotOptimize(count);
    }
    state.counters["counted"] = static_cast<double>(count.words);
    countManuscript(state);
}
BENCHMARK(BM_CountWords)->Unit(benchmark::kMillisecond);

// Body and abstracts counted apart, as the inspector shows them.
static void BM_MeasureManuscript(benchmark::State& state)
{
    const QString& text = manuscriptText();
    for (auto _ : state)
        benchmark::DoNotOptimize(ManuscriptLength::measure(text, DocumentLanguage::english).body);
    countManuscript(state);
}
BENCHMARK(BM_MeasureManuscript)->Unit(benchmark::kMillisecond);

// The outline's sections: fences, the abstract scan and heading lines.
static void BM_SectionScan(benchmark::State& state)
{
    const QString& text = manuscriptText();
    qsizetype sections = 0;
    for (auto _ : state) {
        sections = ManuscriptSection::scan(text, DocumentLanguage::english).size();
        benchmark::DoNotOptimize(sections);
    }
    state.counters["sections"] = static_cast<double>(sections);
    countManuscript(state);
}
BENCHMARK(BM_SectionScan)->Unit(benchmark::kMillisecond);
