#pragma once

// PaperDocumentLayout — the editor's document layout: one column of blocks in
// the root frame, geometry as Qt's own layout gives it, at a cost per edit
// that does not grow with the text after the edit.
//
// Qt's layout positions every block below an edited one anew on each
// keystroke; on a long paper, typing near the top paid for the whole rest of
// the text. Here each block's QTextLayout holds its lines relative to the
// block (y 0), and where a block starts comes from a tree of block extents
// updated in O(log n). Use blockBoundingRect() for a block's place in the
// document, never QTextLayout::position(): its y is always 0.
//
// A change of width (or of the frame's side margins) lays the whole text out
// again the way an opening does: the blocks a caller asks for (a paint, a hit
// test, a block's rectangle) at once, together with every block above them,
// the rest in slices from the event loop, with estimated heights meanwhile.
//
// An edit inside one paragraph repaints from the first of its lines that
// changed: a key typed at the end of a long paragraph redraws the last line,
// not every line of it on screen. The paragraph holding the caret is known
// as drawn, so that holds for its first edit too.
//
// Only the root frame is laid out: tables, lists and child frames are not
// part of the editor's documents. A document that gets a child frame goes
// back to Qt's layout.

#include "editor/internal/BlockExtentTree.h"

#include <QAbstractTextDocumentLayout>
#include <QBasicTimer>
#include <QElapsedTimer>
#include <QPointer>
#include <QTextBlock>
#include <QTextLayout>
#include <QTextOption>
#include <QUrl>

#include <chrono>
#include <optional>
#include <vector>

namespace lumivarka {

class PaperDocumentLayout : public QAbstractTextDocumentLayout {
    Q_OBJECT
    // Read and written by name by QTextEdit (setCursorWidth).
    Q_PROPERTY(int cursorWidth READ cursorWidth WRITE setCursorWidth)

public:
    explicit PaperDocumentLayout(QTextDocument* document);
    ~PaperDocumentLayout() override;

    // Gives `document` this layout unless it has it already. Best called
    // before anything registers object handlers or fills the document;
    // handlers registered on an earlier layout move over.
    static PaperDocumentLayout* install(QTextDocument& document);

    void draw(QPainter* painter, const PaintContext& context) override;
    int hitTest(const QPointF& point, Qt::HitTestAccuracy accuracy) const override;
    int pageCount() const override;
    // The size with what is laid out so far and estimates for the rest: it
    // never lays the whole text out (the text view asks on every change).
    QSizeF documentSize() const override;
    QRectF frameBoundingRect(QTextFrame* frame) const override;
    QRectF blockBoundingRect(const QTextBlock& block) const override;

    int cursorWidth() const { return m_cursorWidth; }
    void setCursorWidth(int width) { m_cursorWidth = width; }

    // How much of the text is laid out, from 0 to 1, and laying out the rest
    // now.
    double layoutProgress() const;
    bool isLaidOut() const;
    void finishLayout();

    // How many times a block has been laid out since the layout was made:
    // what an edit cost.
    quint64 blockLayoutCount() const { return m_blockLayoutCount; }

    // A key or typed text has arrived: the slices that lay out the rest of
    // the text wait a frame, so the change is laid out and painted before
    // the next of them runs. A key waits at most for the slice it
    // interrupted.
    void yieldToInput();
    // For background work beside the layout's own (the spelling's), before
    // each of its slices: how long to wait for the latest input's relayout
    // and paint, zero when it may run now. `heldSince` is the caller's, for
    // the layout to keep: steady typing holds the work back a few frames at
    // most, and never lets it run in the turn the layout's own slice took
    // (two slices and a paint in one key's turn overran the frame).
    std::chrono::milliseconds backgroundWait(QElapsedTimer& heldSince) const;
    // Such work's slice has just run: while input is recent the layout's own
    // slice waits for the next turn.
    void noteBackgroundSlice() const;

    // While a text is put in at its end a part at a time, its last paragraph
    // is still growing: a long one keeps an estimated height until it is
    // whole, instead of being laid out again after every part (which made
    // reading a paragraph of many chips cost the square of its length).
    void setLastBlockGrowing(bool growing);
    bool isLastBlockGrowing() const { return m_lastBlockGrowing; }

    // While one is held, blockBoundingRect() answers for a block not laid
    // out yet with its estimated place instead of laying out every block
    // above it. For callers that only need to know roughly where text is:
    // what to repaint, and cursors made to mark ranges (a cursor placed in a
    // block asks where the block is). Far down a paper still being laid out,
    // marking every match of a find laid the whole text out at once. Never
    // for a caret or a scroll. A null layout (a document on Qt's layout)
    // holds nothing.
    class EstimatedPlaces {
    public:
        explicit EstimatedPlaces(QAbstractTextDocumentLayout* layout)
            : m_layout(qobject_cast<PaperDocumentLayout*>(layout))
        {
            if (m_layout != nullptr)
                ++m_layout->m_estimatedPlaces;
        }
        ~EstimatedPlaces()
        {
            if (m_layout != nullptr)
                --m_layout->m_estimatedPlaces;
        }
        EstimatedPlaces(const EstimatedPlaces&) = delete;
        EstimatedPlaces& operator=(const EstimatedPlaces&) = delete;

    private:
        QPointer<PaperDocumentLayout> m_layout;
    };

protected:
    void documentChanged(int from, int oldLength, int length) override;
    void timerEvent(QTimerEvent* event) override;

private:
    // What a change of the root frame or the page does to the layout.
    struct FrameGeometry {
        double pageWidth = 0;
        double top = 0;
        double bottom = 0;
        double left = 0;
        double right = 0;
        double border = 0;
        double padding = 0;
        bool manualWrap = false;

        bool operator==(const FrameGeometry&) const = default;
    };

    // What the lines of every block depend on beside the frame: the
    // document's defaults, set through QTextDocument's setters, each of which
    // reports a change of the whole document whether it changed or not.
    struct DocumentDefaults {
        QFont font;
        QTextOption::WrapMode wrapMode = QTextOption::WrapAtWordBoundaryOrAnywhere;
        QTextOption::Flags flags;
        Qt::Alignment alignment;
        Qt::LayoutDirection direction = Qt::LayoutDirectionAuto;
        double tabStopDistance = 0;
        QList<QTextOption::Tab> tabs;
        bool designMetrics = false;
        double indentWidth = 0;
        QUrl baseUrl;

        bool operator==(const DocumentDefaults&) const = default;
    };

    bool isInStep() const;
    // How much longer the slices wait for the latest input; zero when they
    // need not.
    std::chrono::milliseconds inputYieldLeft() const;
    // The last block while it grows and is long: left estimated.
    bool isHeldBack(const QTextBlock& block) const;
    FrameGeometry currentGeometry() const;
    DocumentDefaults currentDefaults() const;
    double contentTop() const;
    double contentLeft() const;
    double contentsWidth() const;
    double scale() const;

    void relayOutEverything();
    BlockExtentTree::Extent estimate(const QTextBlock& block) const;
    BlockExtentTree::Extent layOut(const QTextBlock& block) const;
    double gapBefore(const QTextBlock& block) const;
    double indentOf(const QTextBlockFormat& format) const;
    // Lays out every block up to `blockNumber` that is not laid out yet.
    void ensureLaidOutThrough(int blockNumber) const;
    // Lays out blocks from the top until the laid-out text reaches `y`.
    void ensureLaidOutTo(double y) const;
    // Lays out the next blocks of the text for about `milliseconds`.
    void layOutSlice(int milliseconds) const;
    double blockTop(int blockNumber) const;
    // The size reported on the next turn: the change moved the text after
    // it, or a caller asked for the whole layout.
    void scheduleSizeReport() const;
    // The size reported once input leaves a frame free: what the slices laid
    // out and what an edit that kept the text's height did. Every report
    // repaints the scroll bar, which a key's turn should not pay for.
    void deferSizeReport() const;
    void reportSize();
    void fallBackToQtLayout();

    // What the block laid out last for an edit looked like: its text, its
    // formats and extra formats (a highlighter's), and where its lines lay.
    // The next change of the same block compares against it to find the
    // first line that needs drawing again.
    struct LineBox {
        int start = 0;
        int length = 0;
        double x = 0;
        double y = 0;
        double height = 0;
        double width = 0;

        bool operator==(const LineBox&) const = default;
    };
    struct DrawnBlock {
        int number = -1;
        int position = -1;
        QString text;
        QTextBlockFormat format;
        // The character formats as the document's format indices: what a
        // paragraph of thousands of chips can afford to keep per key.
        struct FormatRun {
            int start = 0;
            int length = 0;
            int format = -1;

            bool operator==(const FormatRun&) const = default;
        };
        std::vector<FormatRun> charFormats;
        QList<QTextLayout::FormatRange> extraFormats;
        QString preedit;
        int preeditPosition = -1;
        std::vector<LineBox> lines;
    };
    static std::vector<LineBox> lineBoxes(const QTextLayout& layout);
    static DrawnBlock drawnBlock(const QTextBlock& block);
    // Where in the block `now` shows (from its top) drawing must start again
    // after a change reported from `from`: against the block drawn last when
    // that is the same block, else against the lines the block had before
    // the change (`linesBefore`, empty when it had none left); none when the
    // whole block must be drawn.
    std::optional<double> firstChangedLineTop(
        const DrawnBlock& now, int from, const std::vector<LineBox>& linesBefore) const;

    enum class HitPoint { before, after, inside, exact };
    HitPoint hitTestBlock(const QTextBlock& block, const QPointF& point, int& position, QTextLayout*& hit,
        Qt::HitTestAccuracy accuracy) const;
    void drawBlock(
        QPainter* painter, const PaintContext& context, const QTextBlock& block, double top, const QRectF& clip) const;

    mutable BlockExtentTree m_extents;
    FrameGeometry m_geometry;
    DocumentDefaults m_defaults;
    bool m_needsEverything = true;
    int m_cursorWidth = 1;
    mutable quint64 m_blockLayoutCount = 0;
    mutable QBasicTimer m_sliceTimer;
    mutable QBasicTimer m_sizeTimer;
    // The size timer's report is a deferred one, held since m_sizeHeldSince.
    mutable bool m_sizeReportDeferred = false;
    mutable QElapsedTimer m_sizeHeldSince;
    QSizeF m_reportedSize;
    // Estimates for blocks not laid out yet, from the document's font.
    double m_estimatedCharacterWidth = 7;
    double m_estimatedLineHeight = 16;
    bool m_fellBack = false;
    bool m_lastBlockGrowing = false;
    int m_estimatedPlaces = 0;
    DrawnBlock m_drawn;
    // Since the latest input; invalid before any.
    QElapsedTimer m_sinceInput;
    // The slice timer runs late, waiting for the latest input's frame, and
    // has since m_waitingSince.
    bool m_sliceTimerWaits = false;
    QElapsedTimer m_waitingSince;
    // Since the end of the latest slice, and of the latest slice of other
    // background work (noteBackgroundSlice); invalid before any.
    QElapsedTimer m_sinceSlice;
    mutable QElapsedTimer m_sinceOtherSlice;
};

} // namespace lumivarka
