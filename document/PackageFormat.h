#pragma once

// The format gate of the paper package and the names of its members.
//
// meta.json carries the format version of the program that wrote the package.
// This version writes 1 and reads up to 1; a package that declares 2 or more
// may hold data this version would destroy by rewriting it, so it is neither
// opened, nor saved over, nor merged. Everything else in meta.json is the
// package reader's business, including a meta.json that is damaged: the gate
// lets that through.

#include <QByteArray>
#include <QJsonValue>
#include <QSet>
#include <QString>

#include <expected>
#include <optional>

namespace lumivarka {

// The highest format version this program reads, and the one it writes.
inline constexpr qint64 supportedPackageFormatVersion = 1;

// The refusal of a package written by a newer version. The document system
// shows description() with recoverySuggestion() below it; there is no failure
// reason.
struct PackageFormatError {
    enum class Kind { newerFormat };

    Kind kind = Kind::newerFormat;
    qint64 version = 0; // the format version found

    bool operator==(const PackageFormatError&) const = default;

    static PackageFormatError newerFormat(qint64 version) { return {Kind::newerFormat, version}; }

    QString description() const;
    QString recoverySuggestion() const;
};

// The part of meta.json read before anything else.
struct PackageFormatProbe {
    std::optional<qint64> formatVersion;

    // Nothing when the value is not an object or "formatVersion" is present
    // but not an integer; a null "formatVersion" counts as absent.
    static std::optional<PackageFormatProbe> fromJson(const QJsonValue& value);
};

// Passes when there are no bytes, when they do not read as a probe, when the
// probe has no version and when the version is below 2 (negative ones too).
// A version number of 2 or more that is no 64-bit integer (too large, or with
// a fraction) is refused as well.
std::expected<void, PackageFormatError> checkFormatVersion(const std::optional<QByteArray>& metaJSON);

// The member names of the package.
namespace packageMembers {
inline const QString manuscript = QStringLiteral("manuscript.md");
inline const QString settings = QStringLiteral("settings.json");
inline const QString meta = QStringLiteral("meta.json");
inline const QString crdt = QStringLiteral("crdt");
inline const QString media = QStringLiteral("media");
inline const QString supplements = QStringLiteral("supplements");
inline const QString brand = QStringLiteral("brand");
inline const QString quickLook = QStringLiteral("QuickLook");
inline const QString settingsDamaged = QStringLiteral("settings.damaged.json");
inline const QString metaDamaged = QStringLiteral("meta.damaged.json");
inline const QString manuscriptDamaged = QStringLiteral("manuscript.damaged.md");
// Inside QuickLook.
inline const QString previewPDF = QStringLiteral("Preview.pdf");
inline const QString previewSignature = QStringLiteral("Signature.sha256");
} // namespace packageMembers

// The ten top-level names this version understands (compared case-sensitively);
// every other top-level item is kept as an unknown item and written back.
const QSet<QString>& knownPackageMemberNames();

} // namespace lumivarka
