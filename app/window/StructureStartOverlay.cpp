/*
 * Decides when a paper window offers its start view, and creates, places and deletes that view.
 * Changes in emptiness, editing rights, loading and settings lead to follow, which checks the
 * conditions afresh and either deletes the view or makes sure one exists and is placed. A resize
 * of the window's view only repeats the placing. The start view is held by a QPointer, which turns
 * null on deletion, so a null pointer means that none is shown.
 */
#include "app/window/StructureStartOverlay.h"

#include "app/EditorView.h"
#include "document/CollaborationSession.h"
#include "document/PaperDocument.h"
#include "editor/EditorController.h"
#include "editor/MarkdownLoads.h"
#include "editor/MarkdownTextView.h"
#include "inspector/outline/StructureStartView.h"

#include <QEvent>

namespace lumivarka {

StructureStartOverlay::StructureStartOverlay(EditorView* view)
    : QObject(view)
    , m_view(view)
{
    view->installEventFilter(this);
    connect(view->controller(), &EditorController::isEmptyChanged, this, &StructureStartOverlay::follow);
    connect(view->collaboration(), &CollaborationSession::canEditChanged, this, &StructureStartOverlay::follow);
    // A long paper's text is empty until its reading in steps fills it in.
    if (MarkdownTextView* editor = view->editor())
        connect(
            &MarkdownLoads::of(*editor->coordinator()), &MarkdownLoads::loaded, this, &StructureStartOverlay::follow);
    // The language is handed over only when the start view is constructed, so a settings change
    // drops the old view and lets follow build another if one is still due.
    connect(view->document(), &PaperContent::settingsChanged, this, [this] {
        // The menu's titles follow the paper's language.
        delete m_start.data();
        follow();
    });
    follow();
}

StructureStartView* StructureStartOverlay::startView() const
{
    return m_start;
}

void StructureStartOverlay::follow()
{
    if (m_view == nullptr)
        return;
    // An empty manuscript is not enough: while a load is in progress the text may be empty only
    // because it has not arrived yet. Without an editor there is no load to wait for.
    const bool shown = m_view->controller()->isEmpty() && m_view->isEditable() && m_view->collaboration()->canEdit()
        && (m_view->editor() == nullptr || !m_view->editor()->loadProgress());
    if (!shown) {
        // Deleting a null pointer does nothing, so this also holds when no start view was open.
        delete m_start.data();
        return;
    }
    if (m_start == nullptr) {
        m_start = new StructureStartView(m_view->document()->settings().language, m_view.data());
        connect(m_start, &StructureStartView::chosen, this, [this](StructurePreset preset) {
            if (m_view != nullptr)
                StructureStartView::apply(*m_view->document(), *m_view->controller(), preset);
        });
        m_start->show();
    }
    place();
}

void StructureStartOverlay::place()
{
    if (m_start == nullptr || m_view == nullptr)
        return;
    const QSize size = m_start->sizeHint().boundedTo(QSize(420, m_view->height()));
    // Centred across, but with a third of the spare height above. In a view of 900 by 700, a start
    // view of 420 by 400 lands at x 240 and y 100.
    m_start->setGeometry(
        (m_view->width() - size.width()) / 2, (m_view->height() - size.height()) / 3, size.width(), size.height());
    m_start->raise();
}

bool StructureStartOverlay::eventFilter(QObject* watched, QEvent* event)
{
    // The view's events arrive while it is destroyed too: only a resize is
    // looked at.
    if (event->type() == QEvent::Resize && watched == parent())
        place();
    return QObject::eventFilter(watched, event);
}

} // namespace lumivarka
