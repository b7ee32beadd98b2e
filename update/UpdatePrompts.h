#pragma once

// UpdatePrompts — what the user sees of the updater (AppUpdater.h): the
// result of a check they asked for, the offer of a newer version with its
// notes, and the failures of a download or an install. An automatic check
// speaks only when it found an update. Dialogs are window-modal on the
// active window and never block the event loop.
//
// Main thread only.

#include <QObject>
#include <QPointer>

class QMessageBox;
class QProgressDialog;

namespace lumivarka {

class AppUpdater;
struct UpdateOffer;

class UpdatePrompts final : public QObject {
    Q_OBJECT
public:
    explicit UpdatePrompts(AppUpdater& updater, QObject* parent = nullptr);

    // The prompts of AppUpdater::shared(), made on first use.
    static UpdatePrompts& shared();

    // The prompt on screen, if one is.
    QMessageBox* currentPrompt() const;

private:
    void offer(const UpdateOffer& offer, bool downloaded, const QString& path);
    void tell(const QString& title, const QString& text, bool warning);
    QMessageBox* show(QMessageBox* box);

    AppUpdater& m_updater;
    QPointer<QMessageBox> m_prompt;
    // The user chose to install what is being downloaded.
    bool m_installsDownload = false;
    // Shown while a check the user asked for waits for the server.
    QPointer<QProgressDialog> m_checking;
};

} // namespace lumivarka
