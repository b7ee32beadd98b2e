// Writing one typed word back to the manuscript: the editor's Markdown kept
// up to date paragraph by paragraph, and the splices handed to the paper's
// CRDT, against the whole-text write and diff, at 50,000 to 500,000 words.
// The incremental write should stay under 2 ms and flat in paper size.

#include "BenchApplication.h"
#include "document/PaperCRDTStore.h"
#include "richtext/IncrementalMarkdown.h"
#include "richtext/MarkdownRichText.h"

#include <benchmark/benchmark.h>

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <memory>
#include <random>

using namespace lumivarka;
using namespace Qt::StringLiterals;

namespace {

// Reports the document's changes and lays out nothing: what is measured is
// the write, not the layout of the editor's view.
class SilentLayout final : public QAbstractTextDocumentLayout {
public:
    explicit SilentLayout(QTextDocument* document)
        : QAbstractTextDocumentLayout(document)
    {
    }
    void draw(QPainter*, const PaintContext&) override { }
    int hitTest(const QPointF&, Qt::HitTestAccuracy) const override { return -1; }
    int pageCount() const override { return 1; }
    QSizeF documentSize() const override { return {}; }
    QRectF frameBoundingRect(QTextFrame*) const override { return {}; }
    QRectF blockBoundingRect(const QTextBlock&) const override { return {}; }

protected:
    void documentChanged(int, int, int) override { }
};

// Sections of a heading, paragraphs of prose with citations, cross-references
// and inline math, a numbered and a bullet list and a code cell. Seeded.
QString manuscript(int words)
{
    std::mt19937 random(20'261'214);
    static const QStringList vocabulary{u"growth"_s, u"the"_s, u"of"_s, u"light"_s, u"plants"_s, u"measured"_s,
        u"under"_s, u"regime"_s, u"and"_s, u"effect"_s, u"size"_s, u"we"_s, u"report"_s, u"seedlings"_s};
    QString text;
    int written = 0;
    for (int section = 1; written < words; ++section) {
        text += u"# Section %1\n\n"_s.arg(section);
        for (int paragraph = 0; paragraph < 8 && written < words; ++paragraph) {
            for (int i = 0; i < 80; ++i, ++written)
                text += vocabulary[random() % vocabulary.size()] + u' ';
            text += u"[@key%1] and $x_1$ (see [#fig1]).\n\n"_s.arg(random() % 50);
        }
        text += u"1. first item\n\n2. second item\n\n- a bullet\n\n```python\nx = %1\n```\n\n"_s.arg(section);
    }
    return text;
}

struct Paper {
    std::unique_ptr<QTextDocument> document;
    IncrementalMarkdown incremental;
    PaperCRDTStore store;

    explicit Paper(int words)
    {
        bench::benchApplication();
        document
            = MarkdownRichText::attributedString(manuscript(words), PaperTheme::standard(), {}, {}, ComputeCache{}, {});
        document->setDocumentLayout(new SilentLayout(document.get()));
        QObject::connect(document.get(), &QTextDocument::contentsChange, document.get(),
            [this](
                int position, int removed, int added) { incremental.noteChange(*document, position, removed, added); });
        store.updateText(incremental.rebuild(*document));
    }
    // Types a word into the middle paragraph of the text.
    void typeWord()
    {
        QTextCursor cursor(document->findBlockByNumber(document->blockCount() / 2));
        cursor.movePosition(QTextCursor::EndOfBlock);
        cursor.insertText(u" word"_s);
    }
};

void setWords(benchmark::State& state, int words)
{
    state.counters["words"] = words;
}

void BM_TypedWordIncremental(benchmark::State& state)
{
    Paper paper(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        paper.typeWord();
        const QString before = paper.incremental.markdown();
        state.ResumeTiming();
        const std::optional<QList<TextSplice>> splices = paper.incremental.update(*paper.document);
        paper.store.spliceText(before, *splices, paper.incremental.markdown());
        benchmark::DoNotOptimize(splices);
    }
    setWords(state, int(state.range(0)));
}

void BM_TypedWordWhole(benchmark::State& state)
{
    Paper paper(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        paper.typeWord();
        state.ResumeTiming();
        const QString markdown = MarkdownRichText::markdown(*paper.document);
        paper.store.updateText(markdown);
        benchmark::DoNotOptimize(markdown);
    }
    setWords(state, int(state.range(0)));
}

} // namespace

BENCHMARK(BM_TypedWordIncremental)
    ->Arg(50'000)
    ->Arg(100'000)
    ->Arg(200'000)
    ->Arg(500'000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypedWordWhole)
    ->Arg(50'000)
    ->Arg(100'000)
    ->Arg(200'000)
    ->Arg(500'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
