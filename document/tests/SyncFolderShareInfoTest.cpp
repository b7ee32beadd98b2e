// A paper in a folder that a file sync client keeps counts as shared; the
// people taking part are those who wrote it.

#include "document/SyncFolderShareInfo.h"
#include "document/ShareInfo.h"

#include "PackageFixtures.h"
#include "platform/PreferencesStore.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace lumivarka;
using lumivarka::testing::writeFixtureFile;

TEST(SyncFolderShareInfoTest, TheMarkOfASyncClientAboveThePackageMakesItShared)
{
    struct Case {
        const char* name;
        QString mark; // made in the synced root; a trailing "/" makes a folder
        std::optional<SyncClient> client;
    };
    const Case cases[] = {
        {"Syncthing", u".stfolder/"_s, SyncClient::syncthing},
        {"Syncthing, older file mark", u".stfolder"_s, SyncClient::syncthing},
        {"Nextcloud", u".sync_4f2a9c01d3e5.db"_s, SyncClient::nextcloud},
        {"ownCloud, older journal name", u"._sync_4f2a9c01d3e5.db"_s, SyncClient::nextcloud},
        {"Dropbox", u".dropbox"_s, SyncClient::dropbox},
        {"Dropbox cache", u".dropbox.cache/"_s, SyncClient::dropbox},
        {"Seafile", u".seafile-data/"_s, SyncClient::seafile},
        {"no mark", {}, std::nullopt},
        {"a name that only looks alike", u".sync_notes.txt"_s, std::nullopt},
        {"a mark that is not hidden", u"stfolder/"_s, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString root = dir.filePath(u"Synced"_s);
        ASSERT_TRUE(QDir().mkpath(root + u"/Drafts/2024"_s));
        if (c.mark.endsWith(u'/'))
            ASSERT_TRUE(QDir().mkpath(root + u'/' + c.mark));
        else if (!c.mark.isEmpty())
            writeFixtureFile(root, c.mark, "x");
        const QString paper = root + u"/Drafts/2024/Paper.lumivarka"_s;
        ASSERT_TRUE(QDir().mkpath(paper));

        EXPECT_EQ(syncClientKeeping(paper), c.client);
        const SyncFolderShareInfoProvider provider;
        const std::optional<FileShareInfo> info = FileShareInfo::read(paper, provider);
        EXPECT_EQ(info.has_value(), c.client.has_value());
        if (info) {
            EXPECT_TRUE(info->currentUserCanEdit());
            EXPECT_FALSE(info->currentUserIsOwner());
        }
        // A folder beside the synced one is not synced.
        EXPECT_EQ(syncClientKeeping(dir.filePath(u"Paper.lumivarka"_s)), std::nullopt);
    }
}

TEST(SyncFolderShareInfoTest, PCloudDriveAndFoldersNamedInThePreferencesCount)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString inDrive = dir.filePath(u"pCloudDrive/Papers/Paper.lumivarka"_s);
    const QString inNamed = dir.filePath(u"Shared with Lab/Paper.lumivarka"_s);
    const QString inNamedLookAlike = dir.filePath(u"Shared with Lab 2/Paper.lumivarka"_s);
    for (const QString& path : {inDrive, inNamed, inNamedLookAlike})
        ASSERT_TRUE(QDir().mkpath(path));

    EXPECT_EQ(syncClientKeeping(inDrive), SyncClient::pcloud);
    EXPECT_EQ(syncClientKeeping(inNamed), std::nullopt);

    PreferencesStore preferences(dir.filePath(u"preferences.ini"_s));
    const SyncFolderShareInfoProvider provider(&preferences);
    EXPECT_FALSE(provider.attributes(inNamed)->isShared.value_or(true));
    // Read at each lookup: no restart needed.
    preferences.setStringList(preferenceKeys::syncFolderRoots, {dir.filePath(u"Shared with Lab/"_s)});
    EXPECT_TRUE(provider.attributes(inNamed)->isShared.value_or(false));
    EXPECT_FALSE(provider.attributes(inNamedLookAlike)->isShared.value_or(true));
}

TEST(SyncFolderShareInfoTest, ThePeopleTakingPartAreThePapersWriters)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir().mkpath(dir.filePath(u".stfolder"_s)));
    const QString paper = dir.filePath(u"Paper.lumivarka"_s);
    const QMap<QString, QString> writers{{u"0A1B"_s, u"Ann Lee"_s}, {u"FF00"_s, QString()}};

    const SyncFolderShareInfoProvider provider;
    const std::optional<FileShareInfo> info = FileShareInfo::read(paper, provider, writers);
    ASSERT_TRUE(info);
    const QList<ParticipantSummary> expected{
        {u"0A1B"_s, u"Ann Lee"_s, ParticipantRole::privateUser, ParticipantPermission::readWrite,
            ParticipantAcceptance::accepted},
        {u"FF00"_s, u"Participant"_s, ParticipantRole::privateUser, ParticipantPermission::readWrite,
            ParticipantAcceptance::accepted},
    };
    EXPECT_EQ(info->participantSummaries(), expected);

    // A paper nobody shares lists nobody.
    const LocalShareInfoProvider local;
    EXPECT_FALSE(FileShareInfo::read(paper, local, writers));
}
