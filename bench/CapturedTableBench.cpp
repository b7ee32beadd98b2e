// The main thread's share of a table filled from a captured data frame, part
// by part: the captured CSV read into rows, the rows' payload put on the
// table's character, the size the text's layout is given before the table's
// view is made, and the column widths the view measures. Beside them, as the
// anchor, the same rows written as CSV text in the same process. The
// argument is the rows of the frame (six columns of numbers, words, a
// category and logicals, as the fill benchmark's frame).

#include "BenchApplication.h"
#include "elements/TableCapture.h"
#include "inline/TableContainerView.h"
#include "richtext/AttachmentRegistry.h"
#include "richtext/AttachmentRendering.h"
#include "richtext/StyledText.h"
#include "richtext/TableChip.h"
#include "richtext/TableTextAttachment.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTextBlock>
#include <QTextDocument>

#include <cstdint>
#include <memory>

using namespace lumivarka;
using namespace Qt::StringLiterals;

namespace {

TableRows frameRows(int count)
{
    std::uint64_t state = 20'261'217;
    const auto next = [&state] { return (state = state * 6'364'136'223'846'793'005u + 1) >> 33; };
    TableRows rows;
    rows.reserve(count + 1);
    rows.append({u"id"_s, u"x"_s, u"y"_s, u"word"_s, u"f"_s, u"ok"_s});
    const QString categories[] = {u"a"_s, u"b"_s, u"c"_s};
    const QString logicals[] = {u"True"_s, u"False"_s, QString()};
    for (int r = 0; r < count; ++r) {
        rows.append({QString::number(r), QString::number((double(next() % 2'000'000) - 1e6) / 3.7e5, 'g', 17),
            QString::number(double(next() % 100'000'000) / 1e5, 'g', 17), u"w"_s + QString::number(next() % 1'000'000),
            categories[next() % 3], logicals[next() % 3]});
    }
    return rows;
}

QString csvText(const TableRows& rows)
{
    QString text;
    for (const QStringList& row : rows) {
        text += row.join(u',');
        text += u'\n';
    }
    return text;
}

void BM_CapturedTableCsvAnchor(benchmark::State& state)
{
    const TableRows rows = frameRows(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(csvText(rows));
}
BENCHMARK(BM_CapturedTableCsvAnchor)->Arg(150'000)->Unit(benchmark::kMillisecond);

void BM_CapturedTablePayload(benchmark::State& state)
{
    const TableRows rows = frameRows(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(compactRowsJson(rows));
}
BENCHMARK(BM_CapturedTablePayload)->Arg(150'000)->Unit(benchmark::kMillisecond);

// The frame's CSV read into the table's rows, as a capture's file is read
// (in stretches on several threads); the time is the wall clock's. The
// second argument quotes the text columns, as R writes them.
void BM_CapturedTableRead(benchmark::State& state)
{
    const TableRows rows = frameRows(int(state.range(0)));
    QByteArray csv;
    for (const QStringList& row : rows) {
        for (qsizetype c = 0; c < row.size(); ++c) {
            const bool quoted = state.range(1) != 0 && (c == 3 || c == 4);
            csv += (c > 0 ? "," : "") + QByteArray(quoted ? "\"" : "") + row[c].toUtf8() + (quoted ? "\"" : "");
        }
        csv += '\n';
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(parseCapturedCsv(csv));
}
BENCHMARK(BM_CapturedTableRead)->Args({150'000, 0})->Args({150'000, 1})->Unit(benchmark::kMillisecond)->UseRealTime();

// The size the layout asks of a table it has not laid out before: each run
// puts a new table (rows in fresh storage) into a new text.
void BM_CapturedTableLayoutSize(benchmark::State& state)
{
    bench::benchApplication();
    const TableRows rows = frameRows(int(state.range(0)));
    std::unique_ptr<QTextDocument> document;
    for (auto _ : state) {
        state.PauseTiming();
        document = std::make_unique<QTextDocument>();
        document->setTextWidth(700);
        auto table = std::make_shared<TableTextAttachment>();
        table->table.rows = TableRows(rows.begin(), rows.end());
        StyledText::attachmentCharacter(table, QTextCharFormat()).writeInto(*document);
        const QTextCharFormat format = document->begin().begin().fragment().charFormat();
        // Apart from the document's own layout, which would measure the
        // table as it is put in.
        AttachmentObjectHandler handler;
        state.ResumeTiming();
        const QRectF bounds = handler.boundsFor(document.get(), format);
        benchmark::DoNotOptimize(bounds);
        state.counters["height"] = bounds.height();
    }
}
BENCHMARK(BM_CapturedTableLayoutSize)->Arg(150'000)->Unit(benchmark::kMillisecond)->Iterations(5);

// The column widths of the table's view, measured when it is first laid out.
void BM_CapturedTableViewColumns(benchmark::State& state)
{
    bench::benchApplication();
    auto table = std::make_shared<TableTextAttachment>();
    table->table.rows = frameRows(int(state.range(0)));
    std::unique_ptr<TableContainerView> view;
    for (auto _ : state) {
        state.PauseTiming();
        view = std::make_unique<TableContainerView>(table);
        state.ResumeTiming();
        benchmark::DoNotOptimize(view->columnWidths());
    }
}
BENCHMARK(BM_CapturedTableViewColumns)->Arg(150'000)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
