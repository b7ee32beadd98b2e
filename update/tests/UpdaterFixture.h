/*
 * Plays both sides of an update: the publisher who signs a feed and the installed program that
 * reads it. feedFor() makes the JSON, SigningKey::sign() signs those bytes, and serveFeed() puts
 * both on the server, where an updater from makeUpdater() looks for them. checkNow() then runs one
 * check to its end. A signature holds only for the exact bytes served, so a test signs the same
 * array it serves.
 */
#pragma once

// The updater's tests' common ground: a signing key made for the test, a feed
// for a version, and an updater over a local feed server in a temporary
// folder with its own preferences. The About pane's tests (settings/tests/)
// drive the same updater.

#include "platform/PreferencesStore.h"
#include "references/tests/FixtureHttpServer.h"
#include "testing/Waiting.h"
#include "update/AppUpdater.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <memory>

namespace lumivarka::updatetest {

using namespace Qt::StringLiterals;
using lumivarka::testing::FixtureHttpServer;
using lumivarka::testing::spinUntil;

// A signing key made for the test, with its public half as PEM text.
class SigningKey {
public:
    // Each call makes a new key, so two calls give two keys that do not verify each other's
    // signatures.
    static SigningKey ed25519() { return SigningKey(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519")); }
    // The bit count is a variadic argument that OpenSSL reads as size_t, so a plain int would not
    // do.
    static SigningKey rsa() { return SigningKey(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", size_t(2048))); }

    QByteArray publicPem() const
    {
        std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
        PEM_write_bio_PUBKEY(bio.get(), m_key.get());
        char* data = nullptr;
        // The pointer leads into the BIO's own buffer, so the bytes are copied into the result
        // before the BIO is freed.
        const long size = BIO_get_mem_data(bio.get(), &data);
        return QByteArray(data, qsizetype(size));
    }

    // The Base64 text of the signature of `message`.
    QByteArray sign(const QByteArray& message) const
    {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
        // Ed25519 hashes internally and OpenSSL accepts no digest for it; RSA signs a SHA-256
        // digest.
        const EVP_MD* digest = EVP_PKEY_base_id(m_key.get()) == EVP_PKEY_ED25519 ? nullptr : EVP_sha256();
        EVP_DigestSignInit(context.get(), nullptr, digest, nullptr, m_key.get());
        size_t length = 0;
        const auto* bytes = reinterpret_cast<const unsigned char*>(message.constData());
        // With no buffer given, this call only reports the space needed: 64 bytes for Ed25519, 256
        // for a 2048-bit RSA key.
        EVP_DigestSign(context.get(), nullptr, &length, bytes, size_t(message.size()));
        QByteArray signature(qsizetype(length), '\0');
        EVP_DigestSign(
            context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length, bytes, size_t(message.size()));
        // The second call sets length to what it wrote, which may be less than the space first
        // reported.
        signature.resize(qsizetype(length));
        return signature.toBase64();
    }

private:
    // Takes ownership of the key.
    explicit SigningKey(EVP_PKEY* key)
        : m_key(key, &EVP_PKEY_free)
    {
    }
    // Shared, so that a SigningKey can be copied; the last copy frees the key.
    std::shared_ptr<EVP_PKEY> m_key;
};

inline const QByteArray programFile = "#!/bin/sh\necho 'Lumivarka 0.10'\n";

// The digest is taken from fileBytes and not from what the server holds at `file`, so a test can
// serve other bytes there and have them refused.
inline QByteArray feedFor(const QString& version, const QUrl& file, const QByteArray& fileBytes = programFile)
{
    return QJsonDocument(
        QJsonObject{{u"version"_s, version}, {u"build"_s, u"57"_s}, {u"url"_s, file.toString()},
            {u"sha256"_s, QString::fromLatin1(QCryptographicHash::hash(fileBytes, QCryptographicHash::Sha256).toHex())},
            {u"notes"_s, u"Faster exports."_s}})
        .toJson(QJsonDocument::Compact);
}

class UpdaterFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        preferences = std::make_unique<PreferencesStore>(dir.filePath(u"prefs.ini"_s));
        program = dir.filePath(u"bin/lumivarka"_s);
        // Opening a file for writing does not make its folder.
        QDir().mkpath(dir.filePath(u"bin"_s));
        QFile file(program);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The file is closed when SetUp returns, so the old content is on disk before a test
        // starts.
        file.write("old program");
    }

    // The updater on the fixture server's feed, verified with `key`.
    std::unique_ptr<AppUpdater> makeUpdater(const QByteArray& publicKey)
    {
        // Both settings are stored before the updater is made.
        preferences->setString(AppUpdater::feedKey, server.url(u"/feed.json"_s).toString());
        preferences->setString(AppUpdater::publicKeyKey, QString::fromLatin1(publicKey));
        return makeUnconfiguredUpdater();
    }

    std::unique_ptr<AppUpdater> makeUnconfiguredUpdater()
    {
        // The updater gets a bare pointer to the preferences, so a test must let it go before the
        // fixture is torn down.
        return std::make_unique<AppUpdater>(AppUpdater::Options{.preferences = preferences.get(),
            .currentVersion = u"0.9"_s,
            .programPath = program,
            .downloadFolder = dir.filePath(u"downloads"_s),
            .endsApplication = false});
    }

    void serveFeed(const QByteArray& feed, const QByteArray& signature)
    {
        server.answer("/feed.json", {.body = feed});
        server.answer("/feed.json.sig", {.body = signature, .contentType = "text/plain"});
    }

    static AppUpdater::CheckResult checkNow(AppUpdater& updater)
    {
        std::optional<AppUpdater::CheckResult> result;
        // Connected before the check starts, so that an answer given at once, as for a missing
        // feed, is caught too.
        QObject::connect(
            &updater, &AppUpdater::checkFinished, [&](const AppUpdater::CheckResult& finished, bool userInitiated) {
                EXPECT_TRUE(userInitiated);
                result = finished;
            });
        updater.checkForUpdates();
        EXPECT_TRUE(spinUntil([&] { return result.has_value(); }));
        // If the wait runs out, the caller gets a result that says so instead of reading an empty
        // optional.
        return result.value_or(AppUpdater::CheckResult{.message = u"no answer"_s});
    }

    // Declared first and so destroyed last: the preferences and the server go before their folder
    // is removed.
    QTemporaryDir dir;
    std::unique_ptr<PreferencesStore> preferences;
    QString program;
    FixtureHttpServer server;
};

} // namespace lumivarka::updatetest
