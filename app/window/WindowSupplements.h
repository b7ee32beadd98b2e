#pragma once

// WindowSupplements — a window's answer to a supplement cross-reference that
// the writer follows in the text (the paperShowSupplement notification): the
// first of the paper's supplements whose anchor the reference names is
// shown, as a temporary copy outside the package, in the desktop's previewer
// (or, without one, opened in the desktop's application for its type when
// it only shows content, else shown in the file manager), so the stored file
// cannot change. A reference
// naming no supplement, or meant for another paper, is ignored; a copy that
// cannot be made is told in the alert "Couldn’t attach the file".
//
// Main thread only.

#include "platform/NotificationCenter.h"

#include <QObject>

namespace lumivarka {

class DocumentWindow;
class SystemSupplementDesktop;

class WindowSupplements final : public QObject {
    Q_OBJECT
public:
    explicit WindowSupplements(DocumentWindow& window);

private:
    void show(const Notification& notification);

    DocumentWindow& m_window;
    SystemSupplementDesktop* m_desktop; // child of the window
    NotificationCenter::Observation m_observation;
};

} // namespace lumivarka
