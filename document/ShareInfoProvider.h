#pragma once

// Where the sharing facts of a paper's file come from. A file that is shared
// through a syncing service carries attributes saying so: whether it is shared,
// the current user's role and permissions, and the owner's name. The provider
// reads those attributes of one path; FileShareInfo (ShareInfo.h) turns them
// into what the window shows.
//
// This platform has no file-sharing attributes: SyncFolderShareInfoProvider
// (SyncFolderShareInfo.h) counts a paper in a folder kept by a file sync
// client as shared; LocalShareInfoProvider reports every paper as a local,
// unshared file. Tests give their own provider to play the shared states.
//
// A provider is called on the main thread, synchronously, when the window
// refreshes its collaboration state; it must not block for long.

#include <QString>

#include <optional>

namespace lumivarka {

// The current user's role on a shared item.
enum class SharedItemRole { owner, participant };

// The current user's permissions on a shared item.
enum class SharedItemPermissions { readOnly, readWrite };

// The parts of a person's name that the attributes carry.
struct PersonNameComponents {
    QString givenName;
    QString familyName;

    bool operator==(const PersonNameComponents&) const = default;
};

// The sharing attributes of one item, each absent when the item has no value.
struct SharedItemAttributes {
    std::optional<bool> isShared;
    std::optional<SharedItemRole> currentUserRole;
    std::optional<SharedItemPermissions> currentUserPermissions;
    std::optional<PersonNameComponents> ownerNameComponents;
    // True when the people taking part are not in the attributes but are
    // those who wrote the paper (a synced folder knows no accounts).
    std::optional<bool> participantsAreWriters;

    bool operator==(const SharedItemAttributes&) const = default;
};

class ShareInfoProvider {
public:
    virtual ~ShareInfoProvider();

    // The attributes of the item at `path`; nothing when they cannot be read.
    virtual std::optional<SharedItemAttributes> attributes(const QString& path) const = 0;

protected:
    ShareInfoProvider() = default;
    ShareInfoProvider(const ShareInfoProvider&) = default;
    ShareInfoProvider& operator=(const ShareInfoProvider&) = default;
};

// Every item is a local file that nobody shares.
class LocalShareInfoProvider final : public ShareInfoProvider {
public:
    std::optional<SharedItemAttributes> attributes(const QString& path) const override;
};

// A person's name as the window shows it: the given and family names, each
// trimmed, joined by a space; empty when both are empty.
QString formattedPersonName(const PersonNameComponents& components);

} // namespace lumivarka
