#pragma once

// SystemSupplementDesktop — the supplements list's desktop in the running
// app: window-modal message boxes over the given window, files opened with
// the desktop's default application, and a file shown by opening the folder
// that holds it (each temporary copy has a folder of its own). A child of
// the window it asks over. Main thread only.

#include "panels/SupplementAttaching.h"

#include <QObject>
#include <QWidget>

namespace lumivarka {

class SystemSupplementDesktop final : public QObject, public SupplementDesktop {
    Q_OBJECT
public:
    explicit SystemSupplementDesktop(QWidget* window);

    bool confirmAttachingLargeFile(const QString& fileName, qint64 bytes) override;
    void showAlert(const QString& message, const QString& informativeText) override;
    void openFile(const QString& path) override;
    void revealFile(const QString& path) override;
    void previewFile(const QString& path, bool opensDirectly) override;

private:
    QWidget* window() const { return static_cast<QWidget*>(parent()); }
};

} // namespace lumivarka
