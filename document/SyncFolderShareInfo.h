#pragma once

// Sharing as this platform has it: a paper is shared when it lies inside a
// folder that a file sync client keeps in step with other machines. Each
// client leaves a mark in the folder it keeps (or in the folder above its
// libraries); a package with such a folder above it counts as shared,
// read-write for the current user, and the people taking part are those who
// wrote the paper (its CRDT actors, PaperDocument::participants()). Folders
// the user names in the preferences count the same.
//
// Recognised marks, each a child of some folder above the package:
//   Syncthing            ".stfolder" (a folder, or a file in older versions)
//   Nextcloud, ownCloud  ".sync_*.db", "._sync_*.db" (the client's journal)
//   Dropbox              ".dropbox", ".dropbox.cache"
//   Seafile              ".seafile-data" (beside the synced libraries)
// and pCloud's drive, a folder named "pCloudDrive" above the package.
//
// Only names are looked at (never the contents), from the package's parent up
// to the root, so a lookup costs one directory listing per level.

#include "document/ShareInfoProvider.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace lumivarka {

class PreferencesStore;

namespace preferenceKeys {
// A list of folder paths whose contents count as synced.
inline const QString syncFolderRoots = QStringLiteral("syncFolderRoots");
} // namespace preferenceKeys

enum class SyncClient { syncthing, nextcloud, dropbox, seafile, pcloud, userFolder };

// The sync client that keeps the item at `path`, looking at its parent folder
// and every folder above it; `extraRoots` are folders that count as kept.
// Nothing for an empty path or a path in no kept folder.
std::optional<SyncClient> syncClientKeeping(const QString& path, const QStringList& extraRoots = {});

class SyncFolderShareInfoProvider final : public ShareInfoProvider {
public:
    // Reads the extra roots from `preferences` at every lookup, so a change
    // there counts from the next refresh on; without preferences, none.
    explicit SyncFolderShareInfoProvider(const PreferencesStore* preferences = nullptr);

    // Shared, participant, read-write inside a kept folder; not shared elsewhere.
    std::optional<SharedItemAttributes> attributes(const QString& path) const override;

private:
    const PreferencesStore* m_preferences;
};

} // namespace lumivarka
