/*
 * Sorts drags over the column into a block move, an image copy or neither, which leaves the event
 * to the text edit. A block drag works within one view: beginBlockDrag parks the block in the
 * view's draggingBlockAttachment and sends only an empty marker type, and while it waits,
 * decideDrag shows the rule and performSpecialDrop locks that pointer to move the block. The rule
 * and the move both take their place from blockDropLocation, so they agree. The points passed in
 * are in viewport coordinates.
 */
#include "editor/ColumnDragAndDrop.h"

#include "editor/BlockElements.h"
#include "editor/BlockOperations.h"
#include "editor/MarkdownTextCore.h"
#include "editor/MarkdownTextViewCoordinator.h"
#include "editor/PaperColumnTextView.h"
#include "editor/TextUndoRecorder.h"
#include "richtext/AbstractTextAttachment.h"
#include "richtext/BlockMoves.h"
#include "richtext/ParagraphQueries.h"

#include <QBuffer>
#include <QDrag>
#include <QDragEnterEvent>
#include <QImage>
#include <QMimeData>
#include <QMimeDatabase>
#include <QTextDocument>

#include <algorithm>

namespace lumivarka {

using namespace Qt::StringLiterals;

namespace {

constexpr int ruleThickness = 3;

// The local files of the drag whose content is an image, in drag order.
QList<QUrl> imageFileURLs(const QMimeData* mime)
{
    QList<QUrl> files;
    if (mime == nullptr || !mime->hasUrls())
        return files;
    const QMimeDatabase database;
    for (const QUrl& url : mime->urls()) {
        // The prefix lets any image type through, image/svg+xml as well as image/png. Remote URLs
        // are left out because they have no local path to examine.
        if (url.isLocalFile() && database.mimeTypeForFile(url.toLocalFile()).name().startsWith(u"image/"_s))
            files.append(url);
    }
    return files;
}

bool isDroppableImage(const QMimeData* mime)
{
    // A drag may carry both files and pixels; performSpecialDrop then uses the files.
    return mime != nullptr && (!imageFileURLs(mime).isEmpty() || mime->hasImage());
}

bool isAbstractAttachment(const std::shared_ptr<TextAttachment>& attachment)
{
    return std::dynamic_pointer_cast<AbstractTextAttachment>(attachment) != nullptr;
}

} // namespace

ColumnDragAndDrop::ColumnDragAndDrop(PaperColumnTextView& view)
    : m_view(view)
{
}

Qt::DropAction ColumnDragAndDrop::beginBlockDrag(
    const std::shared_ptr<TextAttachment>& attachment, const QPixmap& image)
{
    if (attachment == nullptr)
        return Qt::IgnoreAction;
    // Set before exec, because isBlockDrag tests this pointer for the move events that arrive
    // while exec runs.
    m_view.draggingBlockAttachment = attachment;
    // Qt deletes the drag object when the drag is over, and the drag owns its mime data, so
    // neither is freed here.
    auto* drag = new QDrag(&m_view);
    auto* mime = new QMimeData;
    mime->setData(PaperColumnTextView::blockElementDragType(), QByteArray());
    drag->setMimeData(mime);
    if (!image.isNull())
        drag->setPixmap(image);
    // Move only: the private type means nothing to other applications.
    // The drop side moves the block itself; nothing is left to do here
    // after a move, and a cancelled drag changes nothing.
    const Qt::DropAction result = drag->exec(Qt::MoveAction, Qt::MoveAction);
    // exec returns after a drop and after a cancel alike, so both reach this cleanup. A pointer
    // left set would let a later drag of the same type pass for this block.
    m_view.draggingBlockAttachment.reset();
    hideDropRule();
    return result;
}

// Keeps the leading abstracts together: an abstract lands no later than their end, any other block
// no earlier. If they end at 120, a drop at 300 puts an abstract at 120 and leaves another block
// at 300, while a drop at 40 leaves the abstract at 40 and sends the other block to 120.
int ColumnDragAndDrop::blockDropLocation(QPoint viewportPoint) const
{
    const QTextDocument& text = *m_view.document();
    int location = blockInsertionLocation(text, insertionIndexAt(viewportPoint));
    if (dynamic_cast<MarkdownTextViewCoordinator*>(m_view.delegate()) != nullptr) {
        if (const std::optional<int> abstractsEnd = abstractBlockEnd(text)) {
            if (isAbstractAttachment(m_view.draggingBlockAttachment.lock()))
                location = std::min(location, *abstractsEnd);
            else
                location = std::max(location, *abstractsEnd);
        }
    }
    return location;
}

void ColumnDragAndDrop::registerTypes(const QStringList& types)
{
    for (const QString& type : types) {
        if (!m_registeredTypes.contains(type))
            m_registeredTypes.append(type);
    }
}

bool ColumnDragAndDrop::carriesRegisteredType(const QMimeData* mime) const
{
    // Exact names come first. Pixels offered only under Qt's own type match no registered name
    // such as image/png, so the second test accepts them when any image type is registered.
    const QStringList formats = mime->formats();
    if (std::any_of(formats.cbegin(), formats.cend(),
            [this](const QString& format) { return m_registeredTypes.contains(format); }))
        return true;
    // Image data arrives under the toolkit's own image type.
    return mime->hasImage()
        && std::any_of(m_registeredTypes.cbegin(), m_registeredTypes.cend(),
            [](const QString& type) { return type.startsWith(u"image/"_s); });
}

bool ColumnDragAndDrop::isBlockDrag(const QMimeData* mime) const
{
    // The marker type alone is not enough: a drag begun in another view carries it too, but leaves
    // this view's pointer empty. The pointer also expires if the block is destroyed during the
    // drag.
    return !m_view.isReadOnly() && !m_view.draggingBlockAttachment.expired() && mime != nullptr
        && mime->hasFormat(PaperColumnTextView::blockElementDragType());
}

bool ColumnDragAndDrop::decideDrag(QDragMoveEvent* event, bool textTakesIt)
{
    const QMimeData* mime = event->mimeData();
    // This test comes before the block and image cases, so those types must have been registered,
    // or be taken by the text edit, to get any further. A refusal returns true as well, since the
    // event is then settled.
    if (mime == nullptr || (!textTakesIt && !carriesRegisteredType(mime))) {
        event->ignore();
        return true;
    }
    std::optional<Qt::DropAction> action;
    if (isBlockDrag(mime)) {
        showDropRule(event->position().toPoint());
        action = Qt::MoveAction;
    } else if (!m_view.isReadOnly() && isDroppableImage(mime)) {
        action = Qt::CopyAction;
    }
    if (!action)
        return false;
    // accept keeps the action just set, whereas acceptProposedAction would put the source's
    // proposal back.
    event->setDropAction(*action);
    event->accept();
    return true;
}

void ColumnDragAndDrop::showDropRule(QPoint viewportPoint)
{
    // A cursor ignores a position outside the document and would stay at 0, drawing the rule at
    // the top of the text; the limit prevents that.
    const int location = std::min(blockDropLocation(viewportPoint), textLength(*m_view.document()));
    // The caret marks the spot too.
    m_view.setSelection({location, 0});
    QWidget* viewport = m_view.viewport();
    if (m_dropRule == nullptr) {
        m_dropRule = new QWidget(viewport);
        m_dropRule->setObjectName(u"blockDropRule"_s);
        m_dropRule->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_dropRule->setStyleSheet(
            u"background-color: %1; border-radius: 1.5px;"_s.arg(m_view.palette().color(QPalette::Highlight).name()));
    }
    QTextCursor cursor(m_view.document());
    cursor.setPosition(location);
    // The rule is centred on the caret's top edge: ruleThickness / 2 is 1 in whole numbers, so for
    // a top of 200 it covers rows 199 to 201.
    const QRect caret = m_view.cursorRect(cursor);
    // The viewport is the column (the side insets are its margins): the
    // rule spans it.
    m_dropRule->setGeometry(0, caret.top() - ruleThickness / 2, std::max(viewport->width(), 40), ruleThickness);
    m_dropRule->show();
    m_dropRule->raise();
}

void ColumnDragAndDrop::hideDropRule()
{
    if (m_dropRule != nullptr)
        m_dropRule->hide();
}

// No value means the drop is not handled here; false means it was recognised but nothing came of
// it.
std::optional<bool> ColumnDragAndDrop::performSpecialDrop(const QMimeData* mime, QPoint viewportPoint)
{
    if (isBlockDrag(mime)) {
        const std::shared_ptr<TextAttachment> block = m_view.draggingBlockAttachment.lock();
        auto* coordinator = dynamic_cast<MarkdownTextViewCoordinator*>(m_view.delegate());
        if (block == nullptr || coordinator == nullptr)
            return false;
        return coordinator->blocks().moveBlockAttachment(block, blockDropLocation(viewportPoint));
    }
    if (m_view.isReadOnly() || !isDroppableImage(mime))
        return std::nullopt;

    // The image goes where it was dropped, but never among the leading
    // abstracts.
    int location = insertionIndexAt(viewportPoint);
    if (dynamic_cast<MarkdownTextViewCoordinator*>(m_view.delegate()) != nullptr) {
        if (const std::optional<int> abstractsEnd = abstractBlockEnd(*m_view.document()))
            location = std::max(location, *abstractsEnd);
    }
    // The delegate calls below pass no location, so the caret must stand at the drop point before
    // they run.
    m_view.setSelection({location, 0});

    PaperColumnTextViewDelegate* target = m_view.delegate();
    const QList<QUrl> files = imageFileURLs(mime);
    if (!files.isEmpty()) {
        if (target == nullptr)
            return false;
        // Every file is offered, also after one was declined.
        bool taken = false;
        // The call stands left of the || so that it runs even when taken is already true; the
        // other way round, the files after the first success would be skipped.
        for (const QUrl& file : files)
            taken = target->dropImageFile(file) || taken;
        return taken;
    }
    const QImage image = qvariant_cast<QImage>(mime->imageData());
    if (image.isNull() || target == nullptr)
        return false;
    QByteArray png;
    QBuffer buffer(&png);
    // Whatever format the source offered, the delegate gets lossless PNG bytes.
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        return false;
    return target->dropImageData(png, u"png"_s);
}

void ColumnDragAndDrop::refuseBlockSelectionDrag(QPoint viewportPoint, Qt::KeyboardModifiers modifiers)
{
    const TextRange current = m_view.selection();
    // A press with a modifier, such as Shift to extend the selection, is left to the text edit.
    if (current.length == 0 || modifiers != Qt::NoModifier)
        return;
    const int index = insertionIndexAt(viewportPoint);
    // Both ends count as inside: for a selection from 10 to 15, presses at 10 and 15 go on, those
    // at 9 and 16 return.
    if (index < current.location || index > current.end())
        return;
    const QTextDocument& text = *m_view.document();
    const QList<TextRange> attachments = attachmentRanges(text, current);
    const bool holdsBlock = std::any_of(attachments.cbegin(), attachments.cend(),
        [&text](const TextRange& range) { return blockAttachmentAt(text, range.location); });
    // Without a selection under the press the text edit starts no drag; the
    // press then places the caret as a click does.
    if (holdsBlock)
        m_view.setSelection({index, 0});
}

int ColumnDragAndDrop::insertionIndexAt(QPoint viewportPoint) const
{
    // This is the nearest caret position, not the character hit, so a point beyond the text still
    // gives a valid index.
    return m_view.cursorForPosition(viewportPoint).position();
}

} // namespace lumivarka
