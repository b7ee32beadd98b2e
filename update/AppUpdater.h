#pragma once

// AppUpdater — the program's updater: it asks a configured update feed
// whether a newer version exists, believes the answer only once its signature
// verifies (UpdateFeed.h), downloads the new program file and checks its
// digest, and puts it in place of the running program before relaunching.
//
// Settings (preferences): the feed's address and the PEM text of its public
// key. No feed is configured by default; without both no check can start and
// unavailableReason() says why. Scheduled checks ("checks automatically", on
// by default) run once a day while the program runs, the first a short
// while after the updater starts; "downloads automatically" (off by default)
// fetches an update a scheduled check found. The date of the last check that
// got a verified answer is kept.
//
// Relaunch: installAndRelaunch() replaces the program file (the AppImage the
// program runs from, else its executable) through a file beside it and a
// rename, posts the explicit save signal as a closing one so that every open
// paper flushes its editors, and ends the event loop; the application's end
// saves the papers, and relaunchIfRequested() then starts the new program.
//
// Widget-free; its results reach the windows through signals
// (UpdatePrompts.h shows them). Main thread only, one per process for the
// program (shared()); tests make their own.

#include "update/UpdateFeed.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <chrono>
#include <expected>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace lumivarka {

class DelayedTask;
class PreferencesStore;

class AppUpdater final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY canCheckForUpdatesChanged)
public:
    static inline const QString feedKey = QStringLiteral("lumivarka.updates.feedURL");
    static inline const QString publicKeyKey = QStringLiteral("lumivarka.updates.publicKey");
    static inline const QString checksAutomaticallyKey = QStringLiteral("lumivarka.updates.checksAutomatically");
    static inline const QString downloadsAutomaticallyKey = QStringLiteral("lumivarka.updates.downloadsAutomatically");
    static inline const QString lastCheckDateKey = QStringLiteral("lumivarka.updates.lastCheckDate");
    static constexpr std::chrono::hours checkInterval{24};
    static constexpr std::chrono::seconds firstCheckDelay{30};

    struct Options {
        // Null: the standard preferences.
        PreferencesStore* preferences = nullptr;
        // Empty: the version the build stamped.
        QString currentVersion;
        // The file an update replaces. Empty: the AppImage the program runs
        // from, else the program's executable.
        QString programPath;
        // Where updates are downloaded to. Empty: the cache folder's
        // "Updates".
        QString downloadFolder;
        // Whether installAndRelaunch() ends the event loop.
        bool endsApplication = true;
        // How long a check waits for a server that sends nothing.
        std::chrono::milliseconds checkTimeout{30'000};
    };

    struct CheckResult {
        enum class Outcome { upToDate, available, failed };
        Outcome outcome = Outcome::failed;
        UpdateOffer offer;
        // Why the check failed.
        QString message;
    };

    // The program's updater, created and started on first use.
    static AppUpdater& shared();
    // Starts the program that installAndRelaunch() put in place, if it did;
    // called once the event loop has ended and the papers are saved.
    static void relaunchIfRequested();

    explicit AppUpdater(Options options, QObject* parent = nullptr);
    ~AppUpdater() override;

    bool isConfigured() const;
    // Configured and no check or download running.
    bool canCheckForUpdates() const;
    // Why no check can start now; empty when one can.
    QString unavailableReason() const;

    bool checksAutomatically() const;
    void setChecksAutomatically(bool checks);
    bool downloadsAutomatically() const;
    void setDownloadsAutomatically(bool downloads);
    std::optional<QDateTime> lastCheckDate() const;
    // A check is under way (checkStarted() was emitted, checkFinished() not yet).
    bool isChecking() const { return m_checking; }
    // Why the last check failed, while no check succeeded since.
    std::optional<QString> lastFailure() const { return m_lastFailure; }
    QString currentVersion() const { return m_options.currentVersion; }

    // A check the user asked for; checkFinished() tells its result.
    void checkForUpdates();
    // Fetches the offer's file into the download folder and checks its
    // digest; downloadFinished() tells where it is, or why it is not.
    void download(const UpdateOffer& offer);
    // See the header comment. Fails, changing nothing, when the program file
    // cannot be replaced.
    std::expected<void, QString> installAndRelaunch(const QString& downloadedFile);

Q_SIGNALS:
    void canCheckForUpdatesChanged(bool canCheck);
    void lastCheckDateChanged();
    void checkStarted(bool userInitiated);
    void checkFinished(const lumivarka::AppUpdater::CheckResult& result, bool userInitiated);
    // The downloaded file's path, or an empty path and the reason.
    void downloadFinished(const lumivarka::UpdateOffer& offer, const QString& path, const QString& error);

private:
    void check(bool userInitiated);
    void finishCheck(CheckResult result, bool userInitiated);
    void setBusy(bool busy);
    void scheduleNextCheck();
    // `timeoutMs`: how long the transfer may stall.
    QNetworkReply* get(const QUrl& url, int timeoutMs = 60'000);

    Options m_options;
    PreferencesStore& m_preferences;
    std::unique_ptr<QNetworkAccessManager> m_network;
    std::unique_ptr<DelayedTask> m_scheduled;
    bool m_busy = false;
    bool m_checking = false;
    std::optional<QString> m_lastFailure;
    bool m_canCheck = false;
};

} // namespace lumivarka
