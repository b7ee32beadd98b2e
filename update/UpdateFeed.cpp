/*
 * Checks a feed's signature over its raw bytes, then reads the offer from its JSON, and compares
 * dotted versions. verify() calls checkSignature() first and parses nothing until that succeeds;
 * afterwards it rejects an offer that lacks a needed field. Failures travel back as text for the
 * user in std::expected. No state is kept between calls.
 */
#include "update/UpdateFeed.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

// These deleters let unique_ptr release the OpenSSL objects on every return path.
struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct ContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};

std::unique_ptr<EVP_PKEY, KeyFree> readPublicKey(const QByteArray& pem)
{
    // The BIO reads the caller's bytes in place without copying them, so `pem` must outlive it,
    // which it does within this function.
    std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.constData(), int(pem.size())));
    if (!bio)
        return nullptr;
    return std::unique_ptr<EVP_PKEY, KeyFree>(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
}

std::expected<void, QString> checkSignature(
    const QByteArray& feed, const QByteArray& signatureText, const QByteArray& publicKeyPem)
{
    const std::unique_ptr<EVP_PKEY, KeyFree> key = readPublicKey(publicKeyPem);
    if (!key)
        return std::unexpected(u"The update feed’s public key in the settings is not a PEM public key."_s);
    const int type = EVP_PKEY_base_id(key.get());
    if (type != EVP_PKEY_ED25519 && type != EVP_PKEY_RSA)
        return std::unexpected(u"The update feed’s public key must be an Ed25519 or RSA key."_s);
    // Qt's decoder skips invalid characters by default; with this option they are an error. The
    // trim is therefore needed for a signature file that ends in a newline.
    const auto decoded
        = QByteArray::fromBase64Encoding(signatureText.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
        return std::unexpected(u"The update feed’s signature is not readable."_s);
    const std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
    // Ed25519 hashes inside the signature scheme and takes no digest.
    const EVP_MD* digest = type == EVP_PKEY_ED25519 ? nullptr : EVP_sha256();
    const auto* signature = reinterpret_cast<const unsigned char*>(decoded.decoded.constData());
    const auto* message = reinterpret_cast<const unsigned char*>(feed.constData());
    // OpenSSL returns 1 for success and 0 or a negative number otherwise, so the test is against
    // 1; a plain truth test would take a negative error for a match. Ed25519 also needs this
    // one-shot call, as it cannot be fed in pieces.
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, digest, nullptr, key.get()) != 1
        || EVP_DigestVerify(context.get(), signature, size_t(decoded.decoded.size()), message, size_t(feed.size()))
            != 1)
        return std::unexpected(
            u"The update feed’s signature does not match its key, so Lumivarka did not trust it. The feed may have "
            "been altered, or the public key in the settings is not the feed’s."_s);
    return {};
}

} // namespace

namespace UpdateFeed {

std::expected<UpdateOffer, QString> verify(
    const QByteArray& feed, const QByteArray& signatureText, const QByteArray& publicKeyPem)
{
    if (auto checked = checkSignature(feed, signatureText, publicKeyPem); !checked)
        return std::unexpected(checked.error());
    // Text that is not a JSON object gives an empty object, so the fields stay empty and the check
    // below rejects it.
    const QJsonObject object = QJsonDocument::fromJson(feed).object();
    UpdateOffer offer;
    offer.version = object.value(u"version"_s).toString();
    offer.build = object.value(u"build"_s).toString();
    offer.fileUrl = QUrl(object.value(u"url"_s).toString(), QUrl::StrictMode);
    offer.sha256 = QByteArray::fromHex(object.value(u"sha256"_s).toString().toLatin1());
    offer.notes = object.value(u"notes"_s).toString();
    // 64 hex digits decode to 32 bytes, so a missing or shortened digest fails here. Build and
    // notes may be empty.
    if (offer.version.isEmpty() || !offer.fileUrl.isValid() || offer.fileUrl.isRelative() || offer.sha256.size() != 32)
        return std::unexpected(u"The update feed is signed but does not name a version, a file and its SHA-256 "
                               "digest."_s);
    return offer;
}

bool isNewer(const QString& offered, const QString& current)
{
    const QStringList left = offered.split(u'.');
    const QStringList right = current.split(u'.');
    // The first differing part decides. "1.2.1" against "1.2" compares 1 with a missing 0 and is
    // newer; "1.0" against "1" is equal throughout and is not.
    for (qsizetype i = 0; i < std::max(left.size(), right.size()); ++i) {
        const qlonglong a = left.value(i).toLongLong();
        const qlonglong b = right.value(i).toLongLong();
        if (a != b)
            return a > b;
    }
    return false;
}

} // namespace UpdateFeed

} // namespace lumivarka
