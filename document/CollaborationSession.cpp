/*
 * Derives four cached sharing values from one optional share-info object and signals only those
 * that changed. Both refresh() overloads end in the pointer version, where null selects the values
 * of a local paper.
 */
#include "document/CollaborationSession.h"

namespace lumivarka {

namespace {

template <typename T, typename Signal>
void assign(T& field, const T& value, CollaborationSession* session, Signal changed)
{
    if (field == value)
        return;
    // Stored before the signal goes out, so a directly connected slot that calls the getter reads
    // the new value.
    field = value;
    Q_EMIT(session->*changed)();
}

} // namespace

CollaborationSession::CollaborationSession(QObject* parent)
    : QObject(parent)
{
}

CollaborationSession::~CollaborationSession() = default;

void CollaborationSession::refresh(const ShareInfo* shareInfo)
{
    assign(m_isShared, shareInfo != nullptr, this, &CollaborationSession::isSharedChanged);
    assign(m_isOwner, shareInfo ? shareInfo->currentUserIsOwner() : false, this, &CollaborationSession::isOwnerChanged);
    assign(m_canEdit, shareInfo ? shareInfo->currentUserCanEdit() : true, this, &CollaborationSession::canEditChanged);
    assign(m_participants, shareInfo ? shareInfo->participantSummaries() : QList<ParticipantSummary>(), this,
        &CollaborationSession::participantsChanged);
}

void CollaborationSession::refresh(const std::optional<FileShareInfo>& shareInfo)
{
    // The cast makes the conditional a base-class pointer, which selects the overload above.
    refresh(shareInfo ? &*shareInfo : static_cast<const ShareInfo*>(nullptr));
}

} // namespace lumivarka
