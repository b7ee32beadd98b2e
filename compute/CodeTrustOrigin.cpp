/*
 * Decides whether the code of a paper may run, from marks on its files and from records in the
 * preferences store. isCodeTrusted() first works out the present origin of the package; a local
 * one settles the matter, and otherwise the origin is recorded, read back and turned into the key
 * a permission stands under. allowCodeToRun() builds its keys with the same helpers, so what it
 * writes is what the check later reads. Records pass between calls through the store, so
 * recordPaperCreatedHere() has to come before recordPaperSavedHere() for a first save to be noted.
 */
#include "compute/CodeTrustOrigin.h"

#include "platform/PreferencesStore.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

const QString keyPrefix = u"lumivarkaCodeTrust."_s;
const QString downloadPrefix = u"download:"_s;

// Records are found again only by this exact text, upper case and without braces. Changing the
// form would orphan what is already stored.
QString paperKey(const QUuid& documentID, QStringView suffix)
{
    return keyPrefix + documentID.toString(QUuid::WithoutBraces).toUpper() + u'.' + suffix.toString();
}

// getxattr follows symbolic links, so a link to a marked file counts as marked. A failure of the
// call, such as for a missing file, reads as no mark.
bool carriesDownloadOrigin(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    // The size query alone tells whether the attribute is there.
    return ::getxattr(native.constData(), downloadOriginAttribute, nullptr, 0) >= 0;
}

// When the marked item came into being on this machine, which for a download
// is when it was received; none when the file system keeps no birth time.
std::optional<QString> birthSeconds(const QString& path)
{
    struct statx info { };
    const QByteArray native = QFile::encodeName(path);
    // statx can succeed without supplying a birth time, so the returned mask is tested as well as
    // the result.
    if (::statx(AT_FDCWD, native.constData(), 0, STATX_BTIME, &info) != 0 || !(info.stx_mask & STATX_BTIME))
        return std::nullopt;
    return QString::number(qint64(info.stx_btime.tv_sec));
}

} // namespace

void recordPaperCreatedHere(const QUuid& documentID, PreferencesStore& defaults)
{
    defaults.setBool(paperKey(documentID, u"createdHere"), true);
}

bool wasPaperCreatedHere(const QUuid& documentID, const PreferencesStore& defaults)
{
    return defaults.boolValue(paperKey(documentID, u"createdHere")).value_or(false);
}

namespace {

// Symbolic links and dot segments are resolved so that two spellings of one place compare equal.
// canonicalFilePath() is empty for a path that does not exist; the cleaned absolute path then
// stands in, so "/a/b/../c" becomes "/a/c".
QString canonicalPackagePath(const QString& path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

} // namespace

QString codeTrustPlaceKey(const QUuid& documentID, const QString& packagePath)
{
    // A digest: the preferences file treats slashes in keys as groups.
    const QByteArray place
        = QCryptographicHash::hash(canonicalPackagePath(packagePath).toUtf8(), QCryptographicHash::Sha256).toHex();
    // 32 hex digits are the first 16 of the digest's 32 bytes.
    return paperKey(documentID, u"place."_s + QString::fromLatin1(place.left(32)));
}

void recordPaperSavedHere(const QUuid& documentID, const QString& packagePath,
    const std::optional<QString>& previousPath, PreferencesStore& defaults)
{
    // This comes before the returns below because a received paper, which was not created here,
    // also takes its permission along to the new place.
    if (previousPath && defaults.boolValue(codeTrustPlaceKey(documentID, *previousPath)).value_or(false))
        defaults.setBool(codeTrustPlaceKey(documentID, packagePath), true);
    if (!wasPaperCreatedHere(documentID, defaults))
        return;
    // A copy with the same id that was opened from an unrecorded place does not gain a recorded
    // one by being saved again.
    if (previousPath && !wasPaperSavedHere(documentID, *previousPath, defaults))
        return;
    const QString key = paperKey(documentID, u"savedHere");
    QStringList places = defaults.stringListValue(key).value_or(QStringList());
    const QString place = canonicalPackagePath(packagePath);
    if (places.contains(place))
        return;
    places.append(place);
    defaults.setStringList(key, places);
}

bool wasPaperSavedHere(const QUuid& documentID, const QString& packagePath, const PreferencesStore& defaults)
{
    return defaults.stringListValue(paperKey(documentID, u"savedHere"))
        .value_or(QStringList())
        .contains(canonicalPackagePath(packagePath));
}

CodeTrustOrigin codeTrustOrigin(
    const std::optional<QString>& packagePath, const QUuid& documentID, const PreferencesStore& defaults)
{
    if (!packagePath)
        return CodeTrustOrigin::local();
    // The marks are looked at before the records, so a marked paper is downloaded even in a place
    // it was saved to here. The folder comes first, so its birth time is used when both items are
    // marked.
    for (const QString& item : {*packagePath, QDir(*packagePath).filePath(u"manuscript.md"_s)})
        if (carriesDownloadOrigin(item))
            return CodeTrustOrigin::downloaded(birthSeconds(item));
    // Nothing marks a paper that was copied in by hand: what was not made here
    // is treated as received.
    if (!wasPaperCreatedHere(documentID, defaults) || !wasPaperSavedHere(documentID, *packagePath, defaults))
        return CodeTrustOrigin::downloaded(std::nullopt);
    return CodeTrustOrigin::local();
}

void recordCodeTrustOrigin(
    const std::optional<QString>& packagePath, const QUuid& documentID, PreferencesStore& defaults)
{
    const CodeTrustOrigin origin = codeTrustOrigin(packagePath, documentID, defaults);
    switch (origin.kind) {
    case CodeTrustOrigin::Kind::local:
        return;
    case CodeTrustOrigin::Kind::shared:
        defaults.setString(paperKey(documentID, u"origin"), u"shared"_s);
        return;
    case CodeTrustOrigin::Kind::downloaded:
        // A time of 1700000000 is stored as "download:1700000000". Without a time the prefix
        // stands alone, which storedCodeTrustOrigin() reads back as a download without one.
        defaults.setString(paperKey(documentID, u"origin"), downloadPrefix + origin.timestamp.value_or(QString()));
        return;
    }
}

std::optional<CodeTrustOrigin> storedCodeTrustOrigin(const QUuid& documentID, const PreferencesStore& defaults)
{
    const std::optional<QString> stored = defaults.stringValue(paperKey(documentID, u"origin"));
    if (!stored)
        return std::nullopt;
    if (*stored == u"shared"_s)
        return CodeTrustOrigin::shared();
    if (stored->startsWith(downloadPrefix)) {
        const QString time = stored->sliced(downloadPrefix.size());
        return CodeTrustOrigin::downloaded(time.isEmpty() ? std::nullopt : std::optional<QString>(time));
    }
    return std::nullopt;
}

std::optional<QString> codeTrustKey(const CodeTrustOrigin& origin, const QUuid& documentID)
{
    switch (origin.kind) {
    case CodeTrustOrigin::Kind::local:
        return std::nullopt;
    case CodeTrustOrigin::Kind::shared:
        return paperKey(documentID, u"shared");
    case CodeTrustOrigin::Kind::downloaded:
        // The "download" suffix is never looked up by isCodeTrusted(), which settles an arrival
        // without a time by its place before it asks for this key.
        return paperKey(documentID, origin.timestamp.value_or(u"download"_s));
    }
    return std::nullopt;
}

// The store is not const because asking can write: a foreign origin found now replaces the
// recorded one. A paper without a path skips the first test and records nothing, so an origin
// stored earlier for its id still decides.
bool isCodeTrusted(const std::optional<QString>& packagePath, const QUuid& documentID, PreferencesStore& defaults)
{
    // The writer's own paper, where this program saved it, stays trusted
    // when a received copy of it (same id, another place) was opened.
    if (packagePath && codeTrustOrigin(packagePath, documentID, defaults).kind == CodeTrustOrigin::Kind::local)
        return true;
    // The record has to be refreshed before it is read, or the answer would rest on an earlier
    // arrival.
    recordCodeTrustOrigin(packagePath, documentID, defaults);
    const std::optional<CodeTrustOrigin> origin = storedCodeTrustOrigin(documentID, defaults);
    if (!origin)
        return true;
    // Without a path there is no place to look up, so the answer is no.
    if (origin->kind == CodeTrustOrigin::Kind::downloaded && !origin->timestamp)
        return packagePath && defaults.boolValue(codeTrustPlaceKey(documentID, *packagePath)).value_or(false);
    const std::optional<QString> key = codeTrustKey(*origin, documentID);
    if (!key)
        return true;
    return defaults.boolValue(*key).value_or(false);
}

void allowCodeToRun(const CodeTrustOrigin& origin, const QUuid& documentID, const std::optional<QString>& packagePath,
    PreferencesStore& defaults)
{
    // The id-only key of an arrival without a time is never written: it
    // would allow every paper that carries the id.
    const bool namesTheArrival = origin.kind != CodeTrustOrigin::Kind::downloaded || origin.timestamp.has_value();
    if (namesTheArrival) {
        if (const std::optional<QString> key = codeTrustKey(origin, documentID))
            defaults.setBool(*key, true);
    }
    // For an arrival without a time this is the only permission written.
    if (packagePath)
        defaults.setBool(codeTrustPlaceKey(documentID, *packagePath), true);
}

} // namespace lumivarka
