/*
 * Gives block element views their common measuring, editor requests and drag start, along with
 * free helpers for carets and document positions. Views hold no pointer to their editor: each
 * request climbs the parent chain to the enclosing text view, so it follows the view's current
 * parent and does nothing outside an editor. Measuring rests on the subclass's sizeForWidth(), and
 * a drag runs from armBlockDrag() through continueBlockDrag() to the text view.
 */
#include "elements/EmbeddedElement.h"

#include "editor/MarkdownTextViewCoordinator.h"
#include "editor/PaperColumnTextView.h"
#include "richtext/AttachmentRegistry.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>
#include <cmath>

namespace lumivarka {

double minimumElementWidth(const TextAttachment* attachment)
{
    if (attachment == nullptr)
        return 160;
    // A kind not listed here gets the narrower default of 160.
    switch (attachment->kind()) {
    case AttachmentKind::codeBlock:
    case AttachmentKind::table:
    case AttachmentKind::abstract:
        return 240;
    default:
        return 160;
    }
}

EmbeddedElementView::EmbeddedElementView(std::shared_ptr<TextAttachment> attachment, QWidget* parent)
    : QWidget(parent)
    , m_attachment(std::move(attachment))
{
    // Qt layouts consult heightForWidth() only when the size policy carries this flag.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

EmbeddedElementView::~EmbeddedElementView() = default;

int EmbeddedElementView::heightForWidth(int width) const
{
    // Below the minimum the height is that of the minimum width: a table asked for 100 is measured
    // at 240.
    const double measured = std::max<double>(width, minimumElementWidth(m_attachment.get()));
    return sizeForWidth(static_cast<int>(measured)).height();
}

QSize EmbeddedElementView::sizeHint() const
{
    const int width = std::max(this->width(), static_cast<int>(minimumElementWidth(m_attachment.get())));
    return QSize(width, heightForWidth(width));
}

void EmbeddedElementView::requestRelayout()
{
    // The cache must go first, or the height below would come from sizes measured before the
    // change.
    dropMeasurementCache();
    const int height = heightForWidth(width());
    if (std::abs(this->height() - height) > 0)
        resize(width(), height);
    // Done even when the height stayed the same: the layout is told to ask again, and the content
    // is repainted.
    updateGeometry();
    update();
}

void EmbeddedElementView::requestOfEditor(ElementAction action, const QString& language, int index) const
{
    const PaperColumnTextView* textView = enclosingTextView(this);
    if (ElementRequestSink* editor = textView != nullptr ? textView->elementRequests() : nullptr)
        editor->elementRequested(
            ElementRequest{.action = action, .attachment = m_attachment, .language = language, .index = index});
}

void EmbeddedElementView::exitToText()
{
    const PaperColumnTextView* textView = enclosingTextView(this);
    if (ElementRequestSink* editor = textView != nullptr ? textView->elementRequests() : nullptr)
        editor->elementExitRequested(*this);
}

void followEditability(EmbeddedElementView& view, PaperColumnTextView* textView)
{
    // The signal reports only later changes, so the present state is applied first. With the view
    // as receiver, the connection ends when either object is destroyed.
    view.setEditable(textView == nullptr || !textView->isReadOnly());
    if (textView != nullptr)
        QObject::connect(textView, &PaperColumnTextView::editableChanged, &view, &EmbeddedElementView::setEditable);
}

void EmbeddedElementView::armBlockDrag(QPoint globalPosition)
{
    m_dragOrigin = globalPosition;
}

bool EmbeddedElementView::continueBlockDrag(QPoint globalPosition)
{
    if (!m_dragOrigin.has_value())
        return false;
    // The distance is a straight line and must exceed 4: a move by (3, 2) is about 3.6 and waits,
    // (3, 3) is about 4.2 and starts the drag.
    const QPoint delta = globalPosition - *m_dragOrigin;
    if (std::hypot(delta.x(), delta.y()) <= dragThreshold)
        return false;
    // Disarmed before the drag begins, so further moves of the same press find no origin and can't
    // start a second one.
    m_dragOrigin.reset();
    beginBlockElementDrag(m_attachment, this);
    return true;
}

PaperColumnTextView* enclosingTextView(const QWidget* widget)
{
    for (const QWidget* current = widget; current != nullptr; current = current->parentWidget()) {
        if (auto* textView = qobject_cast<PaperColumnTextView*>(const_cast<QWidget*>(current)))
            return textView;
    }
    return nullptr;
}

MarkdownTextViewCoordinator* enclosingCoordinator(const QWidget* widget)
{
    PaperColumnTextView* textView = enclosingTextView(widget);
    // The delegate may be of another type, in which case the cast gives null, just as without a
    // text view.
    return textView != nullptr ? dynamic_cast<MarkdownTextViewCoordinator*>(textView->delegate()) : nullptr;
}

namespace {

// The caret is on the edge line when its line's vertical middle lies within
// half a line of the middle of the first (or last) line.
bool caretNearEdge(const QRect& caret, const QRect& edge)
{
    const double distance = std::abs(caret.center().y() - edge.center().y());
    const double tolerance = std::max(std::min(caret.height(), edge.height()) * 0.5, 1.0);
    return distance < tolerance;
}

} // namespace

bool isCaretOnEdgeLine(const QPlainTextEdit& editor, bool up)
{
    QTextCursor cursor = editor.textCursor();
    if (cursor.hasSelection())
        return false;
    // Both rectangles are in viewport coordinates, so scrolling cancels out. They follow visual
    // lines: in a wrapped first paragraph only its top line counts as the first.
    const QRect caret = editor.cursorRect(cursor);
    QTextCursor edge(editor.document());
    edge.movePosition(up ? QTextCursor::Start : QTextCursor::End);
    return caretNearEdge(caret, editor.cursorRect(edge));
}

bool isCaretOnEdgeLine(const QTextEdit& editor, bool up)
{
    QTextCursor cursor = editor.textCursor();
    if (cursor.hasSelection())
        return false;
    const QRect caret = editor.cursorRect(cursor);
    // A separate cursor looks up the edge, so the user's own caret never moves.
    QTextCursor edge(editor.document());
    edge.movePosition(up ? QTextCursor::Start : QTextCursor::End);
    return caretNearEdge(caret, editor.cursorRect(edge));
}

// Matches by identity, not by content: an equal copy of the attachment isn't found.
std::optional<int> attachmentRange(const QTextDocument& document, const TextAttachment* attachment)
{
    const AttachmentRegistry* registry = AttachmentRegistry::find(&document);
    if (registry == nullptr || attachment == nullptr)
        return std::nullopt;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (!isAttachmentFormat(format))
                continue;
            // A fragment may hold several object characters of equal format.
            if (registry->attachment(format).get() == attachment)
                return fragment.position();
        }
    }
    return std::nullopt;
}

QPixmap blockDragImage(QWidget* view, double alpha)
{
    if (view == nullptr || view->width() <= 0 || view->height() <= 0)
        return QPixmap();
    const QPixmap grabbed = view->grab();
    // The size is in device pixels, so the ratio must be carried over: a 300 by 100 view at ratio
    // 2 gives 600 by 200 pixels and still draws at 300 by 100. A new pixmap's content is
    // undefined, hence the transparent fill before painting.
    QPixmap faded(grabbed.size());
    faded.setDevicePixelRatio(grabbed.devicePixelRatio());
    faded.fill(Qt::transparent);
    QPainter painter(&faded);
    painter.setOpacity(alpha);
    painter.drawPixmap(0, 0, grabbed);
    return faded;
}

Qt::DropAction beginBlockElementDrag(const std::shared_ptr<TextAttachment>& attachment, QWidget* view)
{
    PaperColumnTextView* textView = enclosingTextView(view);
    // IgnoreAction tells the caller that nothing was dragged.
    if (textView == nullptr || attachment == nullptr)
        return Qt::IgnoreAction;
    return textView->beginBlockElementDrag(attachment, blockDragImage(view, 0.8));
}

} // namespace lumivarka
