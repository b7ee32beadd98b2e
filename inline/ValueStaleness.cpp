/*
 * Judges the value pills of the text against the hashes stored when their values were captured,
 * and shows the outcome. Changes to the text, a cell's source or its output restart a timer, whose
 * end runs refresh; that pass builds a new CodeSourceIndex, keeps a cursor over each stale run of
 * pills and records the defining cells. From there the result goes to the cell views, to the
 * AttachmentRegistry for the labels, and by marksChanged to the overlay, which reads the ranges
 * when it paints. Ctrl+R looks the caret's pill up in the recorded cells.
 */
#include "inline/ValueStaleness.h"

#include "editor/CodeRunProvider.h"
#include "editor/EditorController.h"
#include "editor/EditorProviderRegistry.h"
#include "editor/ElementObservers.h"
#include "editor/MarkdownTextCore.h"
#include "editor/MarkdownTextViewCoordinator.h"
#include "editor/PaperColumnTextView.h"
#include "editor/PaperCompute.h"
#include "editor/PaperInputs.h"
#include "elements/CodeBlockContainerView.h"
#include "inline/ValueSourceIndex.h"
#include "manuscript/CodeVariables.h"
#include "richtext/AttachmentRegistry.h"
#include "richtext/CodeBlockTextAttachment.h"
#include "richtext/CodeRunIndex.h"
#include "richtext/InlineChip.h"
#include "richtext/TextAttributes.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextDocument>

namespace lumivarka {

// The amber of stale values.
const QColor staleValueColor = staleChipText;

// Draws the marks over the text view's viewport. It sits beside the viewport
// rather than inside it, so that scrolling does not carry it away.
class ValueStaleOverlay final : public QWidget {
public:
    ValueStaleOverlay(PaperColumnTextView* view, const ValueStaleness* marks)
        : QWidget(view)
        , m_view(view)
        , m_marks(marks)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        follow();
        view->installEventFilter(this);
        // Scrolling leaves this widget in place but moves the text under it, so the marks have to
        // be painted again.
        connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { update(); });
        connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { update(); });
        connect(view->document()->documentLayout(), &QAbstractTextDocumentLayout::update, this, [this] { update(); });
    }

    void follow()
    {
        // The whole view: the viewport's place in it is read at each paint.
        setGeometry(m_view->rect());
        raise();
        show();
        update();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Move)
            follow();
        return QWidget::eventFilter(watched, event);
    }

    void paintEvent(QPaintEvent*) override
    {
        const QList<TextRange> ranges = m_marks->stalePillRanges();
        if (ranges.isEmpty())
            return;
        QPainter painter(this);
        // cursorRect answers in viewport coordinates, so the painter is shifted by the viewport's
        // offset within this widget: with an offset of (3, 0), a pill at x 40 is drawn at x 43.
        // The clip keeps marks of scrolled text off the margins and scroll bars.
        const QRect viewport(m_view->viewport()->mapTo(m_view, QPoint()) - pos(), m_view->viewport()->size());
        painter.setClipRect(viewport);
        painter.translate(viewport.topLeft());
        QPen pen(staleValueColor, 1.5, Qt::DotLine);
        painter.setPen(pen);
        for (const TextRange range : ranges) {
            QTextCursor cursor(m_view->document());
            cursor.setPosition(range.location);
            const QRect start = m_view->cursorRect(cursor);
            cursor.setPosition(range.end());
            const QRect end = m_view->cursorRect(cursor);
            // A pill from x 40 to x 90 on one line is underlined over that span. When its end
            // falls on another line, the underline stops at the right edge of the start rectangle
            // instead of running backwards.
            const int right = end.top() == start.top() && end.left() > start.left() ? end.left() : start.right();
            const int y = start.bottom() - 1;
            painter.drawLine(start.left(), y, right, y);
        }
    }

private:
    PaperColumnTextView* m_view;
    const ValueStaleness* m_marks;
};

ValueStaleness::ValueStaleness(
    MarkdownTextViewCoordinator* coordinator, Binding<QList<DataSourceRef>> dataSources, QObject* parent)
    : QObject(parent)
    , m_coordinator(coordinator)
    , m_textView(coordinator != nullptr ? coordinator->textView() : nullptr)
    , m_dataSources(std::move(dataSources))
{
    m_pending.setSingleShot(true);
    m_pending.setInterval(refreshDelayMs);
    connect(&m_pending, &QTimer::timeout, this, &ValueStaleness::refresh);
    if (m_textView == nullptr)
        return;
    m_overlay = new ValueStaleOverlay(m_textView, this);
    connect(this, &ValueStaleness::marksChanged, m_overlay, qOverload<>(&QWidget::update));
    m_watchedView = m_textView;
    m_textView->installEventFilter(this);
    // A new text (a load), a pill inserted or removed, a cell's source edited
    // or a run ended: the marks follow 0.3 s later.
    connect(m_textView->document(), &QTextDocument::contentsChange, this, [this] { scheduleRefresh(); });
    if (m_coordinator != nullptr) {
        connect(m_coordinator, &MarkdownTextViewCoordinator::codeSourceEdited, this, [this] { scheduleRefresh(); });
        connect(m_coordinator, &MarkdownTextViewCoordinator::codeOutputChanged, this, [this] { scheduleRefresh(); });
    }
    // The text may already hold pills that no change signal will announce.
    scheduleRefresh();
}

ValueStaleness::~ValueStaleness() = default;

// Starting a running timer begins the wait again, so a burst of changes costs one pass: changes at
// 0, 100 and 200 ms lead to a refresh at 500 ms.
void ValueStaleness::scheduleRefresh()
{
    m_pending.start();
}

QList<TextRange> ValueStaleness::stalePillRanges() const
{
    QList<TextRange> ranges;
    // The cursors move with the text: a mark over position 10 reads as {15, 1} once five
    // characters are typed before it.
    for (const QTextCursor& mark : m_staleMarks) {
        // A pill deleted since the last pass leaves an empty selection.
        if (mark.hasSelection())
            ranges.append(TextRange{mark.selectionStart(), mark.selectionEnd() - mark.selectionStart()});
    }
    return ranges;
}

void ValueStaleness::clearMarks()
{
    const bool had = !m_staleMarks.isEmpty();
    m_staleMarks.clear();
    if (had) {
        showMarkedLabels();
        Q_EMIT marksChanged();
    }
}

void ValueStaleness::showMarkedLabels()
{
    if (m_coordinator == nullptr)
        return;
    // The registry is given start and exclusive end, not start and length: {12, 1} becomes {12,
    // 13}. An empty list is passed on too, which is how cleared marks reach it.
    QList<std::pair<int, int>> ranges;
    for (const TextRange range : stalePillRanges())
        ranges.append({range.location, range.end()});
    AttachmentRegistry::of(m_coordinator->core().document()).setStaleChips(ranges);
    if (m_textView != nullptr)
        m_textView->viewport()->update();
}

void ValueStaleness::refresh()
{
    // A direct call takes the place of a pass still waiting. During a load the marks are left as
    // they are.
    m_pending.stop();
    if (m_coordinator == nullptr || m_textView == nullptr || m_coordinator->inputs().isLoading())
        return;
    QTextDocument& text = m_coordinator->core().document();
    if (textLength(text) == 0) {
        clearMarks();
        return;
    }
    const ComputeCache cache = m_coordinator->compute().computeCacheBinding().get();
    // Only values captured with the fingerprint of their code are judged:
    // without any, none is stale, and a long text (thousands of citations)
    // is not walked after every load.
    if (cache.sourceHashes.isEmpty() && m_staleCells.isEmpty()) {
        clearMarks();
        return;
    }
    m_staleMarks.clear();
    const QList<ValueCodeCell> cells = collectValueCodeCells(text);
    const CodeSourceIndex index(cells, dataSourceListing(m_dataSources.get()));
    QSet<const TextAttachment*> stale;
    const auto snapshot = CodeRunIndex::of(text).current();
    const QList<CodeRunIndex::Pill>& pills = snapshot->pills;
    for (qsizetype first = 0; first < pills.size();) {
        // Neighbouring characters of one format share one mark.
        qsizetype last = first;
        // Pills at 5, 6 and 7 with one format give the single range {5, 3}, and the loop goes on
        // with the pill after them.
        while (last + 1 < pills.size() && pills[last + 1].position == pills[last].position + 1
            && pills[last + 1].format == pills[first].format)
            ++last;
        const CodeRunIndex::Pill* pill = &pills[first];
        const TextRange range{pill->position, pills[last].position + 1 - pill->position};
        first = last + 1;
        const QString key = ComputeCache::valueKey(pill->language, pill->expression);
        const auto storedSource = cache.sourceHashes.constFind(key);
        if (storedSource == cache.sourceHashes.constEnd())
            continue; // captured before fingerprints: never judged
        const TextAttachment* cell = index.definingCell(pill->expression, pill->language);
        const std::optional<QString> current = cell != nullptr ? index.currentSourceHash(cell) : std::nullopt;
        bool isStale = !current || *current != *storedSource;
        // An unchanged cell can still be stale because an earlier cell of its language or the data
        // listing changed. cell is not null here, since current holds a value only when a defining
        // cell was found. Without a stored dependency hash the source alone decides.
        if (!isStale) {
            const auto storedDependency = cache.dependencyHashes.constFind(key);
            if (storedDependency != cache.dependencyHashes.constEnd()) {
                const std::optional<QString> dependency = index.dependencyHash(cell);
                isStale = !dependency || *dependency != *storedDependency;
            }
        }
        if (!isStale)
            continue;
        QTextCursor mark(&text);
        mark.setPosition(range.location);
        mark.setPosition(range.end(), QTextCursor::KeepAnchor);
        m_staleMarks.append(mark);
        if (cell != nullptr)
            stale.insert(cell);
    }
    publishStaleCells(stale, cells);
    showMarkedLabels();
    Q_EMIT marksChanged();
}

// Touches only views whose cells are stale now or were in the last pass: going from {A, B} to {B,
// C} sets A to false and B and C to true. m_staleCells must therefore be replaced after the loop.
// Its pointers are compared but not dereferenced, so an entry whose cell has gone is simply
// dropped.
void ValueStaleness::publishStaleCells(const QSet<const TextAttachment*>& stale, const QList<ValueCodeCell>& cells)
{
    for (const ValueCodeCell& cell : cells) {
        const TextAttachment* identity = cell.attachment.get();
        const bool now = stale.contains(identity);
        if (!now && !m_staleCells.contains(identity))
            continue;
        if (m_coordinator == nullptr)
            break;
        if (auto* view = dynamic_cast<CodeBlockContainerView*>(m_coordinator->elementContainerAt(cell.range.location)))
            view->setStale(now);
    }
    m_staleCells = stale;
}

// Finds the defining cell in the text as it is now, but asks the last refresh whether that cell is
// stale, so an edit still inside the delay does not count yet.
bool ValueStaleness::rerunStaleValueAtCaret()
{
    if (m_coordinator == nullptr || m_textView == nullptr)
        return false;
    const EditorController* controller = m_coordinator->controller();
    CodeRunProvider* runs = controller != nullptr ? controller->providers().get<CodeRunProvider>() : nullptr;
    if (runs == nullptr)
        return false;
    QTextDocument& text = m_coordinator->core().document();
    const int caret = m_textView->selection().location;
    // The caret stands before or after the pill character.
    for (const int location : {caret, caret - 1}) {
        // The character after the caret is tried first. At caret 0 the second try is -1, which
        // valuePillReference refuses.
        const std::optional<ValueCodeCell> cell = valueSourceCell(text, location);
        if (!cell || !m_staleCells.contains(cell->attachment.get()))
            continue;
        // A re-run, not the run button's toggle: a running cell starts again
        // rather than being interrupted.
        runs->runCell(cell->attachment, CellRunRequest::rerun);
        return true;
    }
    return false;
}

bool ValueStaleness::eventFilter(QObject* watched, QEvent* event)
{
    // Compared as a plain object: the filter also sees the view's own
    // destruction, when it is no text view any more.
    if (watched == m_watchedView && (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // The modifiers must be exactly Ctrl, so Ctrl+Shift+R does not match. The key press is
        // consumed only when a cell was re-run; otherwise the text view gets it as usual.
        if (key->key() == Qt::Key_R && key->modifiers() == Qt::ControlModifier) {
            if (event->type() == QEvent::KeyPress && rerunStaleValueAtCaret()) {
                event->accept();
                return true;
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace lumivarka
