#include "crdt/TextEdits.h"
#include "document/PaperCRDTStore.h"
#include "platform/Unicode.h"
#include "tools/TypedHistory.h"

#include <benchmark/benchmark.h>

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>
#include <random>
#include <string>

using namespace lumivarka;

namespace {

constexpr qsizetype manuscriptScalars = 100'000;

// A Markdown manuscript of exactly 100,000 scalars, with some text outside ASCII.
QString manuscript()
{
    QString text = QStringLiteral("# A paper of some length\n\n");
    for (int paragraph = 0; unicode::scalarCount(text) < manuscriptScalars; ++paragraph)
        text += QStringLiteral("Paragraph %1 measures the Grüße of café samples (±3 %) — see Table 2 🙂.\n\n")
                    .arg(paragraph);
    return text.first(unicode::utf16Offset(text, manuscriptScalars));
}

// The manuscript with the character in its middle typed over, alternating, so
// that every call is a one-character change.
struct Typist {
    QString text = manuscript();
    qsizetype middle = text.size() / 2;
    bool flip = false;

    const QString& next()
    {
        flip = !flip;
        text[middle] = flip ? QLatin1Char('x') : QLatin1Char('y');
        return text;
    }
};

} // namespace

// Every pause in typing writes the editor's whole text into the CRDT.
static void BM_StoreUpdateTextOneCharacter(benchmark::State& state)
{
    Typist typist;
    PaperCRDTStore store;
    store.updateText(typist.text);
    for (auto _ : state)
        store.updateText(typist.next());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StoreUpdateTextOneCharacter)->Unit(benchmark::kMicrosecond);

// A compact save, as written when the appended tail has grown too long.
static void BM_StoreSaveFullAfterEdit(benchmark::State& state)
{
    Typist typist;
    PaperCRDTStore store;
    store.updateText(typist.text);
    qsizetype bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        store.updateText(typist.next());
        state.ResumeTiming();
        bytes = store.saveFull().size();
    }
    state.counters["blobBytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_StoreSaveFullAfterEdit)->Unit(benchmark::kMicrosecond);

// The usual save: the changes since the last blob appended to it.
static void BM_StoreSaveIncrementalAfterEdit(benchmark::State& state)
{
    Typist typist;
    PaperCRDTStore store;
    store.updateText(typist.text);
    store.saveFull();
    for (auto _ : state) {
        state.PauseTiming();
        store.updateText(typist.next());
        state.ResumeTiming();
        benchmark::DoNotOptimize(store.saveIncremental());
    }
}
BENCHMARK(BM_StoreSaveIncrementalAfterEdit)->Unit(benchmark::kMicrosecond);

// A long text against itself with thirty changes scattered over it, as when a
// paper written elsewhere is first written back in this program's own form: the
// diff that brings the store up to the new text. Run alone, the process's peak
// shows what the diff held.
static void BM_DiffScatteredChanges(benchmark::State& state)
{
    std::mt19937 random(7);
    const char32_t* words[] = {U"the", U"manuscript", U"shows", U"a", U"method", U"of", U"measured", U"results"};
    std::u32string before;
    while (before.size() < std::size_t(state.range(0))) {
        before += words[random() % std::size(words)];
        before += random() % 100 == 0 ? U'\n' : U' ';
    }
    std::u32string after = before;
    for (int change = 0; change < 30; ++change) {
        const std::size_t at = random() % (after.size() - 10);
        after.insert(at, U"XY");
        after.erase(at + 5, 1);
    }
    std::size_t edits = 0;
    for (auto _ : state)
        edits = crdt::diffTexts(before, after).size();
    state.counters["edits"] = double(edits);
}
BENCHMARK(BM_DiffScatteredChanges)->Arg(1'200'000)->Unit(benchmark::kMillisecond);

// A table of about 10 MB filled into a short paper from a data frame: one splice of the
// whole table into the CRDT, as the editor hands it on after the fill. Each run starts
// from a store that has the short text alone.
static void BM_StoreSpliceTable(benchmark::State& state)
{
    const QString base = QStringLiteral("# Results\n\n| a |\n| --- |\n| 1 |\n");
    QString table;
    for (int row = 0; table.size() < state.range(0); ++row)
        table += QStringLiteral("| %1 | %2.25 | sample %3 | %4 |\n")
                     .arg(row)
                     .arg(row * 7)
                     .arg(row % 97)
                     .arg(row % 2 == 0);
    const qsizetype at = base.indexOf(QStringLiteral("| a |"));
    QString text = base;
    text.replace(at, base.size() - at, table);
    const QList<TextSplice> splices{{at, base.size() - at, table}};
    for (auto _ : state) {
        state.PauseTiming();
        PaperCRDTStore store;
        store.updateText(base);
        state.ResumeTiming();
        store.spliceText(base, splices, text);
        benchmark::DoNotOptimize(store.doc().heads());
        state.PauseTiming();
        {
            PaperCRDTStore released = std::move(store);
        }
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * table.size());
}
BENCHMARK(BM_StoreSpliceTable)->Arg(10'000'000)->Unit(benchmark::kMillisecond);

// A word typed into the middle of a long paper, a character at a time, each written into
// the CRDT as the editor hands it on: one splice against the text the store last made.
static void BM_StoreSpliceWordTyped(benchmark::State& state)
{
    QString text;
    while (text.size() < state.range(0))
        text += QStringLiteral("Paragraph of the manuscript with Grüße and 🙂, measured at %1 sites.\n\n")
                    .arg(text.size());
    PaperCRDTStore store;
    store.updateText(text);
    qsizetype at = unicode::scalarCount(QStringView(text).first(text.size() / 2));
    qsizetype utf16At = text.size() / 2;
    for (auto _ : state) {
        const QString before = text;
        const QString typed = QStringLiteral("w");
        text.insert(utf16At, typed);
        store.spliceText(before, {{at, 0, typed}}, text);
        ++at;
        ++utf16At;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StoreSpliceWordTyped)->Arg(1'200'000)->Unit(benchmark::kMicrosecond);

namespace {

// A long paper's history as its saves leave it: 200,000 words typed in 100,000 changes,
// saved in full at the end (0), or saved in full 10,000 changes before the end and then
// after each thousand more, each save appending its changes (1), as a writer's saves leave
// a paper until the appended tail outgrows the full save.
const QByteArray& savedHistory(bool appended)
{
    static std::optional<QByteArray> saved[2];
    std::optional<QByteArray>& blob = saved[appended ? 1 : 0];
    if (!blob) {
        constexpr std::size_t changes = 100'000;
        constexpr std::size_t tail = 10'000;
        PaperCRDTStore store;
        bench::typeHistory(
            store.doc(), store.textObject(), 200'000, changes, [&](std::size_t made, const std::string&) {
                if (appended && made >= changes - tail && made < changes && (made - (changes - tail)) % 1000 == 0)
                    store.saveIncremental();
            });
        blob = store.saveIncremental();
    }
    return *blob;
}

void releaseOutsideTiming(benchmark::State& state, std::optional<PaperCRDTStore>& store)
{
    state.PauseTiming();
    store.reset();
    state.ResumeTiming();
}

// A saved paper opened into its store, with its text and that text with a "w" typed into its
// middle. CheckedAway has first run and taken the check of the loaded history that the paper
// starts away from the main thread once it has opened (Document::historyReplay).
struct OpenedPaper {
    enum Check : std::uint8_t { Unchecked, CheckedAway };

    OpenedPaper(const QByteArray& blob, Check check)
        : store(PaperCRDTStore::fromBlob(blob).value())
        , text(store->readText().value())
        , typed(QString(text).insert(text.size() / 2, QLatin1Char('w')))
    {
        if (check != CheckedAway)
            return;
        if (std::optional<crdt::Document::HistoryReplay> replay = store->doc().historyReplay()) {
            replay->run();
            (void)store->doc().adoptHistoryReplay(std::move(*replay));
        }
    }

    void typeInTheMiddle()
    {
        store->spliceText(
            text, {{unicode::scalarCount(QStringView(text).first(text.size() / 2)), 0, QStringLiteral("w")}}, typed);
    }

    std::optional<PaperCRDTStore> store;
    QString text;
    QString typed;
};

} // namespace

// Opening a paper's CRDT copy from its history file, to the text the editor shows, read
// as the paper reads it.
static void BM_StoreOpen(benchmark::State& state)
{
    const QByteArray& blob = savedHistory(state.range(0) != 0);
    for (auto _ : state) {
        std::optional<PaperCRDTStore> store(PaperCRDTStore::fromBlob(blob).value());
        benchmark::DoNotOptimize(store->readText());
        releaseOutsideTiming(state, store);
    }
    state.counters["blobBytes"] = double(blob.size());
}
BENCHMARK(BM_StoreOpen)->ArgName("appended")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The first key typed into the middle of the paper once it is open, written into the CRDT
// as the editor hands it on.
static void BM_FirstEditAfterOpen(benchmark::State& state)
{
    const QByteArray& blob = savedHistory(state.range(0) != 0);
    for (auto _ : state) {
        state.PauseTiming();
        OpenedPaper paper(blob, OpenedPaper::Unchecked);
        state.ResumeTiming();
        paper.typeInTheMiddle();
        benchmark::DoNotOptimize(paper.store->doc().heads());
        releaseOutsideTiming(state, paper.store);
    }
}
BENCHMARK(BM_FirstEditAfterOpen)->ArgName("appended")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The first save after the first key typed into an opened paper, on the main thread, as the
// paper makes it: the work the paper starts off the main thread once the paper has opened
// (Document::historyReplay) has run and been taken first, and then the key is typed.
static void BM_FirstSaveAfterEdit(benchmark::State& state)
{
    const QByteArray& blob = savedHistory(state.range(0) != 0);
    for (auto _ : state) {
        state.PauseTiming();
        OpenedPaper paper(blob, OpenedPaper::CheckedAway);
        paper.typeInTheMiddle();
        state.ResumeTiming();
        benchmark::DoNotOptimize(paper.store->saveIncremental());
        releaseOutsideTiming(state, paper.store);
    }
}
BENCHMARK(BM_FirstSaveAfterEdit)->ArgName("appended")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same first key once the check of the loaded history that the paper runs away from the
// main thread after opening it has run and been taken (BM_FirstSaveAfterEdit).
static void BM_FirstEditAfterCheck(benchmark::State& state)
{
    const QByteArray& blob = savedHistory(state.range(0) != 0);
    for (auto _ : state) {
        state.PauseTiming();
        OpenedPaper paper(blob, OpenedPaper::CheckedAway);
        state.ResumeTiming();
        paper.typeInTheMiddle();
        benchmark::DoNotOptimize(paper.store->doc().heads());
        releaseOutsideTiming(state, paper.store);
    }
}
BENCHMARK(BM_FirstEditAfterCheck)->ArgName("appended")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

namespace {

// A paper of 200,000 words with `anchored` comments spread evenly over it, each over the
// opening words of a paragraph, and `orphaned` more whose passage is gone from the text. Of
// the anchored ones, the first `overlapped` have another comment over their second half and
// on past their end, marked after them.
struct CommentedPaper {
    CommentedPaper(int anchored, int orphaned, int overlapped = 0)
    {
        constexpr int words = 200'000;
        constexpr int wordsPerParagraph = 40;
        for (int paragraph = 0; paragraph < words / wordsPerParagraph; ++paragraph) {
            text += QStringLiteral("Paragraph %1 measures the Grüße of café samples").arg(paragraph);
            for (int word = 8; word < wordsPerParagraph; ++word)
                text += word % 9 == 0 ? QStringLiteral(" (±3 %)") : QStringLiteral(" words");
            text += QStringLiteral(".\n\n");
        }
        store.updateText(text);
        const QList<char32_t> scalars = unicode::scalars(text);
        const QString marker = QStringLiteral("Paragraph ");
        const qsizetype paragraphs = words / wordsPerParagraph;
        for (int k = 0; k < anchored; ++k) {
            const QString opening = marker + QString::number(k * paragraphs / anchored) + QLatin1Char(' ');
            const auto at = std::size_t(unicode::scalarCount(QStringView(text).first(text.indexOf(opening))));
            const ScalarRange range{at, at + 40};
            const QString quote = QString::fromUcs4(scalars.constData() + range.start, 40);
            const QString id = store
                                   .addComment(QStringLiteral("A"), QStringLiteral("AA"), QStringLiteral("Check this."),
                                       Date::fromUnixSeconds(1.7e9 + k), quote)
                                   .value();
            store.setCommentMark(range, id).value();
            if (k < overlapped) {
                const ScalarRange over{at + 20, at + 60};
                const QString overQuote = QString::fromUcs4(scalars.constData() + over.start, 40);
                const QString overID
                    = store
                          .addComment(QStringLiteral("B"), QStringLiteral("BB"), QStringLiteral("And this."),
                              Date::fromUnixSeconds(1.75e9 + k), overQuote)
                          .value();
                store.setCommentMark(over, overID).value();
            }
        }
        for (int k = 0; k < orphaned; ++k) {
            (void)store
                .addComment(QStringLiteral("A"), QStringLiteral("AA"), QStringLiteral("Gone."),
                    Date::fromUnixSeconds(1.8e9 + k), QStringLiteral("A passage deleted long ago, number %1").arg(k))
                .value();
        }
        // The comments written, the text reconciled with them once.
        store.updateText(text);
        // A key typed at the end of the paragraph in the middle, away from every passage.
        const qsizetype paragraphEnd = text.indexOf(QStringLiteral(".\n\n"), text.size() / 2);
        keyAt = unicode::scalarCount(QStringView(text).first(paragraphEnd));
        keyUtf16 = paragraphEnd;
    }

    PaperCRDTStore store;
    QString text;
    qsizetype keyAt = 0;
    qsizetype keyUtf16 = 0;
};

} // namespace

// A key typed into a long paper with comments, written into the CRDT as the editor hands
// it on once typing pauses: one splice against the text the store last made, and the
// comments reconciled with the edit. Arguments: comments anchored, comments orphaned,
// anchored comments overlapped by another (see CommentedPaper).
static void BM_StoreKeyWithComments(benchmark::State& state)
{
    CommentedPaper paper(int(state.range(0)), int(state.range(1)), int(state.range(2)));
    const auto changes = paper.store.doc().changeCount();
    for (auto _ : state) {
        const QString before = paper.text;
        const QString typed = QStringLiteral("w");
        paper.text.insert(paper.keyUtf16, typed);
        paper.store.spliceText(before, {{paper.keyAt, 0, typed}}, paper.text);
        ++paper.keyAt;
        ++paper.keyUtf16;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["changesPerKey"] = double(paper.store.doc().changeCount() - changes) / double(state.iterations());
}
BENCHMARK(BM_StoreKeyWithComments)
    ->ArgNames({"anchored", "orphaned", "overlapped"})
    ->Args({50, 0, 0})
    ->Args({500, 0, 0})
    ->Args({500, 50, 0})
    ->Args({500, 50, 10})
    ->Unit(benchmark::kMicrosecond);

// The first write of an opened paper with comments, on the main thread: the text just
// read, which only has its comments reconciled with it.
static void BM_StoreFirstUpdateWithComments(benchmark::State& state)
{
    const QByteArray blob = [&] {
        CommentedPaper paper(int(state.range(0)), int(state.range(1)));
        return paper.store.saveFull();
    }();
    for (auto _ : state) {
        state.PauseTiming();
        std::optional<PaperCRDTStore> store(PaperCRDTStore::fromBlob(blob).value());
        const QString text = store->readText().value();
        state.ResumeTiming();
        store->updateText(text);
        benchmark::DoNotOptimize(store->doc().heads());
        releaseOutsideTiming(state, store);
    }
}
BENCHMARK(BM_StoreFirstUpdateWithComments)
    ->ArgNames({"anchored", "orphaned"})
    ->Args({50, 0})
    ->Args({500, 0})
    ->Args({500, 50})
    ->Unit(benchmark::kMillisecond);

// A short paper with a long passage of one repeated character in its middle (a table's
// rule, say, with a '+' in it), `quote` scalars of which one comment marks, up to the '+', and
// two later ones overlap: over its first and its last quarter and as much again of the rule
// around it. Every write finds the earlier comment's passage anew from its quote among the
// many places it may start and end. Arguments: the quote's length, and where a key is typed:
// away from the passage, at the paper's end (0), which leaves it reading as its quote; or
// inside what shows of it, typed and then deleted (1), which each time makes another passage
// of the quote, and the quote then that passage.
static void BM_StoreKeyInRepetitiveOverlap(benchmark::State& state)
{
    const auto quote = qsizetype(state.range(0));
    const bool inside = state.range(1) != 0;
    QString text;
    for (int paragraph = 0; paragraph < 100; ++paragraph)
        text += QStringLiteral("Paragraph %1 measures the Grüße of café samples, words and words and words.\n\n")
                    .arg(paragraph);
    const qsizetype middle = text.indexOf(QStringLiteral("Paragraph 50 "));
    const auto ruleAt = std::size_t(unicode::scalarCount(QStringView(text).first(middle)));
    QString rule(3 * quote, QLatin1Char('-'));
    rule[2 * quote - 1] = QLatin1Char('+');
    text.insert(middle, rule + QStringLiteral("\n\n"));
    PaperCRDTStore store;
    store.updateText(text);
    const auto at = [&](qsizetype quarters) { return ruleAt + std::size_t(quarters * quote / 4); };
    const auto mark = [&](std::size_t start, std::size_t end, double created) {
        const QString passage = rule.mid(qsizetype(start - ruleAt), qsizetype(end - start));
        const QString id = store
                               .addComment(QStringLiteral("A"), QStringLiteral("AA"), QStringLiteral("Check."),
                                   Date::fromUnixSeconds(created), passage)
                               .value();
        store.setCommentMark({start, end}, id).value();
    };
    mark(at(4), at(8), 1.7e9);
    mark(at(0), at(5), 1.8e9);
    mark(at(7), at(12), 1.9e9);
    store.updateText(text);
    auto key = qsizetype(inside ? at(6) : std::size_t(unicode::scalarCount(text)));
    qsizetype keyUtf16 = inside ? middle + 6 * quote / 4 : text.size();
    const auto changes = store.doc().changeCount();
    bool typed = false;
    for (auto _ : state) {
        const QString before = text;
        const bool deletes = inside && typed;
        if (deletes)
            text.remove(keyUtf16, 1);
        else
            text.insert(keyUtf16, QLatin1Char('x'));
        store.spliceText(before, {{key, deletes ? 1 : 0, deletes ? QString() : QStringLiteral("x")}}, text);
        typed = !typed;
        if (!inside) {
            ++key;
            ++keyUtf16;
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["changesPerKey"] = double(store.doc().changeCount() - changes) / double(state.iterations());
}
BENCHMARK(BM_StoreKeyInRepetitiveOverlap)
    ->ArgNames({"quote", "inside"})
    ->ArgsProduct({{1'000, 4'000, 16'000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);
