#pragma once

// Hosted element views: widgets laid over the attachment characters of a
// text view.
//
// Block and inline elements that need live controls (a code cell's editor, a
// figure with buttons, a table) are shown by widgets that sit over the
// rectangle the text layout gives their object character. One host serves one
// QTextEdit and every element kind: subsystems register a provider per
// attachment kind, and the host
//   - makes a view lazily, when its character comes into or near the visible
//     part of the text, by calling the kind's provider once;
//   - makes the view a child of the text view's viewport and keeps it over its
//     character after every layout change and scroll, hidden while it is off
//     screen (except while it holds the keyboard focus, which hiding would
//     take away);
//   - destroys the view (deleteLater) once its character has left the text;
//     an undo that brings the character back gets a new view from the provider;
//   - when the provider asks for it (ElementViewSizing::followsView), sizes the
//     object character after the view instead of after the kind's drawing.
//
// While a kind has a provider the host stands in for that kind's
// QTextObjectInterface on the document layout: it draws nothing where a view
// is hosted and hands everything else to the handler that was registered
// before (AttachmentRendering.h). Install the attachment handlers first; a
// handler registered later for a hosted kind is taken over again at the next
// placement. When the host goes away the earlier handlers are put back.
//
// Views are owned by the viewport (Qt parent tree); the host keeps weak
// pointers. A view deleted by someone else is made again when it is needed.
// An attachment whose character occurs more than once shows its view over the
// first occurrence; the others are drawn.
//
// A followed view is measured when it is made, when the width of its room
// changes and when it reports another size (updateGeometry, or a layout
// request of its own); the layout is given that measure until then. A size
// change is given to the layout with QTextDocument::markContentsDirty over
// the one character, which the document reports as contentsChange(position,
// 1, 1) with the text unchanged.
//
// Cost: object characters of hosted kinds are indexed as the text changes
// (each change scans only the inserted range); a placement visits only the
// index entries of the blocks in and near the visible area.
//
// The host is a child of its text view. Main thread.

#include "richtext/AttachmentRegistry.h"
#include "richtext/TextAttachment.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSet>
#include <QSizeF>
#include <QTextCharFormat>
#include <QTextObjectInterface>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAbstractTextDocumentLayout;
class QTextDocument;
class QTextEdit;
class QWidget;

namespace lumivarka {

// Makes the view of one attachment, or returns nullptr when the attachment
// should stay drawn. The host takes the view into the viewport.
using ElementViewProvider = std::function<QWidget*(const std::shared_ptr<TextAttachment>& attachment)>;

enum class ElementViewSizing {
    // The object keeps the size its kind's drawing gives it; the view is
    // stretched over it.
    followsLayout,
    // The object takes the view's size: its width is the view's size hint
    // (the whole text width when the view's horizontal size policy expands),
    // at most the text width, its height the view's height for that width.
    followsView,
};

class ElementViewHost final : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    explicit ElementViewHost(QTextEdit* textEdit);
    ~ElementViewHost() override;

    // Sets the provider of a kind, replacing an earlier one and its views.
    void registerProvider(
        AttachmentKind kind, ElementViewProvider provider, ElementViewSizing sizing = ElementViewSizing::followsLayout);

    // The view hosted for an attachment, when one has been made.
    QWidget* view(AttachmentID id) const;
    // The views made so far.
    qsizetype viewCount() const;

    // The rectangle, in viewport coordinates, that the layout gives the
    // object character at `position`; nothing when there is no object
    // character there or it is not laid out (a hidden block).
    std::optional<QRect> objectRect(int position) const;

    // Places the views now. Runs by itself after layout changes and scrolls;
    // callers that need the views in place at once (tests, a scroll-to) may
    // call it.
    void updateViews();

    // QTextObjectInterface, for the hosted kinds.
    QSizeF intrinsicSize(QTextDocument* document, int position, const QTextFormat& format) override;
    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* document, int position,
        const QTextFormat& format) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void customEvent(QEvent* event) override;

private:
    struct Entry {
        int position = 0;
        AttachmentID id = 0;
        AttachmentKind kind = AttachmentKind::inlineChip;
    };
    struct Provider {
        ElementViewProvider make;
        ElementViewSizing sizing = ElementViewSizing::followsLayout;
        // The handler that draws the kind when no view is hosted.
        QPointer<QObject> previousObject;
        QTextObjectInterface* previous = nullptr;
    };
    struct Hosted {
        QPointer<QWidget> widget;
        AttachmentKind kind = AttachmentKind::inlineChip;
        bool declined = false; // the provider returned no view
        // For a view that is followed: the size the layout is given for its
        // object, and the width of the room it was measured for.
        QSizeF objectSize;
        double measuredForWidth = -1;
    };

    void attachDocument();
    void detachDocument();
    void takeOverHandler(AttachmentKind kind);
    void restoreHandlers();
    void rebuildIndex();
    void contentsChanged(int from, int removed, int added);
    std::vector<Entry> scan(int from, int to) const;
    void dropViewsOfVanishedAttachments();
    void destroyView(AttachmentID id);
    void schedulePlacement();
    Hosted* ensureView(const Entry& entry);
    std::optional<QTextCharFormat> objectFormatAt(int position) const;
    bool isFirstOccurrence(const Entry& entry) const;
    std::optional<QRectF> objectRectInDocument(int position, const QTextFormat& format) const;
    QPointF scrollOffset() const;
    double roomWidth(int position) const;
    QSizeF followedSize(QWidget* widget, double room) const;
    bool followViewSize(AttachmentID id, int position);
    void viewSizeHintChanged(const QList<QWidget*>& widgets);
    std::optional<AttachmentID> idOfView(const QObject* widget) const;
    QTextObjectInterface* previousHandler(int objectType) const;

    QTextEdit* m_textEdit = nullptr; // cleared when the text view is being destroyed
    QPointer<QWidget> m_viewport;
    QPointer<QTextDocument> m_document;
    QPointer<QAbstractTextDocumentLayout> m_layout;
    QHash<int, Provider> m_providers; // by object type
    std::vector<Entry> m_index; // by position
    QHash<AttachmentID, int> m_occurrences;
    QHash<AttachmentID, Hosted> m_views;
    QSet<AttachmentID> m_shown;
    bool m_placementPending = false;
    bool m_placing = false;
    bool m_indexStale = false; // a provider came since the last rebuild
};

} // namespace lumivarka
