// The document window's parts of the inspector that edit the paper's setup:
// the brand group at the head of the Format section and the supplements
// block of the Document section, put in each time the inspector is made.

#include "app/DocumentWindow.h"
#include "app/EditorView.h"
#include "brands/BrandLibraryStore.h"
#include "document/PaperDocument.h"
#include "inspector/FormatInspector.h"
#include "inspector/InspectorSidebar.h"
#include "panels/DocumentBrandGroup.h"
#include "panels/SupplementAddButton.h"
#include "panels/SupplementList.h"
#include "panels/SystemSupplementDesktop.h"
#include "settings/SettingsWindow.h"

namespace lumivarka {

void DocumentWindow::fillInspector(bool isEditable)
{
    auto* brands = new DocumentBrandGroup(m_document.get(), &BrandLibraryStore::shared(), m_undoStack, m_inspector);
    connect(brands, &DocumentBrandGroup::manageBrandsRequested, this, [] {
        if (SettingsWindow* settings = SettingsWindow::open())
            settings->showArea(SettingsArea::brands);
    });
    m_inspector->formatInspector()->insertLeadingGroup(brands);

    auto* desktop = findChild<SystemSupplementDesktop*>(QString(), Qt::FindDirectChildrenOnly);
    if (desktop == nullptr)
        desktop = new SystemSupplementDesktop(this);
    // Made inside the sidebar: a widget without a parent that is shown
    // becomes a window of its own and takes the focus.
    auto* list = new SupplementList(m_document.get(), desktop, isEditable, m_inspector);
    auto* add = new SupplementAddButton(m_document.get(), desktop, m_inspector);
    m_inspector->setSupplementsBlock(list, add);
    add->setVisible(isEditable);
    connect(m_inspector, &InspectorSidebar::editableChanged, list, &SupplementList::setEditable);
    connect(m_inspector, &InspectorSidebar::editableChanged, add, &QWidget::setVisible);
}

} // namespace lumivarka
