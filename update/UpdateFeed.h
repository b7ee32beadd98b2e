#pragma once

// UpdateFeed — what an update feed offers, believed only once its signature
// verifies.
//
// A feed is a small JSON document served at the feed address, with its
// signature beside it at the same address plus ".sig" (the Base64 text of a
// detached signature over the feed's exact bytes):
//
//   {"version": "0.10", "build": "57", "url": "https://…/Lumivarka-0.10",
//    "sha256": "<hex digest of the file at url>", "notes": "…"}
//
// The signing key is an Ed25519 key (or an RSA key, signing SHA-256 with
// PKCS #1 v1.5) whose public half the user configures as PEM text; the feed
// names the update file's digest, so the file itself is bound to the
// signature too. Nothing of a feed is looked at before its signature
// verified.
//
// Free of widgets and of the network; any thread.

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <expected>

namespace lumivarka {

struct UpdateOffer {
    QString version;
    QString build;
    QUrl fileUrl;
    // The raw SHA-256 digest the downloaded file must have.
    QByteArray sha256;
    QString notes;

    bool operator==(const UpdateOffer&) const = default;
};

namespace UpdateFeed {

// The feed's offer when `signatureText` (Base64, surrounding white space
// allowed) is a signature of `feed` by the key in `publicKeyPem`; otherwise
// the reason, worded for the user.
std::expected<UpdateOffer, QString> verify(
    const QByteArray& feed, const QByteArray& signatureText, const QByteArray& publicKeyPem);

// Whether dotted version `offered` comes after `current` ("0.10" after
// "0.9"); a part that is not a number counts as 0, missing parts too.
bool isNewer(const QString& offered, const QString& current);

} // namespace UpdateFeed

} // namespace lumivarka
