#include "app/window/FormatBarOverlay.h"

#include "app/EditorView.h"
#include "app/window/FormatBar.h"
#include "app/window/WindowPanels.h"
#include "document/CollaborationSession.h"
#include "document/PaperDocument.h"
#include "editor/EditorController.h"
#include "editor/LibraryDrawerProvider.h"
#include "editor/MarkdownTextView.h"
#include "editor/PaperColumnTextView.h"

#include <QEvent>

namespace lumivarka {

FormatBarOverlay::FormatBarOverlay(EditorView* view, WindowPanels* panels)
    : QObject(view)
    , m_view(view)
    , m_panels(panels)
{
    view->installEventFilter(this);
    // The text's own size comes after the view's: both place the bar.
    if (view->editor() != nullptr && view->editor()->textView() != nullptr) {
        m_text = view->editor()->textView();
        m_text->installEventFilter(this);
    }
    connect(view->collaboration(), &CollaborationSession::canEditChanged, this, &FormatBarOverlay::follow);
    if (panels != nullptr)
        connect(panels, &WindowPanels::panelChanged, this, &FormatBarOverlay::follow);
    follow();
}

FormatBar* FormatBarOverlay::bar() const
{
    return m_bar;
}

void FormatBarOverlay::follow()
{
    if (m_view == nullptr)
        return;
    const bool editable = m_view->isEditable() && m_view->collaboration()->canEdit();
    if (!editable) {
        delete m_bar.data();
        if (m_text != nullptr)
            m_text->setObscuredBottom(0);
        return;
    }
    if (m_bar == nullptr) {
        m_bar = new FormatBar(m_view->controller(), m_view->document(), m_text.data(), m_view.data());
        // The picker's add row opens the bibliography drawer on a new entry,
        // where the window keeps its references.
        m_bar->setOffersAddReference(true);
        connect(m_bar, &FormatBar::addReferenceRequested, this, [this] {
            if (m_view == nullptr)
                return;
            if (auto* drawer = m_view->controller()->providers().get<LibraryDrawerProvider>())
                drawer->openBibliographyLibrary(BibliographyLibraryFocus::newEntry());
        });
    }
    using Panel = WindowPanels::Panel;
    const bool covered = m_panels != nullptr
        && (m_panels->isShown(Panel::setupDrawer) || m_panels->isShown(Panel::libraryDrawer)
            || m_panels->isShown(Panel::packagesDrawer));
    m_bar->setVisible(!covered);
    place();
}

void FormatBarOverlay::place()
{
    if (m_bar == nullptr || m_view == nullptr)
        return;
    m_bar->adjustSize();
    const QSize size = m_bar->sizeHint();
    m_bar->setGeometry(
        (m_view->width() - size.width()) / 2, m_view->height() - size.height(), size.width(), size.height());
    m_bar->raise();
    // The text ends above the bar: what the writer works on is never under it.
    if (m_text != nullptr) {
        const int barTop = m_text->mapFrom(m_view.data(), m_bar->geometry().topLeft()).y();
        m_text->setObscuredBottom(m_bar->isHidden() ? 0 : m_text->height() - barTop);
    }
}

bool FormatBarOverlay::eventFilter(QObject* watched, QEvent* event)
{
    // The view is the overlay's parent; its events arrive while it is being
    // destroyed too, so only the two that place the bar are looked at.
    if ((event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)
        && (watched == parent() || (m_text != nullptr && watched == m_text.data())))
        place();
    return QObject::eventFilter(watched, event);
}

} // namespace lumivarka
