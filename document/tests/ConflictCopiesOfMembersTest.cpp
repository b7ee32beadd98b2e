// Sync clients that sync file by file leave conflict copies of meta.json and
// manuscript.md inside the package. Once the paper holds what such a copy
// holds, the copy goes to the archive like other conflict copies, and it is
// no item the next save writes back.

#include "document/DocumentSyncCoordinator.h"
#include "document/PaperDocument.h"
#include "document/PaperMeta.h"

#include "PackageFixtures.h"
#include "SyncTesting.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace lumivarka;
using lumivarka::testing::fileNode;

namespace {

// The two names follow different sync clients' patterns, a dotted suffix before the extension and
// a bracketed note after a space. Both have to be recognised as copies of a member.
const QString metaCopyName = u"meta.sync-conflict-20240102-103000-ABCDEFG.json"_s;
const QString manuscriptCopyName = u"manuscript (Ann's conflicted copy 2024-01-02).md"_s;
// Serves as the package's own meta.json and as its conflict copy, so both carry the same
// documentID. It lists no markdown digests.
const QByteArray membersMetaJson = R"({"documentID": "6F2B3C1D-1111-4222-8333-944455556666", "formatVersion": 1})";

// A package as the disk holds it, with conflict copies of both members beside them.
std::unique_ptr<PaperDocument> paperWithConflictCopies(const QByteArray& manuscriptCopy)
{
    PackageNodePtr root = PackageNode::makeDirectory(u"Draft.lumivarka"_s);
    // The loop variable is taken by value because elements of a braced list are const; the move
    // then hands that local pointer to addChild.
    for (PackageNodePtr node : {fileNode("# Ours\n", u"manuscript.md"_s), fileNode(membersMetaJson, u"meta.json"_s),
             fileNode(membersMetaJson, metaCopyName), fileNode(manuscriptCopy, manuscriptCopyName)})
        EXPECT_TRUE(root->addChild(std::move(node)));
    auto paper = PaperDocument::open(root);
    EXPECT_TRUE(paper.has_value());
    // EXPECT_TRUE does not end the function, so a failed open must still return something. Callers
    // get null and check it with ASSERT_NE before using the paper.
    return paper ? std::move(*paper) : nullptr;
}

} // namespace

TEST(ConflictCopiesOfMembersTest, TheCopiesAreListedAfterTheBlobCopies)
{
    QTemporaryDir folder;
    const QString package = folder.filePath(u"Draft.lumivarka"_s);
    // Besides the two members and their copies, the folder gets near misses: recovered and damaged
    // files, and a conflict copy of a file that is no member. Each holds just "x", so the listing
    // cannot depend on readable content.
    for (const QString& name : {u"manuscript.md"_s, u"meta.json"_s, metaCopyName, manuscriptCopyName,
             u"manuscript.recovered.md"_s, u"meta.damaged.json"_s, u"settings (conflicted copy).json"_s,
             u"crdt/manuscript.sync-conflict-20240102-103000-ABCDEFG.crdt"_s})
        lumivarka::testing::writeFixtureFile(package, name, "x");
    // The trailing "/inside" makes the conflict-like name a folder, which must not be listed as a
    // manuscript copy.
    lumivarka::testing::writeFixtureFile(package, u"manuscript_conflict-20240102-103000.md/inside"_s, "a folder");

    // QList equality compares order too: the blob copy comes first, then meta, then manuscript.
    EXPECT_EQ(unresolvedConflictCopies(package),
        (QList<ConflictCopy>{
            {ConflictCopy::Kind::crdtBlob, package + u"/crdt/manuscript.sync-conflict-20240102-103000-ABCDEFG.crdt"_s},
            {ConflictCopy::Kind::meta, package + u'/' + metaCopyName},
            {ConflictCopy::Kind::manuscript, package + u'/' + manuscriptCopyName},
        }));
}

TEST(ConflictCopiesOfMembersTest, APaperHoldsACopyOfItsManuscriptOnceItKeepsItsText)
{
    const QByteArray written = "# Written by a save on the other machine\n";
    struct Case {
        const char* name;
        QByteArray copy;
        QStringList digests; // of the package's meta.json
        bool merged;
        FileMap recovered;
    };
    // Row one matches the paper's text, so it needs no digest. Row two differs, but its digest is
    // in the package's meta.json, so nothing is recovered. Row three's text has no digest there,
    // so it is kept as manuscript.recovered.md before the copy counts as merged. Row four is not
    // valid UTF-8, so the copy stays unmerged.
    const QList<Case> cases{
        {"the manuscript itself", "# Ours\n", {}, true, {}},
        {"a text some save wrote", written, {markdownDigest(written)}, true, {}},
        {"a text no save wrote", "# Typed elsewhere\n", {markdownDigest(written)}, true,
            {{u"manuscript.recovered.md"_s, "# Typed elsewhere\n"}}},
        {"no text at all", "\xff\xfe", {}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<PaperDocument> paper = paperWithConflictCopies(c.copy);
        ASSERT_NE(paper, nullptr);
        // The copy must start out as an unknown item; otherwise its absence after the merge would
        // prove nothing.
        ASSERT_TRUE(paper->unknownPackageItems().contains(manuscriptCopyName));
        PaperMeta packageMeta;
        packageMeta.markdownDigests = c.digests;

        const PaperDocument::RemoteMergeOutcome outcome
            = paper->mergeRemote(RemotePackageState{.metaData = QJsonDocument(packageMeta.toJson()).toJson(),
                .conflictManuscriptData = c.copy,
                .conflictCopyName = manuscriptCopyName});
        EXPECT_EQ(outcome.conflictCopyMerged, c.merged);
        // Even a merged copy leaves the open text alone; differing text goes at most to a
        // recovered file.
        EXPECT_FALSE(outcome.textChanged);
        EXPECT_EQ(paper->manuscript(), u"# Ours\n"_s);
        EXPECT_EQ(paper->recoveredFiles(), c.recovered);
        EXPECT_EQ(paper->unknownPackageItems().contains(manuscriptCopyName), !c.merged)
            << "a merged copy is not written back";
        // The merge named just the manuscript copy, so the meta copy must remain an item that is
        // written back.
        EXPECT_TRUE(paper->unknownPackageItems().contains(metaCopyName));
    }
}

TEST(ConflictCopiesOfMembersTest, ACopyOfMetaMergesWhenItReads)
{
    for (const bool readable : {true, false}) {
        SCOPED_TRACE(readable ? "readable" : "damaged");
        std::unique_ptr<PaperDocument> paper = paperWithConflictCopies("# Ours\n");
        ASSERT_NE(paper, nullptr);
        // With no conflictManuscriptData set, metaData carries the content of the copy itself. A
        // lone "{" does not parse, so that copy stays unmerged and remains among the package's
        // items.
        const PaperDocument::RemoteMergeOutcome outcome = paper->mergeRemote(RemotePackageState{
            .metaData = readable ? membersMetaJson : QByteArray("{"), .conflictCopyName = metaCopyName});
        EXPECT_EQ(outcome.conflictCopyMerged, readable);
        EXPECT_EQ(paper->unknownPackageItems().contains(metaCopyName), !readable);
    }
}

// The coordinator hands both copies on, the manuscript's with the package's
// meta.json (which names what its saves wrote), and archives what merged.
TEST(ConflictCopiesOfMembersTest, MergedCopiesMoveToTheArchive)
{
    QTemporaryDir folder;
    QTemporaryDir data;
    // Puts the archive under the temporary data folder, where the checks at the end look for it.
    // It has to live as long as the coordinator does.
    const lumivarka::testing::DataHome home(data.path());
    const QString package = folder.filePath(u"Draft.lumivarka"_s);
    lumivarka::testing::writeFixtureFile(package, u"manuscript.md"_s, "# Ours\n");
    lumivarka::testing::writeFixtureFile(package, u"meta.json"_s, membersMetaJson);
    lumivarka::testing::writeFixtureFile(package, metaCopyName, membersMetaJson);
    lumivarka::testing::writeFixtureFile(package, manuscriptCopyName, "# Theirs\n");

    // Declared before the coordinator, whose callback holds a reference to it, so it is destroyed
    // after the coordinator.
    QList<RemotePackageState> states;
    DocumentSyncCoordinator coordinator(
        package, [] { return false; }, [] { return QSet<QString>(); },
        [&](const RemotePackageState& state) {
            // Stands in for a paper: it records each state and reports every conflict copy as
            // merged, which lets the coordinator archive it. The state without a copy name returns
            // false.
            states.append(state);
            return !state.conflictCopyName.isEmpty();
        });
    coordinator.scheduleRead();
    // Three states are due: one for each of the two copies and one for the package.
    ASSERT_TRUE(lumivarka::testing::waitUntil([&] { return states.size() == 3; }));
    // The third callback does not show that the file moves are finished, so background work is
    // drained before the disk is checked.
    lumivarka::testing::drainBackgroundWork();

    EXPECT_EQ(states[0], (RemotePackageState{.metaData = membersMetaJson, .conflictCopyName = metaCopyName}));
    EXPECT_EQ(states[1],
        (RemotePackageState{.metaData = membersMetaJson,
            .conflictManuscriptData = "# Theirs\n",
            .conflictCopyName = manuscriptCopyName}));
    EXPECT_TRUE(states[2].conflictCopyName.isEmpty()) << "then the package itself";
    const QString archive = data.path() + u"/Lumivarka/Resolved Conflicts/Draft.lumivarka/"_s;
    // Both halves matter: the copy must arrive in the archive under its own name and also be gone
    // from the package, so it was moved and not duplicated.
    for (const QString& name : {metaCopyName, manuscriptCopyName}) {
        EXPECT_TRUE(QFileInfo(archive + name).isFile()) << qPrintable(name);
        EXPECT_FALSE(QFileInfo::exists(package + u'/' + name)) << qPrintable(name);
    }
    // Archiving must take the copies alone and leave the real manuscript in place.
    EXPECT_TRUE(QFileInfo(package + u"/manuscript.md"_s).isFile());
}
