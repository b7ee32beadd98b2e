// PaperColumnTextView, its drag and drop beyond plain text drags: moving a
// block element inside the text, and dropping image files or image data
// (PaperColumnTextView.h), with the coordinator's block move
// (BlockOperations.h).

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
        if (url.isLocalFile() && database.mimeTypeForFile(url.toLocalFile()).name().startsWith(u"image/"_s))
            files.append(url);
    }
    return files;
}

bool isDroppableImage(const QMimeData* mime)
{
    return mime != nullptr && (!imageFileURLs(mime).isEmpty() || mime->hasImage());
}

bool isAbstract(const std::shared_ptr<TextAttachment>& attachment)
{
    return std::dynamic_pointer_cast<AbstractTextAttachment>(attachment) != nullptr;
}

} // namespace

QString PaperColumnTextView::blockElementDragType()
{
    return u"application/x-lumivarka-block-element"_s;
}

Qt::DropAction PaperColumnTextView::beginBlockElementDrag(
    const std::shared_ptr<TextAttachment>& attachment, const QPixmap& image)
{
    if (attachment == nullptr)
        return Qt::IgnoreAction;
    draggingBlockAttachment = attachment;
    auto* drag = new QDrag(this);
    auto* mime = new QMimeData;
    mime->setData(blockElementDragType(), QByteArray());
    drag->setMimeData(mime);
    if (!image.isNull())
        drag->setPixmap(image);
    // Move only: the private type means nothing to other applications.
    // The drop side moves the block itself; nothing is left to do here
    // after a move, and a cancelled drag changes nothing.
    const Qt::DropAction result = drag->exec(Qt::MoveAction, Qt::MoveAction);
    draggingBlockAttachment.reset();
    hideBlockDropRule();
    return result;
}

int PaperColumnTextView::blockDropLocation(QPoint viewportPoint) const
{
    const QTextDocument& text = *document();
    int location = blockInsertionLocation(text, insertionIndexAt(viewportPoint));
    if (dynamic_cast<MarkdownTextViewCoordinator*>(m_delegate) != nullptr) {
        if (const std::optional<int> abstractsEnd = abstractBlockEnd(text)) {
            if (isAbstract(draggingBlockAttachment.lock()))
                location = std::min(location, *abstractsEnd);
            else
                location = std::max(location, *abstractsEnd);
        }
    }
    return location;
}

void PaperColumnTextView::registerForDraggedTypes(const QStringList& types)
{
    for (const QString& type : types) {
        if (!m_registeredDraggedTypes.contains(type))
            m_registeredDraggedTypes.append(type);
    }
}

bool PaperColumnTextView::takesDragTypes(const QMimeData* mime) const
{
    if (mime == nullptr)
        return false;
    if (canInsertFromMimeData(mime))
        return true;
    const QStringList formats = mime->formats();
    if (std::any_of(formats.cbegin(), formats.cend(),
            [this](const QString& format) { return m_registeredDraggedTypes.contains(format); }))
        return true;
    // Image data arrives under the toolkit's own image type.
    return mime->hasImage()
        && std::any_of(m_registeredDraggedTypes.cbegin(), m_registeredDraggedTypes.cend(),
            [](const QString& type) { return type.startsWith(u"image/"_s); });
}

bool PaperColumnTextView::isBlockDrag(const QMimeData* mime) const
{
    return !isReadOnly() && !draggingBlockAttachment.expired() && mime != nullptr
        && mime->hasFormat(blockElementDragType());
}

std::optional<Qt::DropAction> PaperColumnTextView::specialDragAction(const QMimeData* mime, QPoint viewportPoint)
{
    if (isBlockDrag(mime)) {
        showBlockDropRule(viewportPoint);
        return Qt::MoveAction;
    }
    if (!isReadOnly() && isDroppableImage(mime))
        return Qt::CopyAction;
    return std::nullopt;
}

void PaperColumnTextView::showBlockDropRule(QPoint viewportPoint)
{
    const int location = std::min(blockDropLocation(viewportPoint), textLength(*document()));
    // The caret marks the spot too.
    setSelection({location, 0});
    if (m_blockDropRule == nullptr) {
        m_blockDropRule = new QWidget(viewport());
        m_blockDropRule->setObjectName(u"blockDropRule"_s);
        m_blockDropRule->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_blockDropRule->setStyleSheet(
            u"background-color: %1; border-radius: 1.5px;"_s.arg(palette().color(QPalette::Highlight).name()));
    }
    QTextCursor cursor(document());
    cursor.setPosition(location);
    const QRect caret = cursorRect(cursor);
    // The viewport is the column (the side insets are its margins): the
    // rule spans it.
    m_blockDropRule->setGeometry(0, caret.top() - ruleThickness / 2, std::max(viewport()->width(), 40), ruleThickness);
    m_blockDropRule->show();
    m_blockDropRule->raise();
}

void PaperColumnTextView::hideBlockDropRule()
{
    if (m_blockDropRule != nullptr)
        m_blockDropRule->hide();
}

void PaperColumnTextView::dragEnterEvent(QDragEnterEvent* event)
{
    if (!takesDragTypes(event->mimeData()))
        return event->ignore();
    if (const std::optional<Qt::DropAction> action
        = specialDragAction(event->mimeData(), event->position().toPoint())) {
        event->setDropAction(*action);
        event->accept();
        return;
    }
    QTextEdit::dragEnterEvent(event);
}

void PaperColumnTextView::dragMoveEvent(QDragMoveEvent* event)
{
    if (!takesDragTypes(event->mimeData()))
        return event->ignore();
    if (const std::optional<Qt::DropAction> action
        = specialDragAction(event->mimeData(), event->position().toPoint())) {
        event->setDropAction(*action);
        event->accept();
        return;
    }
    QTextEdit::dragMoveEvent(event);
}

void PaperColumnTextView::dragLeaveEvent(QDragLeaveEvent* event)
{
    hideBlockDropRule();
    QTextEdit::dragLeaveEvent(event);
}

std::optional<bool> PaperColumnTextView::performSpecialDrop(const QMimeData* mime, QPoint viewportPoint)
{
    if (isBlockDrag(mime)) {
        const std::shared_ptr<TextAttachment> block = draggingBlockAttachment.lock();
        auto* coordinator = dynamic_cast<MarkdownTextViewCoordinator*>(m_delegate);
        if (block == nullptr || coordinator == nullptr || m_delegateOwner == nullptr)
            return false;
        return coordinator->blocks().moveBlockAttachment(block, blockDropLocation(viewportPoint));
    }
    if (isReadOnly() || !isDroppableImage(mime))
        return std::nullopt;

    // The image goes where it was dropped, but never among the leading
    // abstracts.
    int location = insertionIndexAt(viewportPoint);
    if (dynamic_cast<MarkdownTextViewCoordinator*>(m_delegate) != nullptr) {
        if (const std::optional<int> abstractsEnd = abstractBlockEnd(*document()))
            location = std::max(location, *abstractsEnd);
    }
    setSelection({location, 0});

    const QList<QUrl> files = imageFileURLs(mime);
    if (!files.isEmpty()) {
        PaperColumnTextViewDelegate* target = delegate();
        if (target == nullptr)
            return false;
        // Every file is offered, also after one was declined.
        bool taken = false;
        for (const QUrl& file : files)
            taken = target->dropImageFile(file) || taken;
        return taken;
    }
    const QImage image = qvariant_cast<QImage>(mime->imageData());
    if (image.isNull() || delegate() == nullptr)
        return false;
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        return false;
    return delegate()->dropImageData(png, u"png"_s);
}

void PaperColumnTextView::refuseBlockSelectionDrag(QPoint viewportPoint, Qt::KeyboardModifiers modifiers)
{
    const TextRange current = selection();
    if (current.length == 0 || modifiers != Qt::NoModifier)
        return;
    const int index = insertionIndexAt(viewportPoint);
    if (index < current.location || index > current.end())
        return;
    const QList<TextRange> attachments = attachmentRanges(*document(), current);
    const bool holdsBlock = std::any_of(attachments.cbegin(), attachments.cend(),
        [this](const TextRange& range) { return blockAttachmentAt(*document(), range.location); });
    // Without a selection under the press the text edit starts no drag; the
    // press then places the caret as a click does.
    if (holdsBlock)
        setSelection({index, 0});
}

} // namespace lumivarka
