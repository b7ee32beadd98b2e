#include "app/window/WindowLibraryDrawer.h"

#include "app/window/WindowPanels.h"
#include "bibliography/library/BibliographyLibraryDrawer.h"
#include "bibliography/library/PaperLibrary.h"
#include "document/PaperDocument.h"
#include "editor/EditorController.h"

#include <QDialog>
#include <QVBoxLayout>

namespace lumivarka {

using namespace Qt::StringLiterals;

WindowLibraryDrawer::WindowLibraryDrawer(WindowPanels& panels, QWidget& window)
    : QObject(&window)
    , m_panels(panels)
    , m_window(window)
{
    connect(&m_panels, &WindowPanels::panelChanged, this, [this](WindowPanels::Panel panel, bool shown) {
        if (panel == WindowPanels::Panel::libraryDrawer)
            panelChanged(shown);
    });
}

WindowLibraryDrawer::~WindowLibraryDrawer()
{
    delete m_sheet.data();
}

BibliographyLibraryDrawer* WindowLibraryDrawer::drawer() const
{
    return m_drawer.data();
}

QDialog* WindowLibraryDrawer::sheet() const
{
    return m_sheet.data();
}

void WindowLibraryDrawer::attach(PaperDocument* paper, EditorController* editor)
{
    // A drawer over the paper that was replaced goes with it.
    if (m_panels.showLibraryDrawer())
        m_panels.showPanel(SidePanel::library, false);
    dismiss();
    m_paper = paper;
    m_editor = editor;
    m_registration.reset();
    disconnect(m_citationRequests);
    if (editor == nullptr)
        return;
    m_registration = editor->providers().add<LibraryDrawerProvider>(*this);
    // Insert › Citation… asks for the citation picker, which the format bar
    // shows while it is on screen. A request still open once the bar had its
    // turn (queued, so the bar always answers first) opens the library, where
    // references are picked and added: the command never does nothing.
    m_citationRequests = connect(
        editor, &EditorController::wantsCitationPickerChanged, this,
        [this] {
            if (m_editor == nullptr || !m_editor->wantsCitationPicker())
                return;
            m_editor->setWantsCitationPicker(false);
            m_focus.reset();
            m_panels.openLibraryDrawer();
        },
        Qt::QueuedConnection);
}

void WindowLibraryDrawer::openBibliographyLibrary(const BibliographyLibraryFocus& focus)
{
    // An entry without a key focuses nothing: the drawer opens on its list.
    const bool onList = focus.kind == BibliographyLibraryFocus::Kind::entry && focus.key.isEmpty();
    m_focus = onList ? std::nullopt : std::optional(focus);
    m_panels.openLibraryDrawer();
}

void WindowLibraryDrawer::panelChanged(bool shown)
{
    if (shown)
        present();
    else
        dismiss();
}

void WindowLibraryDrawer::present()
{
    if (m_sheet != nullptr || m_paper == nullptr)
        return;
    m_sheet = new QDialog(&m_window);
    // The drawer reads the paper through this until the sheet and the drawer
    // in it are gone, which may be after the panel closed.
    auto* library = new PaperLibrary(*m_paper, m_editor);
    connect(m_sheet, &QObject::destroyed, [library] { delete library; });
    m_sheet->setWindowTitle(u"Bibliography"_s);
    m_sheet->setWindowModality(Qt::WindowModal);
    m_sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_sheet->resize(560, 560);
    auto* layout = new QVBoxLayout(m_sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    m_drawer
        = new BibliographyLibraryDrawer(*library, m_focus, m_searchText, LookupEndpoints::publicServices(), m_sheet);
    layout->addWidget(m_drawer);
    connect(m_drawer, &BibliographyLibraryDrawer::searchTextChanged, this,
        [this](const QString& text) { m_searchText = text; });
    connect(m_drawer, &BibliographyLibraryDrawer::doneRequested, m_sheet, &QDialog::close);
    connect(m_paper, &PaperContent::settingsChanged, m_drawer, &BibliographyLibraryDrawer::refresh);
    connect(m_sheet, &QDialog::finished, this, [this] {
        m_focus.reset();
        if (m_panels.showLibraryDrawer())
            m_panels.showPanel(SidePanel::library, false);
    });
    m_sheet->open();
}

void WindowLibraryDrawer::dismiss()
{
    m_focus.reset();
    if (m_sheet != nullptr) {
        QDialog* sheet = m_sheet;
        m_sheet = nullptr;
        sheet->close();
    }
}

} // namespace lumivarka
