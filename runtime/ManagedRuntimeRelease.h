#pragma once

// Where the managed runtime comes from: the newest standalone Python build
// of the installer's minor line in the latest release of its project, the
// fixed uv release, and the SHA-256 each project publishes for them.

#include "runtime/RuntimeDownload.h"

#include <QJsonArray>
#include <QString>
#include <QUrl>

#include <expected>
#include <optional>

namespace lumivarka {

struct ManagedRuntimeEndpoints {
    // The latest-release document, holding {"tag": …}.
    QUrl latestRelease;
    // The release API; the tag is appended.
    QString releaseByTag;
    QUrl uvArchive;
    RuntimeDownloadLimits limits;

    static ManagedRuntimeEndpoints standard();
};

inline constexpr QStringView managedPythonMinor = u"3.12";
inline constexpr QStringView managedRuntimeTarget = u"x86_64-unknown-linux-gnu";
inline constexpr QStringView managedUvVersion = u"0.11.27";

struct RemoteRuntimeAsset {
    QUrl url;
    QString sha256; // lower case
};

class ManagedRuntimeRelease {
public:
    explicit ManagedRuntimeRelease(ManagedRuntimeEndpoints endpoints)
        : m_endpoints(std::move(endpoints))
    {
    }

    std::expected<RemoteRuntimeAsset, QString> latestPythonAsset() const;
    std::expected<QString, QString> pythonChecksum(
        const std::optional<QString>& digest, const QString& assetName, const std::optional<QUrl>& sumsURL) const;
    std::expected<QString, QString> uvChecksum() const;

    // The asset name pattern for a release tag; the tag is matched literally.
    static QString assetPattern(const QString& tag);
    // The checksum of `assetName` in a SHA256SUMS text.
    static std::optional<QString> checksumFromList(const QByteArray& list, const QString& assetName);
    static std::optional<QString> checksumFromDigest(const QString& digest);
    static std::optional<QString> checksumFromUvFile(const QByteArray& file);

    const ManagedRuntimeEndpoints& endpoints() const { return m_endpoints; }

private:
    std::expected<QByteArray, QString> fetch(const QUrl& url, bool github = false) const;

    ManagedRuntimeEndpoints m_endpoints;
};

} // namespace lumivarka
