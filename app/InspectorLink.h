#pragma once

// InspectorLink — what a paper window keeps of its inspector between
// showings, and how the inspector's requests reach the window's other
// panels. The window owns which section is chosen, so hiding and showing
// the inspector (which makes it anew) keeps the section. "Edit" in the
// authors section opens the window's editor of people through the metadata
// commands the window publishes; while it publishes none, the button shows
// disabled. Main thread only.

#include "inspector/InspectorSidebar.h"

#include <QObject>

namespace lumivarka {

class InspectorLink final : public QObject {
    Q_OBJECT
public:
    // `window` is the document window whose published values are used.
    explicit InspectorLink(QWidget* window);

    InspectorSection section() const { return m_section; }
    // Takes a newly made inspector: turns it to the kept section and wires
    // its requests.
    void attach(InspectorSidebar* inspector);
    // Turns the inspector, now or when it is next made, to `section`.
    void showSection(InspectorSection section);

private:
    void followBoard();

    QWidget* m_window;
    InspectorSidebar* m_inspector = nullptr; // until it is discarded
    InspectorSection m_section = InspectorSection::document;
};

} // namespace lumivarka
