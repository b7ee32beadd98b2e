/*
 * Decides whether a paper counts as shared by where it lies on disk. The user's own root folders
 * are compared by path first; failing those, the parent folders are searched upwards for a name or
 * hidden entry that a sync client leaves. The provider turns a hit into fixed participant
 * attributes, whichever client was found.
 */
#include "document/SyncFolderShareInfo.h"

#include "platform/PreferencesStore.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

std::optional<SyncClient> clientMarkedIn(const QDir& folder)
{
    if (folder.dirName() == u"pCloudDrive"_s)
        return SyncClient::pcloud;
    // Hidden names only: every mark starts with a dot.
    const QStringList names
        = folder.entryList({u".*"_s}, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        if (name == u".stfolder"_s)
            return SyncClient::syncthing;
        // Both a prefix and the ending must match: ".sync_ab12.db" counts, while
        // ".sync_ab12.db-wal" does not.
        if ((name.startsWith(u".sync_"_s) || name.startsWith(u"._sync_"_s)) && name.endsWith(u".db"_s))
            return SyncClient::nextcloud;
        if (name == u".dropbox"_s || name == u".dropbox.cache"_s)
            return SyncClient::dropbox;
        if (name == u".seafile-data"_s)
            return SyncClient::seafile;
    }
    return std::nullopt;
}

bool isInside(const QString& path, const QString& root)
{
    if (root.isEmpty())
        return false;
    // A relative root is taken from the home folder, so "Work" means the Work folder there, not
    // one in the current directory.
    const QString cleanRoot = QDir::cleanPath(QDir::isAbsolutePath(root) ? root : QDir::home().filePath(root));
    // Needs its own case, since appending a slash would give "//", which no clean path starts
    // with.
    if (cleanRoot == u"/"_s)
        return true;
    // The added slash keeps "/data/Sync2/a" from counting as inside "/data/Sync".
    return path == cleanRoot || path.startsWith(cleanRoot + u'/');
}

} // namespace

std::optional<SyncClient> syncClientKeeping(const QString& path, const QStringList& extraRoots)
{
    if (path.isEmpty())
        return std::nullopt;
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    for (const QString& root : extraRoots) {
        if (isInside(absolute, root))
            return SyncClient::userFolder;
    }
    // Starts at the folder holding the paper, so marks inside a paper that is itself a directory
    // are not looked at. The nearest marked folder wins.
    QDir folder = QFileInfo(absolute).dir();
    while (true) {
        if (const std::optional<SyncClient> client = clientMarkedIn(folder))
            return client;
        if (folder.isRoot() || !folder.cdUp())
            return std::nullopt;
    }
}

SyncFolderShareInfoProvider::SyncFolderShareInfoProvider(const PreferencesStore* preferences)
    : m_preferences(preferences)
{
}

std::optional<SharedItemAttributes> SyncFolderShareInfoProvider::attributes(const QString& path) const
{
    // Read on each call, so a changed root list takes effect at the next refresh.
    const QStringList roots = m_preferences != nullptr
        ? m_preferences->stringListValue(preferenceKeys::syncFolderRoots).value_or(QStringList())
        : QStringList();
    if (!syncClientKeeping(path, roots))
        return SharedItemAttributes{.isShared = false};
    // No owner name is given, so FileShareInfo::read() lists the writers alone.
    return SharedItemAttributes{
        .isShared = true,
        .currentUserRole = SharedItemRole::participant,
        .currentUserPermissions = SharedItemPermissions::readWrite,
        .participantsAreWriters = true,
    };
}

} // namespace lumivarka
