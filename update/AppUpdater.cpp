/*
 * Runs update checks, downloads and the install, with the network steps chained through finished
 * signals on the event loop. check() fetches the feed, then its signature, and hands both to
 * UpdateFeed::verify(); its branches end in finishCheck(), which clears the busy state, rearms the
 * timer and may go on to download(). The busy flag is raised for checks and downloads alike,
 * m_checking for checks alone. installAndRelaunch() swaps the program file and leaves its path in
 * a static that relaunchIfRequested() takes up after the event loop.
 */
#include "update/AppUpdater.h"

#include "document/SaveSignals.h"
#include "platform/Date.h"
#include "platform/DelayedTask.h"
#include "platform/PreferencesStore.h"
#include "update/AppInfo.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

Q_LOGGING_CATEGORY(lcUpdates, "lumivarka.updates")

// Set by installAndRelaunch(), read once the event loop has ended.
std::optional<QString>& pendingRelaunch()
{
    static std::optional<QString> path;
    return path;
}

// A download may stall this long before it is given up.
constexpr std::chrono::milliseconds downloadStallTimeout{60'000};

// `timeout`: how long the request waited for an answer.
QString describeNetworkError(QNetworkReply* reply, std::chrono::milliseconds timeout)
{
    // Without an HTTP answer the attribute is empty and reads as 0, so the switch below decides.
    // The status goes first because a 404, say, also sets an error on the reply, and the server's
    // own answer is the clearer message.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status >= 400)
        return u"The update server answered with status %1."_s.arg(status);
    const QString host = reply->url().host();
    switch (reply->error()) {
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
        return u"No network connection: %1 can’t be reached."_s.arg(host);
    // Dividing as a double keeps fractions: 30000 ms reads as "30" and 1500 ms as "1.5", with a
    // point in every locale.
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::TimeoutError:
        // The transfer time-out ends a request as cancelled.
        return u"The update server %1 didn’t answer within %2 seconds."_s.arg(host).arg(
            QLocale::c().toString(double(timeout.count()) / 1000, 'g', 3));
    default:
        return u"The update server %1 could not be reached (%2)."_s.arg(host, reply->errorString());
    }
}

} // namespace

AppUpdater& AppUpdater::shared()
{
    // The application object owns the updater, so it goes with the application and not during
    // static destruction. The application object must therefore exist before the first call, and
    // the reference must not be used after it is gone.
    static AppUpdater* updater = new AppUpdater(Options{}, QCoreApplication::instance());
    return *updater;
}

void AppUpdater::relaunchIfRequested()
{
    // Taking the path out clears it, so a second call starts nothing.
    const std::optional<QString> path = std::exchange(pendingRelaunch(), std::nullopt);
    if (!path)
        return;
    if (!QProcess::startDetached(*path, {}))
        qCWarning(lcUpdates).noquote() << "Starting the updated program" << *path << "failed.";
}

// m_options is declared before m_preferences, so it is already filled when the preferences are
// chosen from it. The initialiser has to read m_options, since `options` has been moved from by
// then. An injected store is held by reference and must outlive the updater.
AppUpdater::AppUpdater(Options options, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_preferences(m_options.preferences != nullptr ? *m_options.preferences : PreferencesStore::standard())
    , m_network(std::make_unique<QNetworkAccessManager>())
{
    if (m_options.currentVersion.isEmpty())
        m_options.currentVersion = AppBundleInfo::current().version.value_or(QString());
    if (m_options.programPath.isEmpty()) {
        // The AppImage runtime sets APPIMAGE to the path of the image file. The executable's own
        // path would lie inside the mounted, read-only image, where nothing can be replaced.
        const QString appImage = qEnvironmentVariable("APPIMAGE");
        m_options.programPath = appImage.isEmpty() ? QCoreApplication::applicationFilePath() : appImage;
    }
    if (m_options.downloadFolder.isEmpty())
        m_options.downloadFolder = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation))
                                       .filePath(u"Lumivarka/Updates"_s);
    // Both branches lead to a new appointment: check() reaches scheduleNextCheck() through
    // finishCheck(), the other calls it directly. Without the second, a timer that fired during a
    // download would be the last one.
    m_scheduled = std::make_unique<DelayedTask>(firstCheckDelay, [this] {
        if (checksAutomatically() && canCheckForUpdates())
            check(false);
        else
            scheduleNextCheck();
    });
    // Records the starting state so that setBusy() has something to compare with and signals real
    // changes only.
    m_canCheck = canCheckForUpdates();
    scheduleNextCheck();
}

AppUpdater::~AppUpdater() = default;

bool AppUpdater::isConfigured() const
{
    // An address without a scheme, such as "host/feed.json", is relative and counts as not
    // configured, as does a key of white space alone. The key is not parsed here, so an unreadable
    // one shows up as a failed check.
    const QUrl feed(m_preferences.stringValue(feedKey).value_or(QString()).trimmed());
    return feed.isValid() && !feed.isRelative()
        && !m_preferences.stringValue(publicKeyKey).value_or(QString()).trimmed().isEmpty();
}

bool AppUpdater::canCheckForUpdates() const
{
    // Read afresh: the feed's settings may change while the program runs.
    return isConfigured() && !m_busy;
}

QString AppUpdater::unavailableReason() const
{
    if (!isConfigured())
        return u"No update feed is configured."_s;
    if (m_busy)
        return u"Lumivarka is checking for updates."_s;
    return {};
}

bool AppUpdater::checksAutomatically() const
{
    return m_preferences.boolValue(checksAutomaticallyKey).value_or(true);
}

void AppUpdater::setChecksAutomatically(bool checks)
{
    m_preferences.setBool(checksAutomaticallyKey, checks);
    scheduleNextCheck();
}

bool AppUpdater::downloadsAutomatically() const
{
    return m_preferences.boolValue(downloadsAutomaticallyKey).value_or(false);
}

void AppUpdater::setDownloadsAutomatically(bool downloads)
{
    m_preferences.setBool(downloadsAutomaticallyKey, downloads);
}

std::optional<QDateTime> AppUpdater::lastCheckDate() const
{
    const std::optional<double> seconds = m_preferences.doubleValue(lastCheckDateKey);
    if (!seconds)
        return std::nullopt;
    return Date::fromSecondsSinceReferenceDate(*seconds).toDateTime();
}

void AppUpdater::checkForUpdates()
{
    if (!canCheckForUpdates()) {
        finishCheck({.message = unavailableReason()}, true);
        return;
    }
    check(true);
}

void AppUpdater::scheduleNextCheck()
{
    // Cancelling comes before the early return, so switching automatic checks off also drops an
    // appointment already made.
    m_scheduled->cancel();
    if (!isConfigured() || !checksAutomatically())
        return;
    std::chrono::milliseconds wait = firstCheckDelay;
    // Last check 20 hours ago: due in 4 hours, so the wait is 4 hours. Last check 30 hours ago:
    // due is minus 6 hours, and the maximum raises the wait to the 30 seconds of firstCheckDelay,
    // which also holds when no check is recorded.
    if (const std::optional<QDateTime> last = lastCheckDate()) {
        const qint64 due = QDateTime::currentDateTimeUtc().msecsTo(
            last->addMSecs(std::chrono::duration_cast<std::chrono::milliseconds>(checkInterval).count()));
        wait = std::max(wait, std::chrono::milliseconds(due));
    }
    m_scheduled->setDelay(wait);
    m_scheduled->schedule();
}

// Emits on a change of the combined answer, not of the flag: without a configured feed the answer
// stays false and nothing is sent. The signal comes from here alone, so an edit of the settings is
// not announced until the next call; code that needs the present state has to ask
// canCheckForUpdates().
void AppUpdater::setBusy(bool busy)
{
    m_busy = busy;
    const bool canCheck = canCheckForUpdates();
    if (canCheck == m_canCheck)
        return;
    m_canCheck = canCheck;
    Q_EMIT canCheckForUpdatesChanged(m_canCheck);
}

QNetworkReply* AppUpdater::get(const QUrl& url, int timeoutMs)
{
    QNetworkRequest request(url);
    // The version is all the server learns from us.
    request.setHeader(QNetworkRequest::UserAgentHeader, u"Lumivarka/"_s + m_options.currentVersion);
    // Redirects are followed, but one from https down to http ends the request with an error.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // This time-out counts idle time and starts over whenever bytes move, so a slow download that
    // keeps moving may take longer than the limit.
    request.setTransferTimeout(timeoutMs);
    return m_network->get(request);
}

void AppUpdater::check(bool userInitiated)
{
    setBusy(true);
    // Set before the signal, so that isChecking() is already true for its receivers.
    m_checking = true;
    Q_EMIT checkStarted(userInitiated);
    // Address and key are read once and captured, so a settings change while the requests run
    // cannot pair one feed with another feed's key.
    const QUrl feedUrl(m_preferences.stringValue(feedKey).value_or(QString()).trimmed());
    const QByteArray key = m_preferences.stringValue(publicKeyKey).value_or(QString()).toUtf8();
    QNetworkReply* feedReply = get(feedUrl, int(m_options.checkTimeout.count()));
    connect(feedReply, &QNetworkReply::finished, this, [this, feedReply, feedUrl, key, userInitiated] {
        // A reply must not be deleted inside a handler of its own signal, hence deleteLater(); the
        // handler can still read from it until it returns.
        feedReply->deleteLater();
        if (feedReply->error() != QNetworkReply::NoError) {
            finishCheck({.message = describeNetworkError(feedReply, m_options.checkTimeout)}, userInitiated);
            return;
        }
        const QByteArray feed = feedReply->readAll();
        QUrl signatureUrl = feedUrl;
        // Changing the path alone keeps a query in place: "/feed.json?c=1" becomes
        // "/feed.json.sig?c=1".
        signatureUrl.setPath(feedUrl.path() + u".sig"_s);
        QNetworkReply* signatureReply = get(signatureUrl, int(m_options.checkTimeout.count()));
        connect(signatureReply, &QNetworkReply::finished, this, [this, signatureReply, feed, key, userInitiated] {
            signatureReply->deleteLater();
            if (signatureReply->error() != QNetworkReply::NoError) {
                finishCheck({.message = u"The update feed’s signature could not be fetched. "_s
                                    + describeNetworkError(signatureReply, m_options.checkTimeout)},
                    userInitiated);
                return;
            }
            const std::expected<UpdateOffer, QString> offer = UpdateFeed::verify(feed, signatureReply->readAll(), key);
            if (!offer) {
                finishCheck({.message = offer.error()}, userInitiated);
                return;
            }
            // Stored before finishCheck(), because scheduleNextCheck() reads this date there; with
            // the old date the next check could come after 30 seconds instead of 24 hours. A check
            // that fails leaves the date as it was.
            m_preferences.setDouble(lastCheckDateKey, Date::now().secondsSinceReferenceDate());
            Q_EMIT lastCheckDateChanged();
            const bool newer = UpdateFeed::isNewer(offer->version, m_options.currentVersion);
            finishCheck(
                {.outcome = newer ? CheckResult::Outcome::available : CheckResult::Outcome::upToDate, .offer = *offer},
                userInitiated);
        });
    });
}

void AppUpdater::finishCheck(CheckResult result, bool userInitiated)
{
    if (result.outcome == CheckResult::Outcome::failed)
        qCWarning(lcUpdates).noquote() << "The update check failed:" << result.message;
    // A refusal before any check started leaves the record of the last one.
    if (std::exchange(m_checking, false)) {
        if (result.outcome == CheckResult::Outcome::failed)
            m_lastFailure = result.message;
        else
            m_lastFailure.reset();
    }
    // The busy state is cleared before checkFinished, so receivers find the updater ready, for
    // instance to start a download. The automatic download comes last, so they hear of the check's
    // end before it begins.
    setBusy(false);
    scheduleNextCheck();
    Q_EMIT checkFinished(result, userInitiated);
    if (!userInitiated && result.outcome == CheckResult::Outcome::available && downloadsAutomatically())
        download(result.offer);
}

// Holds the whole file in memory and compares its digest before anything is written, so a mismatch
// leaves no file behind. The outcome arrives through downloadFinished.
void AppUpdater::download(const UpdateOffer& offer)
{
    setBusy(true);
    QNetworkReply* reply = get(offer.fileUrl, int(downloadStallTimeout.count()));
    connect(reply, &QNetworkReply::finished, this, [this, reply, offer] {
        reply->deleteLater();
        // Captures by reference, which holds because it is called within this handler only. It
        // clears the busy state before the signal, so a receiver can act on the updater at once.
        const auto finish = [&](const QString& path, const QString& error) {
            if (!error.isEmpty())
                qCWarning(lcUpdates).noquote() << "Downloading the update failed:" << error;
            setBusy(false);
            Q_EMIT downloadFinished(offer, path, error);
        };
        if (reply->error() != QNetworkReply::NoError) {
            finish({}, describeNetworkError(reply, downloadStallTimeout));
            return;
        }
        const QByteArray bytes = reply->readAll();
        if (QCryptographicHash::hash(bytes, QCryptographicHash::Sha256) != offer.sha256) {
            finish({},
                u"The downloaded update does not have the digest its signed feed names, so Lumivarka did not "
                "keep it."_s);
            return;
        }
        // Keeps the last part of the address's path: "/dl/Lumivarka-0.10" gives "Lumivarka-0.10".
        // An address ending in "/" has no such part, and a leading dot would make a hidden file or
        // "..", so both fall back to the version.
        QString name = QFileInfo(offer.fileUrl.path()).fileName();
        if (name.isEmpty() || name.startsWith(u'.'))
            name = u"Lumivarka-"_s + offer.version;
        if (!QDir().mkpath(m_options.downloadFolder)) {
            finish({}, u"The folder %1 could not be made."_s.arg(m_options.downloadFolder));
            return;
        }
        const QString path = QDir(m_options.downloadFolder).filePath(name);
        QSaveFile file(path);
        // QSaveFile writes to a temporary file and puts it in place on commit(), so a failed or
        // short write leaves an earlier file of that name untouched.
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
            finish({}, u"The update could not be written to %1: %2"_s.arg(path, file.errorString()));
            return;
        }
        finish(path, {});
    });
}

std::expected<void, QString> AppUpdater::installAndRelaunch(const QString& downloadedFile)
{
    const QString target = m_options.programPath;
    // Staged in the program's own folder because a rename cannot cross file systems:
    // "/opt/app/lumivarka" is staged as "/opt/app/.lumivarka-update-lumivarka".
    const QString staged = QFileInfo(target).dir().filePath(u".lumivarka-update-"_s + QFileInfo(target).fileName());
    // QFile::copy() refuses to overwrite, so a file left by an interrupted attempt would block
    // every later one.
    QFile::remove(staged);
    if (!QFile::copy(downloadedFile, staged))
        return std::unexpected(u"Lumivarka can’t write beside its program file %1. Install the update the way "
                               "Lumivarka was installed."_s.arg(target));
    // The download was saved as plain data, so the program's permissions are carried over, with
    // read and execute for the owner added. This precedes the rename so that they are in place
    // when the program's path names the new file.
    QFile::setPermissions(staged, QFile::permissions(target) | QFile::ExeOwner | QFile::ReadOwner);
    // QFile::rename() fails when the target exists, whereas the POSIX rename replaces it in one
    // step. The running process keeps using the old file it has open.
    if (std::rename(QFile::encodeName(staged).constData(), QFile::encodeName(target).constData()) != 0) {
        QFile::remove(staged);
        return std::unexpected(u"Lumivarka can’t replace its program file %1. Install the update the way "
                               "Lumivarka was installed."_s.arg(target));
    }
    qCInfo(lcUpdates).noquote() << u"Installed the update at %1; relaunching."_s.arg(target);
    // Every open paper writes its editors' pending text before the program
    // goes; the application's end then saves them.
    SaveFlushMonitor::postExplicitSave(false, true);
    // Recorded only once the file is replaced, so a failed install relaunches nothing.
    pendingRelaunch() = target;
    // exit() only asks the event loop to end, so this method still returns to its caller.
    if (m_options.endsApplication)
        QCoreApplication::exit(0);
    return {};
}

} // namespace lumivarka
