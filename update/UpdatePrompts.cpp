/*
 * Turns the updater's signals into windows. The start of a check the user asked for opens a
 * progress window, its end closes that and chooses a message, and the end of a download leads to
 * an install, an offer or an error. m_installsDownload carries the user's consent from the Install
 * button to the end of the download it started. Message boxes pass through show(), which closes
 * the previous one first.
 */
#include "update/UpdatePrompts.h"

#include "update/AppUpdater.h"

#include <QApplication>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace lumivarka {

UpdatePrompts& UpdatePrompts::shared()
{
    // The updater owns the prompts, so they are destroyed along with the object they refer to.
    static UpdatePrompts* prompts = new UpdatePrompts(AppUpdater::shared(), &AppUpdater::shared());
    return *prompts;
}

UpdatePrompts::UpdatePrompts(AppUpdater& updater, QObject* parent)
    : QObject(parent)
    , m_updater(updater)
{
    connect(&updater, &AppUpdater::checkStarted, this, [this](bool userInitiated) {
        if (!userInitiated || m_checking != nullptr)
            return;
        // A range of 0 to 0 shows a busy bar without a percentage. There is no cancel button, as
        // the updater offers no way to stop a check.
        auto* waiting = new QProgressDialog(u"Checking for updates…"_s, QString(), 0, 0, QApplication::activeWindow());
        waiting->setObjectName(u"updateCheckProgress"_s);
        waiting->setWindowTitle(u"Lumivarka"_s);
        waiting->setCancelButton(nullptr);
        waiting->setMinimumDuration(0);
        waiting->setAttribute(Qt::WA_DeleteOnClose);
        m_checking = waiting;
        waiting->show();
    });
    connect(
        &updater, &AppUpdater::checkFinished, this, [this](const AppUpdater::CheckResult& result, bool userInitiated) {
            // A refused check reports its end without having reported a start, so there may be no
            // window to close.
            if (m_checking != nullptr)
                m_checking->close();
            using Outcome = AppUpdater::CheckResult::Outcome;
            // An available update is shown for scheduled checks too; the other outcomes are shown
            // only to a user who asked.
            if (result.outcome == Outcome::available) {
                // An automatic download follows; its end offers the install.
                if (!userInitiated && m_updater.downloadsAutomatically())
                    return;
                offer(result.offer, false, {});
            } else if (!userInitiated) {
                return;
            } else if (result.outcome == Outcome::upToDate) {
                tell(u"You’re up to date"_s,
                    u"Lumivarka %1 is the newest version available."_s.arg(m_updater.currentVersion()), false);
            } else {
                tell(u"Lumivarka couldn’t check for updates"_s, result.message, true);
            }
        });
    connect(&updater, &AppUpdater::downloadFinished, this,
        [this](const UpdateOffer& offered, const QString& path, const QString& error) {
            // Reset whether the download succeeded or failed, so that consent given for one
            // download does not install a later one.
            const bool installs = std::exchange(m_installsDownload, false);
            if (!error.isEmpty()) {
                // A failed automatic download stays out of the user's sight; the updater has
                // logged it.
                if (installs)
                    tell(u"The update couldn’t be downloaded"_s, error, true);
                return;
            }
            if (!installs) {
                // The file is already on disk, so the Install button goes straight to the install.
                offer(offered, true, path);
                return;
            }
            // Success needs no message, since the program is about to end and relaunch.
            if (const auto installed = m_updater.installAndRelaunch(path); !installed)
                tell(u"The update couldn’t be installed"_s, installed.error(), true);
        });
}

QMessageBox* UpdatePrompts::currentPrompt() const
{
    return m_prompt;
}

void UpdatePrompts::offer(const UpdateOffer& offer, bool downloaded, const QString& path)
{
    auto* box = new QMessageBox(QMessageBox::Information, u"A new version of Lumivarka is available"_s,
        u"Lumivarka %1 (%2) is available; you have %3. Your open papers are saved before Lumivarka relaunches."_s.arg(
            offer.version, offer.build.isEmpty() ? u"\u2013"_s : offer.build, m_updater.currentVersion()),
        QMessageBox::NoButton, QApplication::activeWindow());
    box->setDetailedText(offer.notes);
    QPushButton* install = box->addButton(u"Install and Relaunch"_s, QMessageBox::AcceptRole);
    box->addButton(u"Later"_s, QMessageBox::RejectRole);
    box->setDefaultButton(install);
    // Captured by value because the click comes after offer() has returned.
    connect(install, &QPushButton::clicked, this, [this, offer, downloaded, path] {
        if (downloaded) {
            if (const auto installed = m_updater.installAndRelaunch(path); !installed)
                tell(u"The update couldn’t be installed"_s, installed.error(), true);
            return;
        }
        // Set before the download starts, so that the downloadFinished handler goes on to install
        // instead of asking again.
        m_installsDownload = true;
        m_updater.download(offer);
    });
    show(box);
}

void UpdatePrompts::tell(const QString& title, const QString& text, bool warning)
{
    show(new QMessageBox(warning ? QMessageBox::Warning : QMessageBox::Information, title, text, QMessageBox::Ok,
        QApplication::activeWindow()));
}

QMessageBox* UpdatePrompts::show(QMessageBox* box)
{
    if (m_prompt)
        m_prompt->close();
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(box->parentWidget() != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
    m_prompt = box;
    // open() returns at once, so no nested event loop runs inside the updater's signal handlers;
    // the answer arrives through the button's signal.
    box->open();
    return box;
}

} // namespace lumivarka
