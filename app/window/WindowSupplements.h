#pragma once

// WindowSupplements — a window's answer to a supplement cross-reference that
// the writer follows in the text: the first of the paper's supplements whose
// anchor the reference names is shown, as a temporary copy outside the
// package, in the desktop's previewer (or, without one, opened in the
// desktop's application for its type when it only shows content, else shown
// in the file manager), so the stored file cannot change. A reference naming
// no supplement is ignored; a copy that cannot be made is told in the alert
// "Couldn’t attach the file".
//
// The window's SupplementViewer, registered on the editor it is attached to.
// Main thread only.

#include "editor/ProviderRegistration.h"
#include "editor/SupplementViewer.h"

#include <QObject>

namespace lumivarka {

class DocumentWindow;
class EditorController;
class SystemSupplementDesktop;

class WindowSupplements final : public QObject, public SupplementViewer {
    Q_OBJECT
public:
    explicit WindowSupplements(DocumentWindow& window);

    // Serves the references followed in `editor`'s text from now on; none
    // while the window has no editor.
    void attach(EditorController* editor);

    void showSupplement(const QString& referenceID) override;

private:
    DocumentWindow& m_window;
    SystemSupplementDesktop* m_desktop; // child of the window
    ProviderRegistration m_registration;
};

} // namespace lumivarka
