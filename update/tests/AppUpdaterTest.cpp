/*
 * Drives an AppUpdater through its three stages against a local server: check a signed feed,
 * download the offered file, install it over the running program. The offer a check returns is
 * what the download takes, and the download's digest comes from that offer, so trust passes from
 * the configured key to the feed to the file. Installing needs only a path and is tested without a
 * feed. The last test covers the version comparison that decides whether a feed is an offer at
 * all.
 */
#include "update/AppUpdater.h"
#include "model/PaperNotifications.h"
#include "platform/NotificationCenter.h"
#include "platform/PreferencesStore.h"
#include "testing/Waiting.h"
#include "update/tests/UpdaterFixture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>

using namespace Qt::StringLiterals;

namespace lumivarka {
namespace {

using Outcome = AppUpdater::CheckResult::Outcome;
using lumivarka::testing::FixtureHttpServer;
using lumivarka::testing::spinUntil;
using updatetest::feedFor;
using updatetest::programFile;
using updatetest::SigningKey;
using updatetest::UpdaterFixture;

// Gives the suite its name; each test gets a fresh server, folder and preferences from the
// fixture.
class AppUpdaterTest : public UpdaterFixture { };

TEST_F(AppUpdaterTest, OffersOnlyWhatItsKeySigned)
{
    const SigningKey ed25519 = SigningKey::ed25519();
    const SigningKey rsa = SigningKey::rsa();
    // Of the same kind as the configured key, so its signature has the right form and length and
    // can fail only in the verification itself.
    const SigningKey stranger = SigningKey::ed25519();
    const QUrl file = server.url(u"/Lumivarka-0.10"_s);
    const QByteArray feed = feedFor(u"0.10"_s, file);
    // Both the version and the file name in the URL change from 0.10 to 0.99. The JSON stays well
    // formed, so only the signature can give the change away.
    QByteArray tampered = feed;
    tampered.replace("0.10", "0.99");
    const QString mismatch = u"signature does not match its key"_s;
    // The running version is 0.9, so a correctly signed 0.9 or 0.8.5 is up to date, not an offer
    // and not a failure. The RSA row ends its signature with a line feed, as a text file would,
    // and must still verify.
    const struct {
        const char* name;
        // A reference to one of the keys above, which outlive the table.
        const SigningKey& configured;
        QByteArray served;
        QByteArray signature;
        Outcome outcome;
        // A fragment of the expected failure text, so the wording around it may change.
        QString message;
    } cases[] = {
        {"Ed25519 signature", ed25519, feed, ed25519.sign(feed), Outcome::available, {}},
        {"RSA signature", rsa, feed, rsa.sign(feed) + "\n", Outcome::available, {}},
        {"signed by another key", ed25519, feed, stranger.sign(feed), Outcome::failed, mismatch},
        {"body changed after signing", ed25519, tampered, ed25519.sign(feed), Outcome::failed, mismatch},
        {"signature of other bytes", ed25519, feed, ed25519.sign("something else"), Outcome::failed, mismatch},
        {"signature not Base64", ed25519, feed, "not a signature!", Outcome::failed, u"not readable"_s},
        {"RSA key, Ed25519 signature", rsa, feed, ed25519.sign(feed), Outcome::failed, mismatch},
        {"same version", ed25519, feedFor(u"0.9"_s, file), ed25519.sign(feedFor(u"0.9"_s, file)), Outcome::upToDate,
            {}},
        {"older version", ed25519, feedFor(u"0.8.5"_s, file), ed25519.sign(feedFor(u"0.8.5"_s, file)),
            Outcome::upToDate, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one preferences store. Without this, the date stored by a successful row
        // would still be there when a failing row expects none.
        preferences->remove(AppUpdater::lastCheckDateKey);
        serveFeed(c.served, c.signature);
        const std::unique_ptr<AppUpdater> updater = makeUpdater(c.configured.publicPem());
        ASSERT_TRUE(updater->canCheckForUpdates());
        const AppUpdater::CheckResult result = checkNow(*updater);
        EXPECT_EQ(result.outcome, c.outcome) << result.message.toStdString();
        EXPECT_TRUE(result.message.contains(c.message)) << result.message.toStdString();
        // Only an answer that verified counts as a check.
        EXPECT_EQ(updater->lastCheckDate().has_value(), c.outcome != Outcome::failed);
        // A failed check must also leave the updater ready for the next one.
        EXPECT_TRUE(updater->canCheckForUpdates());
        if (c.outcome == Outcome::available) {
            EXPECT_EQ(result.offer.version, u"0.10"_s);
            EXPECT_EQ(result.offer.build, u"57"_s);
            EXPECT_EQ(result.offer.fileUrl, file);
            EXPECT_EQ(result.offer.notes, u"Faster exports."_s);
        }
    }
    // Every request went to the fixture server, with nothing but the version.
    for (const FixtureHttpServer::Request& request : server.requests())
        EXPECT_EQ(request.headers.value("user-agent"), "Lumivarka/0.9");
}

// Covers failures that come before any signature can be compared: no signature to fetch, or a key
// that cannot be read.
TEST_F(AppUpdaterTest, RefusesWhatCannotBeVerified)
{
    const SigningKey key = SigningKey::ed25519();
    const QByteArray feed = feedFor(u"0.10"_s, server.url(u"/Lumivarka-0.10"_s));
    const struct {
        const char* name;
        // Raw bytes instead of a SigningKey, since one row configures text that is no key.
        QByteArray configuredKey;
        bool servesSignature;
        QString message;
    } cases[] = {
        {"no signature beside the feed", key.publicPem(), false, u"signature could not be fetched"_s},
        {"key is not PEM", "AAAA", true, u"not a PEM public key"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.answer("/feed.json", {.body = feed});
        // The 404 has a body too, so the updater has to go by the status and not by whether bytes
        // arrived.
        server.answer("/feed.json.sig",
            c.servesSignature ? FixtureHttpServer::Answer{.body = key.sign(feed)}
                              : FixtureHttpServer::Answer{.status = 404, .body = "missing"});
        const std::unique_ptr<AppUpdater> updater = makeUpdater(c.configuredKey);
        const AppUpdater::CheckResult result = checkNow(*updater);
        EXPECT_EQ(result.outcome, Outcome::failed);
        EXPECT_TRUE(result.message.contains(c.message)) << result.message.toStdString();
        // No reset between rows is needed here, as neither row may store a date.
        EXPECT_FALSE(updater->lastCheckDate().has_value());
    }
}

TEST_F(AppUpdaterTest, WithoutAFeedNothingIsAsked)
{
    const std::unique_ptr<AppUpdater> updater = makeUnconfiguredUpdater();
    EXPECT_FALSE(updater->isConfigured());
    EXPECT_FALSE(updater->canCheckForUpdates());
    EXPECT_EQ(updater->unavailableReason(), u"No update feed is configured."_s);
    // Asking anyway still ends in checkFinished, with the reason as its message, so a caller
    // waiting for the signal is answered.
    const AppUpdater::CheckResult result = checkNow(*updater);
    EXPECT_EQ(result.outcome, Outcome::failed);
    EXPECT_EQ(result.message, u"No update feed is configured."_s);
    // A feed without its key is no configuration either.
    preferences->setString(AppUpdater::feedKey, server.url(u"/feed.json"_s).toString());
    EXPECT_FALSE(updater->canCheckForUpdates());
    // Covers both the refused check and the feed without a key: neither reached the server.
    EXPECT_TRUE(server.requests().isEmpty());
    // Defaults: scheduled checks on, downloads off.
    EXPECT_TRUE(updater->checksAutomatically());
    EXPECT_FALSE(updater->downloadsAutomatically());
}

TEST_F(AppUpdaterTest, DownloadKeepsOnlyTheSignedFile)
{
    const SigningKey key = SigningKey::ed25519();
    const std::unique_ptr<AppUpdater> updater = makeUpdater(key.publicPem());
    const QUrl file = server.url(u"/Lumivarka-0.10"_s);
    const QByteArray feed = feedFor(u"0.10"_s, file);
    serveFeed(feed, key.sign(feed));
    const AppUpdater::CheckResult result = checkNow(*updater);
    ASSERT_EQ(result.outcome, Outcome::available) << result.message.toStdString();

    // Starts one download of the offer and waits for its end. The connection is made first, so no
    // answer is missed, and it fires once, so the second download does not write into the first
    // call's finished variable, which is gone by then.
    const auto download = [&] {
        std::optional<std::pair<QString, QString>> finished;
        QObject::connect(
            updater.get(), &AppUpdater::downloadFinished, updater.get(),
            [&](const UpdateOffer&, const QString& path, const QString& error) { finished.emplace(path, error); },
            Qt::SingleShotConnection);
        updater->download(result.offer);
        // A check and a download exclude each other: none can start while the file is on its way.
        EXPECT_FALSE(updater->canCheckForUpdates());
        EXPECT_TRUE(spinUntil([&] { return finished.has_value(); }));
        return finished.value_or(std::pair<QString, QString>{});
    };

    // The feed was signed over the digest of programFile alone. The extra bytes change the digest,
    // so the file is refused although the feed verified.
    server.answer("/Lumivarka-0.10", {.body = programFile + "tampered", .contentType = "application/octet-stream"});
    const auto [refusedPath, refusal] = download();
    EXPECT_TRUE(refusedPath.isEmpty());
    EXPECT_TRUE(refusal.contains(u"does not have the digest"_s)) << refusal.toStdString();
    // A refused file must not be left under the name a good download would have.
    EXPECT_FALSE(QFile::exists(dir.filePath(u"downloads/Lumivarka-0.10"_s)));

    // The same path now serves the right bytes, and the same offer is used again: a refusal does
    // not spoil it.
    server.answer("/Lumivarka-0.10", {.body = programFile, .contentType = "application/octet-stream"});
    const auto [path, error] = download();
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    // The name is the last part of the offer's URL. The fixture never makes the downloads folder,
    // so the updater has to.
    EXPECT_EQ(path, dir.filePath(u"downloads/Lumivarka-0.10"_s));
    QFile downloaded(path);
    ASSERT_TRUE(downloaded.open(QIODevice::ReadOnly));
    EXPECT_EQ(downloaded.readAll(), programFile);
    EXPECT_TRUE(updater->canCheckForUpdates());
}

TEST_F(AppUpdaterTest, InstallFlushesEveryPaperBeforeTheRelaunch)
{
    const std::unique_ptr<AppUpdater> updater = makeUnconfiguredUpdater();
    const QString downloaded = dir.filePath(u"Lumivarka-0.10"_s);
    QFile file(downloaded);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(programFile);
    // Closed so that the bytes are on disk before the updater reads the file by its path.
    file.close();

    QList<QVariantMap> flushes;
    // The count is checked right after the install returns, so the signal has to be delivered
    // within that call.
    const auto observation = NotificationCenter::defaultCenter().addObserver(
        notifications::paperExplicitSaveSignal, [&](const Notification& posted) {
            // The program is already in place when the papers are told.
            QFile installed(program);
            EXPECT_TRUE(installed.open(QIODevice::ReadOnly));
            EXPECT_EQ(installed.readAll(), programFile);
            flushes.append(posted.userInfo);
        });
    ASSERT_TRUE(updater->installAndRelaunch(downloaded).has_value());
    ASSERT_EQ(flushes.size(), 1);
    EXPECT_EQ(flushes[0].value(notifications::keys::isClosing), QVariant(true));
    EXPECT_EQ(flushes[0].value(notifications::keys::isSpeculative), QVariant(false));
    // The downloaded file was written without execute permission, so the install has to grant it.
    EXPECT_TRUE(QFileInfo(program).isExecutable());
    // Hidden files are listed too, so a temporary or backup copy left beside the program would
    // make the count two.
    EXPECT_TRUE(QDir(dir.filePath(u"bin"_s)).entryList(QDir::Hidden | QDir::Files).size() == 1);

    // A program file that cannot be replaced stays as it was, and no paper is
    // told to get ready for a relaunch that will not come.
    const std::unique_ptr<AppUpdater> stuck = std::make_unique<AppUpdater>(AppUpdater::Options{
        .preferences = preferences.get(), .programPath = dir.filePath(u"gone/lumivarka"_s), .endsApplication = false});
    // The folder "gone" is never made, so nothing can be put in place there.
    const auto refused = stuck->installAndRelaunch(downloaded);
    ASSERT_FALSE(refused.has_value());
    // The error names the program that could not be replaced, so the user can tell where it
    // failed.
    EXPECT_TRUE(refused.error().contains(dir.filePath(u"gone/lumivarka"_s))) << refused.error().toStdString();
    // Still the one flush from the successful install above.
    EXPECT_EQ(flushes.size(), 1);
}

// Parts compare as numbers: 10 is above 9, although as text "0.10" sorts before "0.9". A missing
// part counts as zero, so "1.0" is not newer than "1.0.0", while "1.0.1" is newer than "1.0".
TEST(UpdateFeedTest, VersionsCompareByTheirParts)
{
    EXPECT_TRUE(UpdateFeed::isNewer(u"0.10"_s, u"0.9"_s));
    EXPECT_TRUE(UpdateFeed::isNewer(u"1.0.1"_s, u"1.0"_s));
    EXPECT_FALSE(UpdateFeed::isNewer(u"1.0"_s, u"1.0.0"_s));
    EXPECT_FALSE(UpdateFeed::isNewer(u"0.9"_s, u"0.10"_s));
}

} // namespace
} // namespace lumivarka
