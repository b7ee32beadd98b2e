/*
 * Connects each newly made inspector to what its window publishes on the FocusedValuesBoard, and
 * carries the chosen section from one inspector to the next. Requests look up their target at the
 * moment they are made, so no panel is held here and a target withdrawn meanwhile is simply not
 * called. followBoard runs on every change of the board, whichever window caused it, and reads
 * only this window's values.
 */
#include "app/InspectorLink.h"

#include "app/FocusedWindowValues.h"
#include "editor/EditorProviderRegistry.h"
#include "editor/LibraryDrawerProvider.h"

namespace lumivarka {

namespace {

// The window's library drawer, when it has one.
LibraryDrawerProvider* libraryOf(const QWidget* window)
{
    // A window that has published nothing yields a null controller, and so no drawer.
    const EditorController* controller = FocusedValuesBoard::instance().valuesOf(window).editorController;
    return controller != nullptr ? controller->providers().get<LibraryDrawerProvider>() : nullptr;
}

} // namespace

InspectorLink::InspectorLink(QWidget* window)
    : QObject(window)
    , m_window(window)
{
    connect(&FocusedValuesBoard::instance(), &FocusedValuesBoard::changed, this, &InspectorLink::followBoard);
}

void InspectorLink::attach(InspectorSidebar* inspector)
{
    m_inspector = inspector;
    if (inspector == nullptr)
        return;
    // An old inspector's signal must not clear its successor: if B is attached before A reports
    // being discarded, m_inspector is already B and stays.
    connect(inspector, &InspectorSidebar::discarded, this, [this, inspector] {
        if (m_inspector == inspector)
            m_inspector = nullptr;
    });
    // Set before sectionChanged is connected, so that turning the new inspector to the kept
    // section is not reported back.
    inspector->setSection(m_section);
    connect(
        inspector, &InspectorSidebar::sectionChanged, this, [this](InspectorSection section) { m_section = section; });
    connect(inspector, &InspectorSidebar::editAuthorsRequested, this, [this] {
        if (MetadataCommandTarget* target = FocusedValuesBoard::instance().valuesOf(m_window).metadataCommands)
            target->openAuthors();
    });
    const auto openLibrary = [this](const BibliographyLibraryFocus& focus) {
        if (LibraryDrawerProvider* library = libraryOf(m_window))
            library->openBibliographyLibrary(focus);
    };
    connect(inspector, &InspectorSidebar::manageLibraryRequested, this,
        [openLibrary] { openLibrary(BibliographyLibraryFocus::entry(QString())); });
    connect(inspector, &InspectorSidebar::editReferenceRequested, this,
        [openLibrary](const QString& key) { openLibrary(BibliographyLibraryFocus::entry(key)); });
    connect(inspector, &InspectorSidebar::newReferenceRequested, this,
        [openLibrary](const QString& key) { openLibrary(BibliographyLibraryFocus::newEntry(key)); });
    // The board may not change again for a while, so a new inspector gets its button states now.
    followBoard();
}

void InspectorLink::showSection(InspectorSection section)
{
    // Kept first, so that the choice also holds while there is no inspector; attach applies it to
    // the next one.
    m_section = section;
    if (m_inspector != nullptr)
        m_inspector->setSection(section);
}

void InspectorLink::followBoard()
{
    if (m_inspector == nullptr)
        return;
    m_inspector->setAuthorsEditorAvailable(
        FocusedValuesBoard::instance().valuesOf(m_window).metadataCommands != nullptr);
    m_inspector->setLibraryAvailable(libraryOf(m_window) != nullptr);
}

} // namespace lumivarka
