/*
 * Turns a provider's raw sharing attributes into the facts and participant list the window shows.
 * The two-argument read() passes an empty writers map to the three-argument one, which does the
 * work: it settles whether the item is shared, then the user's rights, then builds the list with
 * the owner ahead of the writers.
 */
#include "document/ShareInfo.h"

#include "document/ShareInfoProvider.h"

using namespace Qt::StringLiterals;

namespace lumivarka {

ShareInfo::~ShareInfo() = default;

FileShareInfo::FileShareInfo(
    bool currentUserIsOwner, bool currentUserCanEdit, QList<ParticipantSummary> participantSummaries)
    : m_currentUserIsOwner(currentUserIsOwner)
    , m_currentUserCanEdit(currentUserCanEdit)
    , m_participantSummaries(std::move(participantSummaries))
{
}

std::optional<FileShareInfo> FileShareInfo::read(const QString& path, const ShareInfoProvider& provider)
{
    return read(path, provider, {});
}

std::optional<FileShareInfo> FileShareInfo::read(
    const QString& path, const ShareInfoProvider& provider, const QMap<QString, QString>& writers)
{
    const std::optional<SharedItemAttributes> attributes = provider.attributes(path);
    // An absent isShared counts as not shared, the same as unreadable attributes.
    if (!attributes || !attributes->isShared.value_or(false))
        return std::nullopt;

    const bool isOwner = attributes->currentUserRole == SharedItemRole::owner;
    // Ownership outweighs the permissions value, so an owner marked readOnly can still edit.
    // Comparing an absent optional with a value is false, so missing attributes grant nothing.
    const bool canEdit = isOwner || attributes->currentUserPermissions == SharedItemPermissions::readWrite;

    QList<ParticipantSummary> participants;
    if (const std::optional<PersonNameComponents>& owner = attributes->ownerNameComponents) {
        QString name = formattedPersonName(*owner);
        if (name.isEmpty())
            name = u"Owner"_s;
        participants.append(ParticipantSummary{
            .id = u"owner"_s,
            .displayName = std::move(name),
            .role = ParticipantRole::owner,
            .permission = ParticipantPermission::readWrite,
            .acceptance = ParticipantAcceptance::accepted,
        });
    }
    if (attributes->participantsAreWriters.value_or(false)) {
        // QMap iterates in ascending key order, so writers are listed by id, not by name. With no
        // owner name and no writers the list is empty, yet the paper still counts as shared.
        for (auto it = writers.cbegin(); it != writers.cend(); ++it) {
            participants.append(ParticipantSummary{
                .id = it.key(),
                .displayName = it.value().isEmpty() ? u"Participant"_s : it.value(),
                .role = ParticipantRole::privateUser,
                .permission = ParticipantPermission::readWrite,
                .acceptance = ParticipantAcceptance::accepted,
            });
        }
    }
    return FileShareInfo(isOwner, canEdit, std::move(participants));
}

} // namespace lumivarka
