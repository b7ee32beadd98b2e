#include "app/InspectorLink.h"

#include "app/FocusedWindowValues.h"

namespace lumivarka {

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
    connect(inspector, &InspectorSidebar::discarded, this, [this, inspector] {
        if (m_inspector == inspector)
            m_inspector = nullptr;
    });
    inspector->setSection(m_section);
    connect(
        inspector, &InspectorSidebar::sectionChanged, this, [this](InspectorSection section) { m_section = section; });
    connect(inspector, &InspectorSidebar::editAuthorsRequested, this, [this] {
        if (MetadataCommandTarget* target = FocusedValuesBoard::instance().valuesOf(m_window).metadataCommands)
            target->openAuthors();
    });
    followBoard();
}

void InspectorLink::showSection(InspectorSection section)
{
    m_section = section;
    if (m_inspector != nullptr)
        m_inspector->setSection(section);
}

void InspectorLink::followBoard()
{
    if (m_inspector != nullptr)
        m_inspector->setAuthorsEditorAvailable(
            FocusedValuesBoard::instance().valuesOf(m_window).metadataCommands != nullptr);
}

} // namespace lumivarka
