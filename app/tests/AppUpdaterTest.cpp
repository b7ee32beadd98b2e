/*
 * Runs the updater through checking, downloading and installing against an HTTP server in the same
 * process. A feed and its detached signature are put on the server, the preferences name the feed
 * and the public key, and the updater answers through signals that the tests wait for by spinning
 * the event loop. The fixture holds the temporary folder, preferences, program file and server,
 * and answers have to be on the server before the request that needs them. Keys are generated on
 * each run, so no key file is needed. The settings page and the prompts are checked against the
 * same updater, and the last test compares version numbers without the fixture.
 */
#include "update/AppUpdater.h"
#include "formkit/ToggleRow.h"
#include "model/PaperNotifications.h"
#include "platform/NotificationCenter.h"
#include "platform/PreferencesStore.h"
#include "references/tests/FixtureHttpServer.h"
#include "settings/AboutSettingsView.h"
#include "testing/Waiting.h"
#include "update/UpdatePrompts.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace lumivarka {
namespace {

using Outcome = AppUpdater::CheckResult::Outcome;
using lumivarka::testing::FixtureHttpServer;
using lumivarka::testing::spinUntil;

// A signing key made for the test, with its public half as PEM text.
class SigningKey {
public:
    static SigningKey ed25519() { return SigningKey(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519")); }
    // The key size is read as a variadic argument of type size_t, so the cast is needed: a plain
    // int would be passed with the wrong type.
    static SigningKey rsa() { return SigningKey(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", size_t(2048))); }

    // Writes the key into a memory BIO. The data pointer belongs to the BIO and the text has no
    // terminating zero, so the bytes are copied by length before the BIO is freed.
    QByteArray publicPem() const
    {
        std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
        PEM_write_bio_PUBKEY(bio.get(), m_key.get());
        char* data = nullptr;
        const long size = BIO_get_mem_data(bio.get(), &data);
        return QByteArray(data, qsizetype(size));
    }

    // The Base64 text of the signature of `message`.
    QByteArray sign(const QByteArray& message) const
    {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
        // Ed25519 hashes the message itself and OpenSSL accepts no separate digest for it, so null
        // is passed; RSA signs a SHA-256 digest.
        const EVP_MD* digest = EVP_PKEY_base_id(m_key.get()) == EVP_PKEY_ED25519 ? nullptr : EVP_sha256();
        EVP_DigestSignInit(context.get(), nullptr, digest, nullptr, m_key.get());
        size_t length = 0;
        const auto* bytes = reinterpret_cast<const unsigned char*>(message.constData());
        // With no buffer this call only reports how much room the signature needs: 64 bytes for
        // Ed25519, 256 for a 2048-bit RSA key. The one-shot call is used because Ed25519 cannot be
        // fed a message in pieces.
        EVP_DigestSign(context.get(), nullptr, &length, bytes, size_t(message.size()));
        QByteArray signature(qsizetype(length), '\0');
        EVP_DigestSign(
            context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length, bytes, size_t(message.size()));
        // The second call sets length to the bytes really written, which may be fewer than the
        // room reported before, so the rest is cut off before encoding.
        signature.resize(qsizetype(length));
        return signature.toBase64();
    }

private:
    // Takes ownership of the key.
    explicit SigningKey(EVP_PKEY* key)
        : m_key(key, &EVP_PKEY_free)
    {
    }
    // Shared, so copies of a SigningKey use one OpenSSL key, which is freed with the last of them.
    std::shared_ptr<EVP_PKEY> m_key;
};

// The bytes of the new program. They are the default input of the digest in feedFor, the body of
// the accepted download and the expected content after an install, so these places have to use the
// same constant.
const QByteArray programFile = "#!/bin/sh\necho 'Lumivarka 0.10'\n";

// Builds the feed for one version, with the SHA-256 of fileBytes as hexadecimal text. The same
// arguments give the same bytes, because QJsonObject keeps its keys sorted. The tests rely on that
// when they serve one call's result and sign another's.
QByteArray feedFor(const QString& version, const QUrl& file, const QByteArray& fileBytes = programFile)
{
    return QJsonDocument(
        QJsonObject{{u"version"_s, version}, {u"build"_s, u"57"_s}, {u"url"_s, file.toString()},
            {u"sha256"_s, QString::fromLatin1(QCryptographicHash::hash(fileBytes, QCryptographicHash::Sha256).toHex())},
            {u"notes"_s, u"Faster exports."_s}})
        .toJson(QJsonDocument::Compact);
}

// GoogleTest makes a new fixture object for each test, so preferences, files and recorded requests
// do not carry over from one test to the next. Within a test they are shared by all its updaters.
class AppUpdaterTest : public ::testing::Test {
protected:
    // Puts an old program on disk for the install test to replace. The folder is made first
    // because QFile does not create missing folders, and the file is closed when it goes out of
    // scope.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        preferences = std::make_unique<PreferencesStore>(dir.filePath(u"prefs.ini"_s));
        program = dir.filePath(u"bin/lumivarka"_s);
        QDir().mkpath(dir.filePath(u"bin"_s));
        QFile file(program);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("old program");
    }

    // The updater on the fixture server's feed, verified with `key`.
    std::unique_ptr<AppUpdater> makeUpdater(const QByteArray& publicKey)
    {
        preferences->setString(AppUpdater::feedKey, server.url(u"/feed.json"_s).toString());
        preferences->setString(AppUpdater::publicKeyKey, QString::fromLatin1(publicKey));
        return makeUnconfiguredUpdater();
    }

    // The running version is 0.9, which the feeds of the tests are compared with. With
    // endsApplication off, a test can go on in the same process after installAndRelaunch returns.
    std::unique_ptr<AppUpdater> makeUnconfiguredUpdater()
    {
        return std::make_unique<AppUpdater>(AppUpdater::Options{.preferences = preferences.get(),
            .currentVersion = u"0.9"_s,
            .programPath = program,
            .downloadFolder = dir.filePath(u"downloads"_s),
            .endsApplication = false});
    }

    // The signature is served at the feed's own path with ".sig" added. Body and signature are
    // separate arguments so that a test can pair a feed with a signature of other bytes.
    void serveFeed(const QByteArray& feed, const QByteArray& signature)
    {
        server.answer("/feed.json", {.body = feed});
        server.answer("/feed.json.sig", {.body = signature, .contentType = "text/plain"});
    }

    // Turns the signal into a return value. The connection is made before the check starts, so an
    // answer given during the call itself is caught too. If the wait runs out, the test fails and
    // the result carries the message "no answer".
    static AppUpdater::CheckResult checkNow(AppUpdater& updater)
    {
        std::optional<AppUpdater::CheckResult> result;
        QObject::connect(
            &updater, &AppUpdater::checkFinished, [&](const AppUpdater::CheckResult& finished, bool userInitiated) {
                EXPECT_TRUE(userInitiated);
                result = finished;
            });
        updater.checkForUpdates();
        EXPECT_TRUE(spinUntil([&] { return result.has_value(); }));
        return result.value_or(AppUpdater::CheckResult{.message = u"no answer"_s});
    }

    // Declared first and so destroyed last: the preferences and the server are gone before the
    // folder is removed.
    QTemporaryDir dir;
    std::unique_ptr<PreferencesStore> preferences;
    QString program;
    FixtureHttpServer server;
};

TEST_F(AppUpdaterTest, OffersOnlyWhatItsKeySigned)
{
    const SigningKey ed25519 = SigningKey::ed25519();
    const SigningKey rsa = SigningKey::rsa();
    const SigningKey stranger = SigningKey::ed25519();
    const QUrl file = server.url(u"/Lumivarka-0.10"_s);
    const QByteArray feed = feedFor(u"0.10"_s, file);
    QByteArray tampered = feed;
    // Changes both places where the version stands, the version field and the file name in the
    // URL. The text stays valid JSON, so only the signature can tell that it was altered.
    tampered.replace("0.10", "0.99");
    const QString mismatch = u"signature does not match its key"_s;
    // One row for each pairing of configured key, served body and signature. The keys are held by
    // reference and must outlive the table. The RSA row adds a line break to show that white space
    // after the Base64 text is accepted.
    const struct {
        const char* name;
        const SigningKey& configured;
        QByteArray served;
        QByteArray signature;
        Outcome outcome;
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
        // The rows share one preferences store. Without this, the date left by a row that verified
        // would still be there in a later row that has to fail, and the date check below would go
        // wrong.
        preferences->remove(AppUpdater::lastCheckDateKey);
        serveFeed(c.served, c.signature);
        const std::unique_ptr<AppUpdater> updater = makeUpdater(c.configured.publicPem());
        ASSERT_TRUE(updater->canCheckForUpdates());
        const AppUpdater::CheckResult result = checkNow(*updater);
        EXPECT_EQ(result.outcome, c.outcome) << result.message.toStdString();
        // Rows without an expected message hold an empty string, which every string contains, so
        // this line checks only the rows that fail.
        EXPECT_TRUE(result.message.contains(c.message)) << result.message.toStdString();
        // Only an answer that verified counts as a check.
        EXPECT_EQ(updater->lastCheckDate().has_value(), c.outcome != Outcome::failed);
        // The updater is free for another check once the answer is in, whatever the outcome was.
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

// Both rows fail before any signature can be compared, one for want of the signature and one for
// want of a usable key. The message has to name the step that failed, and no check date may be
// stored.
TEST_F(AppUpdaterTest, RefusesWhatCannotBeVerified)
{
    const SigningKey key = SigningKey::ed25519();
    const QByteArray feed = feedFor(u"0.10"_s, server.url(u"/Lumivarka-0.10"_s));
    const struct {
        const char* name;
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
        // Replaces the answer of the row before. Both branches spell out the Answer type because a
        // conditional expression cannot deduce it from bare braces.
        server.answer("/feed.json.sig",
            c.servesSignature ? FixtureHttpServer::Answer{.body = key.sign(feed)}
                              : FixtureHttpServer::Answer{.status = 404, .body = "missing"});
        const std::unique_ptr<AppUpdater> updater = makeUpdater(c.configuredKey);
        const AppUpdater::CheckResult result = checkNow(*updater);
        EXPECT_EQ(result.outcome, Outcome::failed);
        EXPECT_TRUE(result.message.contains(c.message)) << result.message.toStdString();
        EXPECT_FALSE(updater->lastCheckDate().has_value());
    }
}

// A check asked for without a feed still ends with checkFinished, so whoever waits gets an answer.
// It carries the same text as unavailableReason, and the empty request list shows that nothing
// went over the network.
TEST_F(AppUpdaterTest, WithoutAFeedNothingIsAsked)
{
    const std::unique_ptr<AppUpdater> updater = makeUnconfiguredUpdater();
    EXPECT_FALSE(updater->isConfigured());
    EXPECT_FALSE(updater->canCheckForUpdates());
    EXPECT_EQ(updater->unavailableReason(), u"No update feed is configured."_s);
    const AppUpdater::CheckResult result = checkNow(*updater);
    EXPECT_EQ(result.outcome, Outcome::failed);
    EXPECT_EQ(result.message, u"No update feed is configured."_s);
    // A feed without its key is no configuration either.
    preferences->setString(AppUpdater::feedKey, server.url(u"/feed.json"_s).toString());
    EXPECT_FALSE(updater->canCheckForUpdates());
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

    // Runs one download and returns its path and error, one of which is expected to be empty. The
    // connection ends after its first signal, since the lambda writes into a local variable of
    // this call and the second download must not reach the first one's.
    const auto download = [&] {
        std::optional<std::pair<QString, QString>> finished;
        QObject::connect(
            updater.get(), &AppUpdater::downloadFinished, updater.get(),
            [&](const UpdateOffer&, const QString& path, const QString& error) { finished.emplace(path, error); },
            Qt::SingleShotConnection);
        updater->download(result.offer);
        // Has to be read before the event loop runs, because the download ends there and checks
        // become possible again.
        EXPECT_FALSE(updater->canCheckForUpdates());
        EXPECT_TRUE(spinUntil([&] { return finished.has_value(); }));
        return finished.value_or(std::pair<QString, QString>{});
    };

    // The feed and its signature are untouched, but the served bytes are longer than those whose
    // digest the feed holds. The file is refused and nothing stays in the download folder.
    server.answer("/Lumivarka-0.10", {.body = programFile + "tampered", .contentType = "application/octet-stream"});
    const auto [refusedPath, refusal] = download();
    EXPECT_TRUE(refusedPath.isEmpty());
    EXPECT_TRUE(refusal.contains(u"does not have the digest"_s)) << refusal.toStdString();
    EXPECT_FALSE(QFile::exists(dir.filePath(u"downloads/Lumivarka-0.10"_s)));

    // The same offer is used again with the right bytes: a refused download does not spoil the
    // offer or block the next attempt.
    server.answer("/Lumivarka-0.10", {.body = programFile, .contentType = "application/octet-stream"});
    const auto [path, error] = download();
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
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
    // Closing writes the buffered bytes to disk before the updater reads the file.
    file.close();

    QList<QVariantMap> flushes;
    const auto observation = NotificationCenter::defaultCenter().addObserver(
        notifications::paperExplicitSaveSignal, [&](const Notification& posted) {
            // The program is already in place when the papers are told.
            QFile installed(program);
            // These checks run inside the notification, so they fix the order: first the program
            // file is replaced, then the papers are told.
            EXPECT_TRUE(installed.open(QIODevice::ReadOnly));
            EXPECT_EQ(installed.readAll(), programFile);
            flushes.append(posted.userInfo);
        });
    ASSERT_TRUE(updater->installAndRelaunch(downloaded).has_value());
    ASSERT_EQ(flushes.size(), 1);
    EXPECT_EQ(flushes[0].value(notifications::keys::isClosing), QVariant(true));
    EXPECT_EQ(flushes[0].value(notifications::keys::isSpeculative), QVariant(false));
    // The downloaded file was written by QFile without execute permission, so the install has to
    // add it.
    EXPECT_TRUE(QFileInfo(program).isExecutable());
    // Hidden files are counted as well, so a temporary or backup file left beside the program
    // would make this fail.
    EXPECT_TRUE(QDir(dir.filePath(u"bin"_s)).entryList(QDir::Hidden | QDir::Files).size() == 1);

    // A program file that cannot be replaced stays as it was, and no paper is
    // told to get ready for a relaunch that will not come.
    const std::unique_ptr<AppUpdater> stuck = std::make_unique<AppUpdater>(AppUpdater::Options{
        .preferences = preferences.get(), .programPath = dir.filePath(u"gone/lumivarka"_s), .endsApplication = false});
    // The folder "gone" is never created, so there is no place to put the new program. The error
    // names the path, and the flush count stays at the 1 left by the first install.
    const auto refused = stuck->installAndRelaunch(downloaded);
    ASSERT_FALSE(refused.has_value());
    EXPECT_TRUE(refused.error().contains(dir.filePath(u"gone/lumivarka"_s))) << refused.error().toStdString();
    EXPECT_EQ(flushes.size(), 1);
}

// Uses two updaters on one preferences store: the first has no feed and shows the defaults and the
// switches, the second has a feed and runs a check from the button.
TEST_F(AppUpdaterTest, AboutPaneShowsAndChangesTheUpdaterSettings)
{
    const std::unique_ptr<AppUpdater> updater = makeUnconfiguredUpdater();
    AboutSettingsView about(AppBundleInfo{u"0.9"_s, u"42"_s, std::nullopt}, nullptr, updater.get());
    EXPECT_TRUE(about.checksRow()->isOn());
    EXPECT_FALSE(about.downloadsRow()->isOn());
    EXPECT_FALSE(about.downloadsRow()->isLocked());
    EXPECT_EQ(about.lastCheckLabel()->text(), u"Not checked yet"_s);
    EXPECT_FALSE(about.checkNowButton()->isEnabled());
    EXPECT_EQ(about.checkNowButton()->toolTip(), u"No update feed is configured."_s);

    // Clicks the real switches, so the path from the row to the updater's setting is covered as
    // well as the display.
    about.downloadsRow()->toggle()->click();
    EXPECT_TRUE(updater->downloadsAutomatically());
    // Turning checks off locks the download row and keeps its value.
    about.checksRow()->toggle()->click();
    EXPECT_FALSE(updater->checksAutomatically());
    EXPECT_TRUE(about.downloadsRow()->isLocked());
    EXPECT_FALSE(about.downloadsRow()->toggle()->isEnabled());
    // Locked does not mean off: row and updater both keep the value chosen before, which is why
    // turning checks on again brings it back without another click.
    EXPECT_TRUE(about.downloadsRow()->isOn());
    EXPECT_TRUE(updater->downloadsAutomatically());
    about.checksRow()->toggle()->click();
    EXPECT_FALSE(about.downloadsRow()->isLocked());
    EXPECT_TRUE(about.downloadsRow()->isOn());

    // Configured, a verified check enables "Check Now" and dates it.
    const SigningKey key = SigningKey::ed25519();
    // The feed offers 0.9, the version already running. The check therefore verifies and is dated
    // without ending in an offer.
    const QByteArray feed = feedFor(u"0.9"_s, server.url(u"/Lumivarka-0.9"_s));
    serveFeed(feed, key.sign(feed));
    const std::unique_ptr<AppUpdater> configured = makeUpdater(key.publicPem());
    AboutSettingsView withFeed(AppBundleInfo{u"0.9"_s, u"42"_s, std::nullopt}, nullptr, configured.get());
    ASSERT_TRUE(withFeed.checkNowButton()->isEnabled());
    withFeed.checkNowButton()->click();
    // Read before the event loop runs again, while the answer is still outstanding; the button is
    // enabled again when the check is over.
    EXPECT_FALSE(withFeed.checkNowButton()->isEnabled());
    EXPECT_TRUE(spinUntil([&] { return withFeed.lastCheckLabel()->text().startsWith(u"Last checked "_s); }));
    EXPECT_TRUE(withFeed.checkNowButton()->isEnabled());
}

// A server that takes the connection and never answers: the check gives up
// after its time-out, names the server, and About says so; while it waits
// About says it is checking and the writer sees a progress dialog.
TEST_F(AppUpdaterTest, AServerThatNeverAnswersIsNamedWhenTheCheckGivesUp)
{
    // Listens on a port the system picks, which is then put into the feed address.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    QObject::connect(&silent, &QTcpServer::newConnection, &silent, [&silent] {
        // Held open, unread and unanswered, until the server goes.
        while (QTcpSocket* socket = silent.nextPendingConnection())
            socket->setParent(&silent);
    });
    const QString feed = u"http://127.0.0.1:%1/feed.json"_s.arg(silent.serverPort());
    preferences->setString(AppUpdater::feedKey, feed);
    // Only the public half is kept. No feed ever arrives to be verified, but without a key the
    // updater would count as not configured and would not ask at all.
    preferences->setString(AppUpdater::publicKeyKey, QString::fromLatin1(SigningKey::ed25519().publicPem()));
    // Built here and not by makeUpdater, which would point at the fixture server and set no
    // time-out. 400 milliseconds keep the test short and appear in the message as 0.4 seconds.
    AppUpdater updater(AppUpdater::Options{.preferences = preferences.get(),
        .currentVersion = u"0.9"_s,
        .programPath = program,
        .downloadFolder = dir.filePath(u"downloads"_s),
        .endsApplication = false,
        .checkTimeout = std::chrono::milliseconds(400)});
    // The page and the prompts are made before the check so that they see it start. Declared after
    // the updater, they are also destroyed before it.
    AboutSettingsView about(AppBundleInfo{u"0.9"_s, u"42"_s, std::nullopt}, nullptr, &updater);
    UpdatePrompts prompts(updater);
    EXPECT_EQ(about.lastCheckLabel()->text(), u"Not checked yet"_s);

    std::optional<AppUpdater::CheckResult> result;
    QObject::connect(&updater, &AppUpdater::checkFinished,
        [&](const AppUpdater::CheckResult& finished, bool) { result = finished; });
    updater.checkForUpdates();
    // The call returns before the outcome is known. The checks up to the next wait describe this
    // state and must not spin the event loop.
    ASSERT_FALSE(result.has_value()) << "the server has not answered yet";
    EXPECT_EQ(about.lastCheckLabel()->text(), u"Checking for updates…"_s);
    EXPECT_FALSE(about.checkNowButton()->isEnabled());
    // Finds the dialog by its object name among the top-level windows. It has to be visible, so a
    // dialog that is hidden but not yet deleted does not count.
    const auto progress = [] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == u"updateCheckProgress"_s && widget->isVisible())
                return true;
        }
        return false;
    };
    EXPECT_TRUE(progress()) << "the writer sees the check wait";

    ASSERT_TRUE(spinUntil([&] { return result.has_value(); }));
    EXPECT_EQ(result->outcome, Outcome::failed);
    const QString expected = u"The update server 127.0.0.1 didn’t answer within 0.4 seconds."_s;
    EXPECT_EQ(result->message, expected);
    // One text is expected in the result, in lastFailure, in the label's tooltip and in the
    // prompt, so the places that report the failure cannot drift apart.
    EXPECT_EQ(updater.lastFailure(), expected);
    EXPECT_EQ(about.lastCheckLabel()->toolTip(), expected);
    // The label may be cut short; its tooltip holds the whole reason.
    EXPECT_TRUE(about.lastCheckLabel()->text().startsWith(u"Couldn’t check: "_s))
        << about.lastCheckLabel()->text().toStdString();
    EXPECT_TRUE(about.checkNowButton()->isEnabled());
    EXPECT_FALSE(progress());
    ASSERT_NE(prompts.currentPrompt(), nullptr) << "the check the writer asked for says why it failed";
    EXPECT_EQ(prompts.currentPrompt()->text(), expected);
    // Closes the message so that its window does not stay open after the test.
    prompts.currentPrompt()->close();
}

// Parts are compared as numbers, not as text: 0.10 is newer than 0.9 because 10 is greater than 9,
// though as text it would sort first. A missing part counts as zero, so 1.0 and 1.0.0 are equal
// and neither is newer.
TEST(UpdateFeedTest, VersionsCompareByTheirParts)
{
    EXPECT_TRUE(UpdateFeed::isNewer(u"0.10"_s, u"0.9"_s));
    EXPECT_TRUE(UpdateFeed::isNewer(u"1.0.1"_s, u"1.0"_s));
    EXPECT_FALSE(UpdateFeed::isNewer(u"1.0"_s, u"1.0.0"_s));
    EXPECT_FALSE(UpdateFeed::isNewer(u"0.9"_s, u"0.10"_s));
}

} // namespace
} // namespace lumivarka
