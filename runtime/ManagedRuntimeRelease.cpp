/*
 * Finds out where to download the managed Python and which SHA-256 values the Python and uv
 * archives must have. For Python, one document gives the newest tag, the tag gives a release's
 * asset list, and a name pattern picks the archive from it. Its checksum comes from the asset's
 * own digest or, failing that, from the release's SHA256SUMS asset; uv's comes from a file beside
 * its archive. Every step returns a value or an error text, and the first error that cannot be
 * worked around goes straight up to the caller. Nothing is kept between calls, so each call
 * fetches afresh.
 */
#include "runtime/ManagedRuntimeRelease.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

const QString invalidResponse = u"The runtime server returned an invalid response."_s;
const QString noPythonChecksum = u"The Python release has no verifiable checksum."_s;

// A top-level array parses as well as an object does, so callers still have to test isObject().
std::expected<QJsonDocument, QString> parseJson(const QByteArray& body)
{
    QJsonParseError error;
    QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        return std::unexpected(
            u"The data couldn't be read because it isn't in the correct format. (%1)"_s.arg(error.errorString()));
    return document;
}

// Requires a scheme, so a relative value such as "/a/b.tar.gz" counts as no URL at all.
std::optional<QUrl> urlOf(const QJsonValue& value)
{
    if (!value.isString())
        return std::nullopt;
    const QUrl url(value.toString(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return std::nullopt;
    return url;
}

} // namespace

ManagedRuntimeEndpoints ManagedRuntimeEndpoints::standard()
{
    ManagedRuntimeEndpoints endpoints;
    endpoints.latestRelease = QUrl(
        u"https://raw.githubusercontent.com/astral-sh/python-build-standalone/latest-release/latest-release.json"_s);
    // The tag is joined on directly, so this text has to end in a slash.
    endpoints.releaseByTag = u"https://api.github.com/repos/astral-sh/python-build-standalone/releases/tags/"_s;
    // Filled in, the path ends in "0.11.27/uv-x86_64-unknown-linux-gnu.tar.gz"; uvChecksum() adds
    // its suffix to this same URL.
    endpoints.uvArchive = QUrl(u"https://github.com/astral-sh/uv/releases/download/%1/uv-%2.tar.gz"_s.arg(
        managedUvVersion, managedRuntimeTarget));
    return endpoints;
}

// Every request shares the endpoints' limits. Only the release lookup sets `github`, which asks
// for the API's JSON media type.
std::expected<QByteArray, QString> ManagedRuntimeRelease::fetch(const QUrl& url, bool github) const
{
    QList<QPair<QByteArray, QByteArray>> headers;
    if (github)
        headers.append(qMakePair(QByteArray("Accept"), QByteArray("application/vnd.github+json")));
    return fetchRuntimeDocument(url, headers, m_endpoints.limits, invalidResponse);
}

// For tag "T1", "cpython-3.12.8+T1-x86_64-unknown-linux-gnu-install_only.tar.gz" matches. The
// anchors turn away longer names, such as one with "install_only_stripped", and escaping keeps the
// dot in "3.12" a plain dot.
QString ManagedRuntimeRelease::assetPattern(const QString& tag)
{
    // The tag comes from the network: it is matched as text, never as a pattern.
    return u"^cpython-"_s + QRegularExpression::escape(managedPythonMinor.toString()) + uR"(\.\d+\+)"_s
        + QRegularExpression::escape(tag) + u"-"_s + QRegularExpression::escape(managedRuntimeTarget.toString())
        + uR"(-install_only\.tar\.gz$)"_s;
}

std::expected<RemoteRuntimeAsset, QString> ManagedRuntimeRelease::latestPythonAsset() const
{
    const auto latestBody = fetch(m_endpoints.latestRelease);
    if (!latestBody)
        return std::unexpected(latestBody.error());
    const auto latest = parseJson(*latestBody);
    if (!latest)
        return std::unexpected(latest.error());
    const QJsonValue tagValue = latest->object().value(u"tag"_s);
    // Reading the tag before this test is harmless: object() on anything but an object gives an
    // empty one, and the tag is then undefined.
    if (!latest->isObject() || !tagValue.isString())
        return std::unexpected(u"Couldn't resolve the latest Python release."_s);
    const QString tag = tagValue.toString();

    // Encoding keeps the tag a single path segment: "a/b" is sent as "a%2Fb".
    const QUrl releaseURL(m_endpoints.releaseByTag + QString::fromUtf8(QUrl::toPercentEncoding(tag)));
    const auto releaseBody = fetch(releaseURL, true);
    if (!releaseBody)
        return std::unexpected(releaseBody.error());
    const auto release = parseJson(*releaseBody);
    if (!release)
        return std::unexpected(release.error());
    const QJsonValue assetsValue = release->object().value(u"assets"_s);
    const QJsonArray assets = assetsValue.toArray();
    // toArray() turns a missing or wrongly typed list into an empty one. Starting from isArray()
    // reports that as unreadable, while a genuinely empty list goes on to the "No … build" error.
    bool allObjects = assetsValue.isArray();
    for (const QJsonValue& asset : assets)
        allObjects = allObjects && asset.isObject();
    if (!release->isObject() || !allObjects)
        return std::unexpected(u"Couldn't read the release assets."_s);

    const QRegularExpression pattern(assetPattern(tag));
    std::optional<QUrl> sumsURL;
    // The sums file is looked up first because it may stand anywhere in the list, even after the
    // archive that needs it.
    for (const QJsonValue& asset : assets)
        if (asset[u"name"_s] == u"SHA256SUMS"_s) {
            sumsURL = urlOf(asset[u"browser_download_url"_s]);
            break;
        }
    for (const QJsonValue& asset : assets) {
        const QJsonValue name = asset[u"name"_s];
        if (!name.isString() || !pattern.match(name.toString()).hasMatch())
            continue;
        const auto url = urlOf(asset[u"browser_download_url"_s]);
        // A matching asset without a usable URL is passed over, but a checksum failure below ends
        // the whole search.
        if (!url)
            continue;
        const QJsonValue digest = asset[u"digest"_s];
        const auto checksum = pythonChecksum(
            digest.isString() ? std::optional(digest.toString()) : std::nullopt, name.toString(), sumsURL);
        if (!checksum)
            return std::unexpected(checksum.error());
        return RemoteRuntimeAsset{*url, *checksum};
    }
    return std::unexpected(u"No %1 build for %2 in release %3."_s.arg(managedPythonMinor, managedRuntimeTarget, tag));
}

// Takes the text after the last colon, so "sha256:" plus 64 characters and the bare 64 characters
// both work. Any other length gives nullopt, which sends pythonChecksum() on to the sums file.
std::optional<QString> ManagedRuntimeRelease::checksumFromDigest(const QString& digest)
{
    const QStringList pieces = digest.split(u':', Qt::SkipEmptyParts);
    if (!pieces.isEmpty() && pieces.last().size() == 64)
        return pieces.last().toLower();
    return std::nullopt;
}

std::optional<QString> ManagedRuntimeRelease::checksumFromList(const QByteArray& list, const QString& assetName)
{
    const QString text = QString::fromUtf8(list);
    for (const QString& line : text.split(u'\n', Qt::SkipEmptyParts)) {
        // Skipping empty parts lets the checksum and the name be separated by one space or
        // several.
        const QStringList fields = line.split(u' ', Qt::SkipEmptyParts);
        if (fields.size() < 2)
            continue;
        QString name = fields.at(1);
        // With CRLF line ends the '\r' stays on the name; it has to go first, or a '*' before it
        // would not be seen as the ending.
        if (name.endsWith(u'\r'))
            name.chop(1);
        // The sha256sum tool puts '*' before the name of a file read in binary mode.
        while (name.startsWith(u'*'))
            name.remove(0, 1);
        while (name.endsWith(u'*'))
            name.chop(1);
        if (name == assetName && fields.at(0).size() == 64)
            return fields.at(0).toLower();
    }
    return std::nullopt;
}

// The checksum is the first word, whether or not a file name follows it.
std::optional<QString> ManagedRuntimeRelease::checksumFromUvFile(const QByteArray& file)
{
    static const QRegularExpression separators(u"[ \t\r\n]+"_s);
    const QStringList pieces = QString::fromUtf8(file).split(separators, Qt::SkipEmptyParts);
    if (!pieces.isEmpty() && pieces.first().size() == 64)
        return pieces.first().toLower();
    return std::nullopt;
}

std::expected<QString, QString> ManagedRuntimeRelease::pythonChecksum(
    const std::optional<QString>& digest, const QString& assetName, const std::optional<QUrl>& sumsURL) const
{
    // A usable digest saves a download; a malformed one is treated like a missing one.
    if (digest)
        if (auto checksum = checksumFromDigest(*digest))
            return *checksum;
    if (!sumsURL)
        return std::unexpected(noPythonChecksum);
    const auto list = fetch(*sumsURL);
    if (!list)
        return std::unexpected(list.error());
    if (auto checksum = checksumFromList(*list, assetName))
        return *checksum;
    return std::unexpected(noPythonChecksum);
}

std::expected<QString, QString> ManagedRuntimeRelease::uvChecksum() const
{
    const QUrl url(m_endpoints.uvArchive.toString() + u".sha256"_s);
    if (!url.isValid())
        return std::unexpected(u"Couldn't form the uv checksum URL."_s);
    const auto file = fetch(url);
    if (!file)
        return std::unexpected(file.error());
    if (auto checksum = checksumFromUvFile(*file))
        return *checksum;
    return std::unexpected(u"The uv release has no verifiable checksum."_s);
}

} // namespace lumivarka
