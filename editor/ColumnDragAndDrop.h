#pragma once

// ColumnDragAndDrop — the column text view's drag and drop beyond plain text
// drags: moving a block element inside the text, and dropping image files or
// image data. The view (PaperColumnTextView.h) owns one and hands it the drags
// it may take over; the block move itself is the coordinator's
// (BlockOperations.h). Main thread only.

#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QDragMoveEvent;
class QMimeData;
class QPixmap;
class QPoint;
class QWidget;

namespace lumivarka {

class PaperColumnTextView;
class TextAttachment;

class ColumnDragAndDrop {
public:
    explicit ColumnDragAndDrop(PaperColumnTextView& view);

    void registerTypes(const QStringList& types);
    const QStringList& registeredTypes() const { return m_registeredTypes; }

    // Drags `attachment` out of the view and moves it where it is dropped;
    // returns when the drag has ended.
    Qt::DropAction beginBlockDrag(const std::shared_ptr<TextAttachment>& attachment, const QPixmap& image);
    int blockDropLocation(QPoint viewportPoint) const;
    QWidget* dropRule() const { return m_dropRule; }
    void hideDropRule();

    // A drag entering or moving over the view: refused when it carries no
    // type the view takes (`textTakesIt`: the text edit's own plain and rich
    // text), accepted as a block move or an image copy. False leaves the
    // drag to the text edit.
    bool decideDrag(QDragMoveEvent* event, bool textTakesIt);
    // A block move or image drop; none when the drop is the text edit's.
    std::optional<bool> performSpecialDrop(const QMimeData* mime, QPoint viewportPoint);
    // Block elements move only through the block drag: a press inside a
    // selection holding one starts no text drag but places the caret.
    void refuseBlockSelectionDrag(QPoint viewportPoint, Qt::KeyboardModifiers modifiers);

private:
    bool isBlockDrag(const QMimeData* mime) const;
    bool carriesRegisteredType(const QMimeData* mime) const;
    void showDropRule(QPoint viewportPoint);
    int insertionIndexAt(QPoint viewportPoint) const;

    PaperColumnTextView& m_view;
    QPointer<QWidget> m_dropRule; // child of the view's viewport
    QStringList m_registeredTypes;
};

} // namespace lumivarka
