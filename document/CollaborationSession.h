#pragma once

// A window's view of whether its paper is shared, whether this user owns it
// and may edit it, and who takes part. One per window, owned by the window;
// it starts as a local paper (not shared, not the owner, can edit, nobody
// listed) and changes only through refresh(), which the window calls when it
// starts following the paper's file and after every merge of a remote copy:
//
//   session.refresh(FileShareInfo::read(path, provider));
//   paper.setShared(session.isShared());
//
// Sharing is not polled. Each property emits its own signal when its value
// changes. Main thread only.

#include "document/ShareInfo.h"

#include <QList>
#include <QObject>

#include <optional>

namespace lumivarka {

class CollaborationSession : public QObject {
    Q_OBJECT

public:
    explicit CollaborationSession(QObject* parent = nullptr);
    ~CollaborationSession() override;

    bool isShared() const { return m_isShared; }
    bool isOwner() const { return m_isOwner; }
    bool canEdit() const { return m_canEdit; }
    const QList<ParticipantSummary>& participants() const { return m_participants; }

    // With share info: shared, and the other three from it. Without (null):
    // back to the local state. All four are assigned on every call, in the
    // order isShared, isOwner, canEdit, participants.
    void refresh(const ShareInfo* shareInfo);
    void refresh(const std::optional<FileShareInfo>& shareInfo);

Q_SIGNALS:
    void isSharedChanged();
    void isOwnerChanged();
    void canEditChanged();
    void participantsChanged();

private:
    bool m_isShared = false;
    bool m_isOwner = false;
    bool m_canEdit = true;
    QList<ParticipantSummary> m_participants;
};

} // namespace lumivarka
