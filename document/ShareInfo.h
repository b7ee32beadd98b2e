#pragma once

// What the window shows about who shares a paper: the people taking part
// (ParticipantSummary), and the sharing facts of the paper's file
// (ShareInfo), read from its sharing attributes by FileShareInfo::read().
// A paper that is not shared has no ShareInfo at all.
//
// Plain values; FileShareInfo::read() runs on the main thread (see
// ShareInfoProvider.h).

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace lumivarka {

class ShareInfoProvider;

enum class ParticipantRole { owner, privateUser, publicUser, unknown };
enum class ParticipantPermission { readOnly, readWrite, none, unknown };
enum class ParticipantAcceptance { pending, accepted, removed, unknown };

// One person in the list of a shared paper, identified by `id`.
struct ParticipantSummary {
    QString id;
    QString displayName;
    ParticipantRole role = ParticipantRole::unknown;
    ParticipantPermission permission = ParticipantPermission::unknown;
    ParticipantAcceptance acceptance = ParticipantAcceptance::unknown;

    bool operator==(const ParticipantSummary&) const = default;
};

// The sharing facts of a shared paper.
class ShareInfo {
public:
    virtual ~ShareInfo();

    virtual bool currentUserIsOwner() const = 0;
    virtual bool currentUserCanEdit() const = 0;
    virtual QList<ParticipantSummary> participantSummaries() const = 0;

protected:
    ShareInfo() = default;
    ShareInfo(const ShareInfo&) = default;
    ShareInfo& operator=(const ShareInfo&) = default;
};

// The sharing facts as a file's sharing attributes give them.
class FileShareInfo final : public ShareInfo {
public:
    FileShareInfo(bool currentUserIsOwner, bool currentUserCanEdit, QList<ParticipantSummary> participantSummaries);

    bool currentUserIsOwner() const override { return m_currentUserIsOwner; }
    bool currentUserCanEdit() const override { return m_currentUserCanEdit; }
    QList<ParticipantSummary> participantSummaries() const override { return m_participantSummaries; }

    friend bool operator==(const FileShareInfo& lhs, const FileShareInfo& rhs)
    {
        return lhs.m_currentUserIsOwner == rhs.m_currentUserIsOwner
            && lhs.m_currentUserCanEdit == rhs.m_currentUserCanEdit
            && lhs.m_participantSummaries == rhs.m_participantSummaries;
    }

    // Nothing when the attributes cannot be read or the item is not marked
    // shared. Otherwise: the user owns it when the role is the owner's (no
    // role: not the owner); the owner can edit, anyone else only with
    // read-write permissions (none: cannot edit). The participants are the
    // owner alone, when the attributes name one ("owner", the formatted name
    // or "Owner" when that is empty, read-write, accepted), also when that is
    // the current user; other participants are not listed.
    static std::optional<FileShareInfo> read(const QString& path, const ShareInfoProvider& provider);
    // The same; when the attributes say the participants are the paper's
    // writers, each entry of `writers` (CRDT actor id to display name, as
    // PaperDocument::participants() holds them) is listed after the owner:
    // the id, the name or "Participant" when that is empty, read-write,
    // accepted.
    static std::optional<FileShareInfo> read(
        const QString& path, const ShareInfoProvider& provider, const QMap<QString, QString>& writers);

private:
    bool m_currentUserIsOwner;
    bool m_currentUserCanEdit;
    QList<ParticipantSummary> m_participantSummaries;
};

} // namespace lumivarka
