// The document window's people drawer: made when the panels open it, on the
// trailing side of the text, and removed when they close it.

#include "app/DocumentWindow.h"
#include "app/EditorView.h"
#include "app/window/WindowPanels.h"
#include "document/PaperDocument.h"
#include "panels/DocumentSetupDrawer.h"
#include "panels/PeopleLibraryStoreSource.h"
#include "people/AuthorLibraryStore.h"

#include <QLayout>

namespace lumivarka {

namespace {

PeopleLibraryStoreSource& peopleLibrary()
{
    static PeopleLibraryStoreSource source(AuthorLibraryStore::shared());
    return source;
}

} // namespace

DocumentSetupDrawer* DocumentWindow::setupDrawer() const
{
    return m_setupDrawer;
}

void DocumentWindow::placeSetupDrawer()
{
    if (!m_panels->showSetupDrawer()) {
        delete m_setupDrawer.data();
        if (m_editorView != nullptr && isActiveWindow())
            m_editorView->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (m_setupDrawer != nullptr || m_editorView == nullptr)
        return;
    const bool editable = m_editorView->isEditable();
    m_setupDrawer = new DocumentSetupDrawer(m_document.get(), m_undoStack, &peopleLibrary(), m_body);
    m_setupDrawer->setEnabled(editable);
    connect(m_setupDrawer, &DocumentSetupDrawer::doneRequested, m_panels, &WindowPanels::closeSetupDrawer);
    m_body->layout()->addWidget(m_setupDrawer);
    m_setupDrawer->setFocus(Qt::OtherFocusReason);
}

} // namespace lumivarka
