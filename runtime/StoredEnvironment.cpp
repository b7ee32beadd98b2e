/*
 * Finds the deletable folders below the data folder, measures each one and works out when it was
 * last used. The folder name decides what counts: a plain UUID for environments and R libraries, a
 * "cpython-" prefix for interpreters. recordUse() leaves a dated note inside a folder, which a
 * later listing reads back and untouched() compares with its cut-off. remove() works on the paths
 * as they were listed, so it checks again that each still exists.
 */
#include "runtime/StoredEnvironment.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUuid>

#include <algorithm>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

const QString lastUsedFileName = u".lumivarka-last-used"_s;

// Counts the disk blocks in use, not the file's length: 8 blocks are 4096 bytes, whatever the
// length. lstat measures a link itself rather than its target, and an entry that can't be read
// counts as 0.
qint64 allocatedBytes(const QString& path)
{
    struct stat status { };
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return 0;
    return qint64(status.st_blocks) * 512;
}

qint64 allocatedSize(const QString& folder)
{
    qint64 total = 0;
    // Without the FollowSymlinks flag the walk doesn't enter linked folders, so an interpreter
    // linked from an environment isn't added to its size.
    QDirIterator walk(
        folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (walk.hasNext())
        total += allocatedBytes(walk.next());
    return total;
}

QDateTime lastUse(const QString& folder)
{
    QFile note(folder + u'/' + lastUsedFileName);
    if (note.open(QIODevice::ReadOnly)) {
        const QDateTime recorded = QDateTime::fromString(QString::fromUtf8(note.readAll()).trimmed(), Qt::ISODate);
        if (recorded.isValid())
            return recorded;
    }
    // A missing or unreadable note falls back to the folder's time, and failing that to 1970,
    // which makes the item count as long unused.
    const QDateTime modified = QFileInfo(folder).lastModified();
    return modified.isValid() ? modified : QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
}

bool isUuidName(const QString& name)
{
    // QUuid also accepts the form in braces, which has 38 characters; the length test admits only
    // the plain one. Names such as "data-" plus a UUID fail as well, so companions aren't listed
    // as items of their own.
    return !QUuid::fromString(name).isNull() && name.size() == 36;
}

QFileInfoList entries(const QString& folder)
{
    return QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

StoredEnvironment item(StoredEnvironment::Kind kind, const QFileInfo& entry, QStringList companions = {})
{
    StoredEnvironment environment;
    environment.kind = kind;
    environment.path = entry.absoluteFilePath();
    environment.sizeBytes = allocatedSize(environment.path);
    for (const QString& companion : std::as_const(companions))
        environment.sizeBytes += allocatedSize(companion);
    environment.companions = std::move(companions);
    environment.lastUsed = lastUse(environment.path);
    return environment;
}

} // namespace

QString StoredEnvironment::displayName() const
{
    switch (kind) {
    case Kind::pythonEnvironment:
        return u"Python environment"_s;
    case Kind::rLibrary:
        return u"R library"_s;
    case Kind::pythonInterpreter:
        break;
    }
    // "cpython-3.12.4-macos-aarch64-none" gives "Python 3.12.4"; a name that doesn't fit gives
    // "Python runtime".
    return u"Python "_s + interpreterVersion(QFileInfo(path).fileName()).value_or(u"runtime"_s);
}

std::optional<QString> StoredEnvironment::paperID() const
{
    if (kind == Kind::pythonInterpreter)
        return std::nullopt;
    return QFileInfo(path).fileName();
}

QList<StoredEnvironment> StoredEnvironment::all(const RuntimeResolution& resolution)
{
    // An empty data folder ends the listing before any path is built from it.
    if (resolution.dataFolder.isEmpty())
        return {};
    QList<StoredEnvironment> items;
    const QString envs = resolution.envsFolder();
    for (const QFileInfo& entry : entries(envs)) {
        if (!isUuidName(entry.fileName()))
            continue;
        QStringList companions;
        for (const QString& prefix : {u"data-"_s, u"src-"_s}) {
            const QString companion = envs + u'/' + prefix + entry.fileName();
            if (QFileInfo::exists(companion))
                companions << companion;
        }
        items << item(Kind::pythonEnvironment, entry, companions);
    }
    for (const QFileInfo& entry : entries(resolution.rLibsFolder()))
        if (isUuidName(entry.fileName()))
            items << item(Kind::rLibrary, entry);
    for (const QFileInfo& entry : entries(resolution.pythonVersionsRoot())) {
        const QStringList pieces = entry.fileName().split(u'-', Qt::SkipEmptyParts);
        if (pieces.size() >= 2 && pieces.first() == u"cpython")
            items << item(Kind::pythonInterpreter, entry);
    }
    // The stable sort keeps items of equal size in the order they were added above.
    std::stable_sort(items.begin(), items.end(),
        [](const StoredEnvironment& a, const StoredEnvironment& b) { return a.sizeBytes > b.sizeBytes; });
    return items;
}

QList<StoredEnvironment> StoredEnvironment::untouched(
    const QList<StoredEnvironment>& items, int days, const QDateTime& now)
{
    // Widened before multiplying, because an int of seconds would overflow beyond 24855 days. With
    // 30 days the cut-off lies 2592000 seconds back, and an item used exactly then is not
    // returned.
    const QDateTime cutOff = now.addSecs(-qint64(days) * 86400);
    QList<StoredEnvironment> result;
    for (const StoredEnvironment& item : items)
        if (item.lastUsed < cutOff)
            result << item;
    return result;
}

std::optional<QString> StoredEnvironment::interpreterVersion(const QString& folderName)
{
    const QStringList pieces = folderName.split(u'-', Qt::SkipEmptyParts);
    if (pieces.size() >= 2 && pieces.first() == u"cpython")
        return pieces.at(1);
    return std::nullopt;
}

void StoredEnvironment::recordUse(const QString& folder, const QDateTime& now)
{
    QSaveFile note(folder + u'/' + lastUsedFileName);
    if (note.open(QIODevice::WriteOnly)) {
        // Written in UTC as ISO text, the form lastUse() parses. A failed write isn't reported,
        // and the earlier note, if there is one, stays.
        note.write(now.toUTC().toString(Qt::ISODate).toUtf8());
        note.commit();
    }
}

std::expected<void, QString> StoredEnvironment::remove() const
{
    QStringList folders{path};
    folders << companions;
    for (const QString& folder : std::as_const(folders)) {
        const QFileInfo info(folder);
        // exists() follows links and is false for a dangling one, so the link test lets that one
        // be deleted too.
        if (!info.exists() && !info.isSymLink())
            return std::unexpected(u"“%1” couldn't be removed because it no longer exists."_s.arg(info.fileName()));
        // A link to a folder is removed as a file, which leaves the folder it points to untouched.
        const bool removed
            = info.isDir() && !info.isSymLink() ? QDir(folder).removeRecursively() : QFile::remove(folder);
        if (!removed)
            return std::unexpected(u"“%1” couldn't be removed."_s.arg(info.fileName()));
    }
    return {};
}

} // namespace lumivarka
