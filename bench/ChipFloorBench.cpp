// What a bare QTextDocument costs per chip, whatever reads Markdown into it:
// the text that "$a " repeated reads to, a chip (one object replacement
// character) for every "$a $" and the "a " between them, put in by the
// cheapest public calls.
// Each iteration also parses the Markdown the text stands for with
// cmark-gfm, so the figures compare with the pathological benchmark's.
//
// Shapes (first argument):
//   0 distinct: every chip has a format of its own (an id property apart),
//     as the editor's chips do, each inserted with its own call;
//   1 shared: every chip has one format, inserted the same way;
//   2 distinct, text first: the whole text inserted at once, each chip's
//     format set afterwards;
//   3 shared, text first: the whole text with the chips' format, then the
//     format of the text between set afterwards;
//   4 distinct, text first, with a chip's weight: as 2, each format also
//     holding what the editor's chip formats hold besides the id (a font of
//     families, size, weight and style hint, and the chip's source as a
//     string), which the document resolves and stores for every chip.

#include "BenchApplication.h"
#include "BenchTiming.h"
#include "PathologicalShapes.h"

#include <benchmark/benchmark.h>

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <memory>
#include <string>

using lumivarka::bench::cmarkGfmParse;
using lumivarka::bench::Instant;
using lumivarka::bench::Span;
using namespace Qt::StringLiterals;

namespace {

constexpr int chipObjectType = QTextFormat::UserObject + 1;
constexpr int chipIDProperty = QTextFormat::UserProperty;

void fillDocument(QTextDocument& document, qsizetype chips, int shape)
{
    static const QString objectCharacter(QChar::ObjectReplacementCharacter);
    static const QString between(u"a "_s);
    QTextCharFormat chipFormat;
    if (shape == 4) {
        QFont font;
        font.setFamilies({u"Helvetica"_s, u"Arial"_s});
        font.setStyleHint(QFont::SansSerif);
        font.setPointSizeF(13);
        font.setWeight(QFont::Normal);
        chipFormat.setFont(font, QTextCharFormat::FontPropertiesSpecifiedOnly);
    }
    chipFormat.setObjectType(chipObjectType);
    if (shape == 4)
        chipFormat.setProperty(chipIDProperty + 1, u"a "_s);
    chipFormat.setProperty(chipIDProperty, 0);
    const QTextCharFormat spaceFormat;
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    switch (shape) {
    case 0:
    case 1:
        for (qsizetype i = 0; i < chips; ++i) {
            if (shape == 0) {
                QTextCharFormat format = chipFormat;
                format.setProperty(chipIDProperty, int(i + 1));
                cursor.insertText(objectCharacter, format);
            } else {
                cursor.insertText(objectCharacter, chipFormat);
            }
            cursor.insertText(between, spaceFormat);
        }
        break;
    case 2:
    case 3:
    case 4: {
        QString text;
        text.reserve(3 * chips);
        for (qsizetype i = 0; i < chips; ++i) {
            text += QChar::ObjectReplacementCharacter;
            text += between;
        }
        const bool distinct = shape != 3;
        cursor.insertText(text, distinct ? spaceFormat : chipFormat);
        QTextCursor range(&document);
        for (qsizetype i = 0; i < chips; ++i) {
            range.setPosition(int(3 * i + (distinct ? 0 : 1)));
            range.setPosition(int(3 * i + (distinct ? 1 : 3)), QTextCursor::KeepAnchor);
            if (distinct) {
                QTextCharFormat format = chipFormat;
                format.setProperty(chipIDProperty, int(i + 1));
                range.setCharFormat(format);
            } else {
                range.setCharFormat(spaceFormat);
            }
        }
        break;
    }
    default:
        break;
    }
    cursor.endEditBlock();
}

void chipFloorSizes(benchmark::internal::Benchmark* benchmark)
{
    for (const int64_t shape : {0, 1, 2, 3, 4}) {
        for (const int64_t bytes : {10'000, 100'000, 1'000'000})
            benchmark->Args({shape, bytes});
        // Whether the cost per chip still grows at the size of a long book.
        if (shape < 2)
            benchmark->Args({shape, 12'500'000});
    }
}

} // namespace

// Counters: the time per chip, the document's time against cmark-gfm's parse
// of the same "$a " text (wall and thread CPU time), cmark-gfm's time per
// chip the text holds, and the fragments the document ended with.
static void BM_ChipDocumentFloor(benchmark::State& state)
{
    lumivarka::bench::benchApplication();
    const int shape = static_cast<int>(state.range(0));
    const std::string markdown = lumivarka::bench::pathological::repeated("$a ", std::size_t(state.range(1)));
    const auto chips = static_cast<qsizetype>(markdown.size() / 6);
    Span parse;
    Span filling;
    int fragments = 0;
    for (auto _ : state) {
        const Instant start = Instant::now();
        cmarkGfmParse(markdown);
        const Instant parsed = Instant::now();
        auto document = std::make_unique<QTextDocument>();
        document->setUndoRedoEnabled(false);
        fillDocument(*document, chips, shape);
        const Instant filled = Instant::now();
        parse.add(start, parsed);
        filling.add(parsed, filled);
        state.PauseTiming();
        fragments = 0;
        for (auto it = document->begin().begin(); !it.atEnd(); ++it)
            ++fragments;
        document.reset();
        state.ResumeTiming();
    }
    static const char* const labels[]
        = {"distinct", "shared", "distinct, text first", "shared, text first", "distinct, text first, chip weight"};
    state.SetLabel(labels[shape]);
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["chips"] = static_cast<double>(chips);
    state.counters["fragments"] = fragments;
    state.counters["parse_ms"] = parse.wall / iterations;
    state.counters["fill_ms"] = filling.wall / iterations;
    state.counters["ns_per_chip"] = filling.wall * 1e6 / iterations / static_cast<double>(chips);
    state.counters["parse_ns_per_chip"] = parse.wall * 1e6 / iterations / static_cast<double>(chips);
    state.counters["ratio"] = filling.wall / parse.wall;
    state.counters["cpu_ratio"] = filling.cpu / parse.cpu;
}
BENCHMARK(BM_ChipDocumentFloor)->Apply(chipFloorSizes)->Unit(benchmark::kMillisecond)->MinTime(0.2);
