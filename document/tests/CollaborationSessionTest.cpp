/*
 * Checks how the sharing attributes of a file become a FileShareInfo, and how a
 * CollaborationSession takes that info over and reports what changed. A fake provider hands fixed
 * attributes to FileShareInfo::read, and the result is compared whole, participants included. The
 * session tests then pass such info, or none, to refresh and look at four properties and their
 * change signals. A session keeps its state between refreshes, so each expectation there depends
 * on the calls before it.
 */
#include "document/CollaborationSession.h"
#include "document/ShareInfo.h"
#include "document/ShareInfoProvider.h"

#include <gtest/gtest.h>

#include <QStringList>

using namespace Qt::StringLiterals;
using namespace lumivarka;

namespace {

// Plays the sharing attributes a syncing service would give a file.
class FakeShareInfoProvider final : public ShareInfoProvider {
public:
    // A nullopt here plays attributes that could not be read, which differs from attributes that
    // say the file is not shared.
    explicit FakeShareInfoProvider(std::optional<SharedItemAttributes> attributes)
        : m_attributes(std::move(attributes))
    {
    }
    std::optional<SharedItemAttributes> attributes(const QString& path) const override
    {
        // The override is const, so the list it records into has to be mutable. The test reads it
        // back to see which paths were asked for, and how often.
        requestedPaths.append(path);
        return m_attributes;
    }
    mutable QStringList requestedPaths;

private:
    std::optional<SharedItemAttributes> m_attributes;
};

// The entry a read is expected to make for the owner: a fixed id, read-write and accepted,
// whatever the current user's own role and permissions are.
ParticipantSummary ownerNamed(const QString& name)
{
    return {
        u"owner"_s, name, ParticipantRole::owner, ParticipantPermission::readWrite, ParticipantAcceptance::accepted};
}

} // namespace

TEST(ShareInfoTest, ReadsTheSharingAttributesOfTheFile)
{
    // The stray spaces and the newline belong to the test: the parts must come out joined as "Ann
    // Lee".
    const PersonNameComponents ann{u" Ann "_s, u"Lee\n"_s};
    struct Case {
        const char* name;
        std::optional<SharedItemAttributes> attributes;
        std::optional<FileShareInfo> expected;
    };
    // FileShareInfo takes is-owner, can-edit and the participants, in that order. A missing role
    // counts as not the owner and missing permissions as not editable. Missing name components
    // give no participants, while components that are present but blank give one named "Owner".
    const Case cases[] = {
        {"attributes that cannot be read", std::nullopt, std::nullopt},
        {"a file nobody shares", SharedItemAttributes{.isShared = false}, std::nullopt},
        {"no shared flag at all", SharedItemAttributes{.currentUserRole = SharedItemRole::owner}, std::nullopt},
        {"the owner can edit whatever the permissions say",
            SharedItemAttributes{true, SharedItemRole::owner, SharedItemPermissions::readOnly, ann},
            FileShareInfo(true, true, {ownerNamed(u"Ann Lee"_s)})},
        {"no role and read-only permissions",
            SharedItemAttributes{true, std::nullopt, SharedItemPermissions::readOnly, std::nullopt},
            FileShareInfo(false, false, {})},
        {"a participant with read-write permissions",
            SharedItemAttributes{true, SharedItemRole::participant, SharedItemPermissions::readWrite, ann},
            FileShareInfo(false, true, {ownerNamed(u"Ann Lee"_s)})},
        {"a participant without permissions",
            SharedItemAttributes{true, SharedItemRole::participant, std::nullopt, std::nullopt},
            FileShareInfo(false, false, {})},
        {"owner name parts that format to nothing",
            SharedItemAttributes{true, SharedItemRole::participant, SharedItemPermissions::readWrite,
                PersonNameComponents{u" \t"_s, QString()}},
            FileShareInfo(false, true, {ownerNamed(u"Owner"_s)})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FakeShareInfoProvider provider(c.attributes);
        const std::optional<FileShareInfo> info = FileShareInfo::read(u"/papers/Draft.lumivarka"_s, provider);
        EXPECT_EQ(info, c.expected);
        // Comparing with a list of one path also checks that the provider is asked just once for
        // each read, with the path unaltered.
        EXPECT_EQ(provider.requestedPaths, QStringList{u"/papers/Draft.lumivarka"_s});
    }
}

TEST(ShareInfoTest, ThisPlatformReportsALocalUnsharedPaper)
{
    const LocalShareInfoProvider provider;
    EXPECT_EQ(FileShareInfo::read(u"/papers/Draft.lumivarka"_s, provider), std::nullopt);

    // No share info must not be taken for a read-only paper: a local file stays editable.
    CollaborationSession session;
    session.refresh(FileShareInfo::read(u"/papers/Draft.lumivarka"_s, provider));
    EXPECT_FALSE(session.isShared());
    EXPECT_FALSE(session.isOwner());
    EXPECT_TRUE(session.canEdit());
    EXPECT_TRUE(session.participants().isEmpty());
}

TEST(CollaborationSessionTest, RefreshFollowsTheShareInfoAndFallsBackToLocal)
{
    CollaborationSession session;
    // Each signal adds its name, so the list checks which signals came and also their order.
    QStringList changes;
    QObject::connect(&session, &CollaborationSession::isSharedChanged, [&] { changes.append(u"isShared"_s); });
    QObject::connect(&session, &CollaborationSession::isOwnerChanged, [&] { changes.append(u"isOwner"_s); });
    QObject::connect(&session, &CollaborationSession::canEditChanged, [&] { changes.append(u"canEdit"_s); });
    QObject::connect(&session, &CollaborationSession::participantsChanged, [&] { changes.append(u"participants"_s); });

    // A shared paper the user may only read.
    const FileShareInfo readOnly(false, false, {ownerNamed(u"Ann Lee"_s)});
    session.refresh(readOnly);
    EXPECT_TRUE(session.isShared());
    EXPECT_FALSE(session.isOwner());
    EXPECT_FALSE(session.canEdit());
    EXPECT_EQ(session.participants(), QList<ParticipantSummary>{ownerNamed(u"Ann Lee"_s)});
    // A new session is unshared, not owned, editable and without participants. The owner flag
    // stays false here, so its signal must not appear.
    EXPECT_EQ(changes, (QStringList{u"isShared"_s, u"canEdit"_s, u"participants"_s}));

    // The same facts again change nothing.
    changes.clear();
    session.refresh(readOnly);
    EXPECT_TRUE(changes.isEmpty());

    // Unshared again: all four go back, can-edit to true.
    session.refresh(std::nullopt);
    EXPECT_FALSE(session.isShared());
    EXPECT_FALSE(session.isOwner());
    EXPECT_TRUE(session.canEdit());
    EXPECT_TRUE(session.participants().isEmpty());
    // The owner flag was false before this refresh too, so again three signals come and not four.
    EXPECT_EQ(changes, (QStringList{u"isShared"_s, u"canEdit"_s, u"participants"_s}));

    // Any implementation of the interface will do.
    session.refresh(static_cast<const ShareInfo*>(&readOnly));
    // The pointer form of refresh is used here; a null pointer has the same effect as nullopt.
    EXPECT_TRUE(session.isShared());
    session.refresh(nullptr);
    EXPECT_FALSE(session.isShared());
}
