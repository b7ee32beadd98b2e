#pragma once

// EmbeddedElementView — the base of every block element's live view in the
// editor's text (code cells, abstracts), and the helpers the views share.
//
// A view is hosted over its attachment character by the editor's
// ElementViewHost (editor/ElementViewHost.h), which sizes the character after
// the view: the view answers its height for a width (heightForWidth), and a
// view whose height may have changed calls requestRelayout(), which asks the
// host to measure again. The view holds its attachment for life; every state
// that must survive the view (collapsed, run output) lives on the attachment,
// because the host makes a new view whenever the character comes back (undo,
// a re-render).
//
// The view never edits the manuscript: it changes its attachment first and
// then hands its own editor a request about it (requestOfEditor); the editor
// answers by changing the text (ElementRequest.h, ElementObservers in
// editor/). The editor is the one whose text view the view lies in.
//
// Editability follows the enclosing text view: the installer makes the view
// follow it (followEditability) when it makes the view. Main thread.

#include "editor/ElementRequest.h"
#include "editor/EmbeddedElementContainer.h"
#include "richtext/TextAttachment.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QPlainTextEdit;
class QTextDocument;
class QTextEdit;

namespace lumivarka {

class MarkdownTextViewCoordinator;
class PaperColumnTextView;

// The narrowest width a block element is measured at.
double minimumElementWidth(const TextAttachment* attachment);

class EmbeddedElementView : public QWidget, public EmbeddedElementContainer {
    Q_OBJECT
public:
    ~EmbeddedElementView() override;

    const std::shared_ptr<TextAttachment>& elementAttachment() const { return m_attachment; }

    // The element's size when laid out `width` wide.
    virtual QSize sizeForWidth(int width) const = 0;
    // Switches between editable and read-only.
    virtual void setEditable(bool editable) = 0;
    // Re-reads everything shown from the attachment.
    virtual void refreshFromAttachment() = 0;

    bool isEditable() const { return m_isEditable; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

    // Asks the host to measure the element again.
    void requestRelayout();

    // Whether a block drag has been armed by a press and the pointer has now
    // moved far enough to start it.
    static constexpr double dragThreshold = 4;

protected:
    explicit EmbeddedElementView(std::shared_ptr<TextAttachment> attachment, QWidget* parent = nullptr);

    // Forgets sizes measured before; called first by requestRelayout().
    virtual void dropMeasurementCache() { }

    // Hands the editor the view lies in a request about this element; the
    // language and index go with the actions that take them. Nothing outside
    // an editor.
    void requestOfEditor(ElementAction action, const QString& language = {}, int index = 0) const;
    // Hands the keyboard back to the editor's text.
    void exitToText();

    // Block drag: a press arms it, a move past the threshold starts it.
    void armBlockDrag(QPoint globalPosition);
    bool continueBlockDrag(QPoint globalPosition);
    void disarmBlockDrag() { m_dragOrigin.reset(); }

    bool m_isEditable = true;

private:
    std::shared_ptr<TextAttachment> m_attachment;
    std::optional<QPoint> m_dragOrigin;
};

// Sets the view editable as `textView` is and keeps it so; a view without a
// text view stays editable.
void followEditability(EmbeddedElementView& view, PaperColumnTextView* textView);

// The editor text view the widget lies in: the nearest PaperColumnTextView
// among the widget and its ancestors; none outside an editor.
PaperColumnTextView* enclosingTextView(const QWidget* widget);
// The coordinator of that text view, when it has one as its delegate.
MarkdownTextViewCoordinator* enclosingCoordinator(const QWidget* widget);

// Whether the caret of an editor stands on its first line (up) or last line
// (down) with nothing selected: the arrow key then leaves the element.
bool isCaretOnEdgeLine(const QPlainTextEdit& editor, bool up);
bool isCaretOnEdgeLine(const QTextEdit& editor, bool up);

// The first position of the attachment's character in `document`; none when
// it does not occur.
std::optional<int> attachmentRange(const QTextDocument& document, const TextAttachment* attachment);

// Starts dragging the block out of its view: the enclosing editor text view
// carries the drag (a move inside the text); nothing outside an editor.
// Answers the drop action.
Qt::DropAction beginBlockElementDrag(const std::shared_ptr<TextAttachment>& attachment, QWidget* view);

// The view drawn at `alpha` for the drag image; an empty pixmap for a view
// without area.
QPixmap blockDragImage(QWidget* view, double alpha);

} // namespace lumivarka
