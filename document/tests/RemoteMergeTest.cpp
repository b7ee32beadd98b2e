/*
 * Covers merging the state of another copy of a package into an open paper. The state may bring a
 * CRDT blob, files, settings and metadata; a part that is missing or cannot be decoded leaves its
 * counterpart in the paper alone. A blob with shared history is merged edit by edit, while one
 * without it keeps the local text, sets the other text aside as a recovered file and adopts the
 * comments. The outcome flags speak of the CRDT alone, and changes elsewhere are announced by
 * signals. Many tests merge the same state twice, since a second merge must change nothing.
 */
#include "document/PaperDocument.h"

#include "PackageFixtures.h"
#include "document/DocumentSyncCoordinator.h"
#include "document/PaperMeta.h"
#include "platform/Json.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QStringList>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace lumivarka;
using lumivarka::testing::CriticalLog;

using Outcome = PaperDocument::RemoteMergeOutcome;

namespace {

const QString paperText = u"# Findings\n\nThe first paragraph holds a well known passage.\n\nThe end.\n"_s;
const QString quote = u"a well known passage"_s;
// A fixed time, so that comments and replies can be dated relative to each other without depending
// on the clock.
const Date commentTime = Date::fromUnixSeconds(1.7e9);

// The end is exclusive and both ends count UTF-16 units. In paperText the quote starts after 12
// units of heading and 26 of sentence and is 20 long, which gives 38 to 58. The passage must occur
// in the text, or the -1 from indexOf becomes a huge start.
ScalarRange utf16RangeOf(const QString& text, const QString& passage)
{
    const auto start = std::size_t(text.indexOf(passage));
    return {start, start + std::size_t(passage.size())};
}

std::unique_ptr<PaperDocument> paperWithComment()
{
    auto paper = std::make_unique<PaperDocument>(paperText, PaperSettings(), FileMap(), FileMap());
    PaperCRDTStore& store = paper->crdtStore();
    // The comment comes first because the mark that ties it to the text needs its id.
    auto id = store.addComment(u"Ann"_s, store.localActorID(), u"Source?"_s, commentTime, quote);
    EXPECT_TRUE(id && store.setCommentMark(utf16RangeOf(paperText, quote), *id));
    return paper;
}

// A copy of the paper's CRDT as another machine holds it: same history.
PaperCRDTStore remoteCopyOf(PaperDocument& paper)
{
    auto store = PaperCRDTStore::fromBlob(paper.crdtStore().saveFull());
    EXPECT_TRUE(store.has_value());
    return store ? std::move(*store) : PaperCRDTStore();
}

QStringList commentAndReplyBodies(PaperDocument& paper)
{
    QStringList bodies;
    const auto comments = paper.crdtStore().comments();
    EXPECT_TRUE(comments.has_value());
    for (const PaperComment& comment : comments.value_or(QList<PaperComment>())) {
        // Replies follow their comment, indented by two spaces, so one flat list shows both the
        // order and what belongs to what.
        bodies.append(comment.body);
        for (const PaperReply& reply : comment.replies)
            bodies.append(u"  "_s + reply.body);
    }
    return bodies;
}

SavedRevision revision(const char* id, double seconds)
{
    // Only id and time differ between these revisions; the 3 is the word count that a later test
    // checks.
    return {QString::fromUtf8(id), Date::fromSecondsSinceReferenceDate(seconds), u"AA"_s, 3, 7, QString()};
}

QByteArray metaWithRevisions(
    const QList<SavedRevision>& revisions, const QMap<QString, QString>& participants, bool trackHistory = true)
{
    PaperMeta meta;
    // A new id on each call, so the merged metadata does not share the id of the paper.
    meta.documentID = QUuid::createUuid();
    meta.revisions = revisions;
    meta.participants = participants;
    meta.trackHistory = trackHistory;
    return QJsonDocument(meta.toJson()).toJson();
}

QStringList revisionIDList(const PaperDocument& paper)
{
    QStringList ids;
    for (const SavedRevision& entry : paper.revisions())
        ids.append(entry.id);
    return ids;
}

} // namespace

TEST(RemoteMergeTest, TheOutcomeSaysWhatTheRemoteCRDTChanged)
{
    struct Case {
        const char* name;
        // Makes the remote blob from a copy of the paper's store.
        std::function<QByteArray(PaperCRDTStore& remote, const QString& commentID)> remoteBlob;
        Outcome expected;
        QString manuscript;
        QStringList comments;
    };
    const QString edited = paperText + u"A remote line.\n"_s;
    // A blob that loads sets crdtMerged even if it brought nothing new. A reply sets crdtChanged
    // as well, and only an edit of the text sets all three flags. A blob that does not load leaves
    // them all unset.
    const Case cases[] = {
        {"the same CRDT", [](PaperCRDTStore& remote, const QString&) { return remote.saveFull(); },
            {.crdtMerged = true}, paperText, {u"Source?"_s}},
        {"a remote reply",
            [](PaperCRDTStore& remote, const QString& id) {
                EXPECT_TRUE(remote.addReply(id, u"Bo"_s, remote.localActorID(), u"Smith 2020."_s, commentTime));
                return remote.saveFull();
            },
            {.crdtChanged = true, .crdtMerged = true}, paperText, {u"Source?"_s, u"  Smith 2020."_s}},
        {"a remote text edit",
            [&](PaperCRDTStore& remote, const QString&) {
                remote.updateText(edited);
                return remote.saveFull();
            },
            {.textChanged = true, .crdtChanged = true, .crdtMerged = true}, edited, {u"Source?"_s}},
        {"a blob that does not load", [](PaperCRDTStore&, const QString&) { return QByteArray("not a blob"); }, {},
            paperText, {u"Source?"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto paper = paperWithComment();
        // The remote copy is made from the saved store and shares its history, so this id names
        // the same comment there.
        const QString commentID = paper->crdtStore().comments()->front().id;
        PaperCRDTStore remote = remoteCopyOf(*paper);
        const RemotePackageState state{.crdtBlob = c.remoteBlob(remote, commentID)};

        int announced = 0;
        int manuscriptChanged = 0;
        QObject::connect(paper.get(), &PaperDocument::remoteChangesMerged, [&] { ++announced; });
        QObject::connect(paper.get(), &PaperContent::manuscriptChanged, [&] { ++manuscriptChanged; });
        // The recorded lines are shared between tests, so what earlier ones left has to go before
        // counting.
        CriticalLog::lines().clear();
        Outcome outcome;
        {
            CriticalLog log;
            outcome = paper->mergeRemote(state);
        }
        EXPECT_EQ(outcome, c.expected);
        EXPECT_EQ(paper->manuscript(), c.manuscript);
        EXPECT_EQ(commentAndReplyBodies(*paper), c.comments);
        // Text changes are announced by manuscriptChanged, so remoteChangesMerged is expected only
        // when something other than the text has changed.
        EXPECT_EQ(announced, c.expected.crdtChanged && !c.expected.textChanged ? 1 : 0);
        EXPECT_EQ(manuscriptChanged, c.expected.textChanged ? 1 : 0);
        EXPECT_EQ(CriticalLog::lines().size(), c.expected.crdtMerged ? 0 : 1);
        if (!c.expected.crdtMerged) {
            // The size is part of the message; the text "not a blob" is ten bytes long.
            EXPECT_TRUE(CriticalLog::lines().value(0).startsWith(u"Failed to merge remote crdt blob (10 bytes): "_s))
                << qPrintable(CriticalLog::lines().value(0));
        }

        // Two reads of one copy may interleave: the second merge changes nothing.
        EXPECT_EQ(paper->mergeRemote(state), Outcome{.crdtMerged = c.expected.crdtMerged});
        EXPECT_EQ(paper->manuscript(), c.manuscript);
        EXPECT_EQ(commentAndReplyBodies(*paper), c.comments);
    }
}

TEST(RemoteMergeTest, TextTypedButNotYetSynchronisedSurvivesTheMerge)
{
    auto paper = paperWithComment();
    PaperCRDTStore remote = remoteCopyOf(*paper);
    // The first 11 units are the heading and its line end, so this replaces the heading line and
    // keeps the rest, starting with the blank line.
    remote.updateText(u"# Findings, revised\n"_s + paperText.mid(11));
    const RemotePackageState state{.crdtBlob = remote.saveFull()};

    // The editor holds a line the paper has not seen yet; the flush hands it over.
    const QString typed = paperText + u"Typed a moment ago.\n"_s;
    // The connection ends with this object. Being declared after the paper, it goes first, so the
    // handler cannot run while the paper is being destroyed.
    const QObject editor;
    // The merge asks for this flush before it takes in the remote edits. The typed line thereby
    // becomes a local edit to merge, and is not overwritten by the merged text.
    QObject::connect(paper.get(), &PaperDocument::editorFlushRequested, &editor, [&] { paper->setManuscript(typed); });

    const Outcome outcome = paper->mergeRemote(state);
    EXPECT_EQ(outcome, (Outcome{.textChanged = true, .crdtChanged = true, .crdtMerged = true}));
    // The remote heading and the typed last line both survive, because they touch different places
    // of the common text.
    EXPECT_EQ(paper->manuscript(), u"# Findings, revised\n"_s + typed.mid(11));
    EXPECT_EQ(paper->crdtStore().text(), paper->manuscript());
}

TEST(RemoteMergeTest, AStateWithoutABlobMergesFilesSettingsAndMetaOnly)
{
    PaperSettings settings;
    // Each file here has a remote counterpart with the same name and other bytes, which shows that
    // the local version wins.
    auto paper = std::make_unique<PaperDocument>(
        paperText, settings, FileMap{{u"figure.png"_s, "local figure"}}, FileMap{{u"abc~_brand.yml"_s, "local"}});
    paper->revisions() = {revision("R1", 10), revision("R3", 30)};
    paper->participants() = {{u"AA"_s, u"Ann"_s}};

    PaperSettings remoteSettings = settings;
    Reference reference;
    reference.key = u"smith2020"_s;
    remoteSettings.references.append(reference);
    remoteSettings.numberSections = !settings.numberSections; // a plain setting: the local one stays

    SavedRevision changedDuplicate = revision("R1", 10);
    // Same id as a revision the paper already has but with another word count, so it shows if the
    // remote one replaces it.
    changedDuplicate.wordCount = 99;
    const RemotePackageState state{
        .media = {{u"figure.png"_s, "remote figure, same name"}, {u"chart.png"_s, "remote chart"}},
        .supplementFiles = {{u"data.csv"_s, "a,b"}},
        .brandFiles = {{u"abc~_brand.yml"_s, "remote"}, {u"abc~logo.svg"_s, "<svg/>"}},
        .settingsData = json::toIndentedBytes(remoteSettings.toJson()),
        .metaData = metaWithRevisions(
            {revision("R4", 40), changedDuplicate, revision("R2", 20)}, {{u"AA"_s, u"Annie"_s}, {u"BB"_s, u"Bo"_s}}),
    };

    int announced = 0;
    int contentChanged = 0;
    QObject::connect(paper.get(), &PaperDocument::remoteChangesMerged, [&] { ++announced; });
    QObject::connect(paper.get(), &PaperContent::contentChanged, [&] { ++contentChanged; });
    // The outcome stays empty although files, settings and revisions change below, because it
    // reports on the CRDT and the state has no blob.
    EXPECT_EQ(paper->mergeRemote(state), Outcome{});

    EXPECT_EQ(paper->media(), (FileMap{{u"chart.png"_s, "remote chart"}, {u"figure.png"_s, "local figure"}}));
    EXPECT_EQ(paper->supplementFiles(), (FileMap{{u"data.csv"_s, "a,b"}}));
    EXPECT_EQ(paper->brandFiles(), (FileMap{{u"abc~_brand.yml"_s, "local"}, {u"abc~logo.svg"_s, "<svg/>"}}));
    ASSERT_EQ(paper->settings().references.size(), 1);
    EXPECT_EQ(paper->settings().references.front().key, u"smith2020"_s);
    EXPECT_EQ(paper->settings().numberSections, settings.numberSections);
    // The remote list came as R4, R1, R2, so the merged list is ordered by time and not by
    // arrival.
    EXPECT_EQ(revisionIDList(*paper), (QStringList{u"R1"_s, u"R2"_s, u"R3"_s, u"R4"_s}));
    EXPECT_EQ(paper->revisions().front().wordCount, 3) << "a known id is not taken again";
    // A participant known on both sides keeps the local name; only unknown ones are added.
    EXPECT_EQ(paper->participants(), (QMap<QString, QString>{{u"AA"_s, u"Ann"_s}, {u"BB"_s, u"Bo"_s}}));
    // Files, settings and metadata together lead to a single announcement.
    EXPECT_EQ(announced, 1);
    EXPECT_GE(contentChanged, 1);

    // Again: nothing left to do.
    announced = 0;
    contentChanged = 0;
    EXPECT_EQ(paper->mergeRemote(state), Outcome{});
    EXPECT_EQ(announced, 0);
    EXPECT_EQ(contentChanged, 0);

    // A meta.json that differs only in its history flag, and members that do
    // not decode, change nothing.
    const RemotePackageState quiet{
        .settingsData = "[not settings]",
        .metaData = metaWithRevisions(paper->revisions(), paper->participants(), false),
    };
    EXPECT_EQ(paper->mergeRemote(quiet), Outcome{});
    EXPECT_EQ(paper->mergeRemote(RemotePackageState{.metaData = "{broken"}), Outcome{});
    EXPECT_EQ(announced, 0);
    EXPECT_EQ(contentChanged, 0);
    EXPECT_EQ(revisionIDList(*paper).size(), 4);
}

TEST(RemoteMergeTest, ACopyTypedApartKeepsBothTextsAndTheCommentsOfBoth)
{
    auto paper = paperWithComment();
    const QString localText = paperText + u"Only here.\n"_s;
    paper->setManuscript(localText);

    // The other machine saved without history: its blob shares nothing but
    // the common base with ours, and its comments have new ids.
    const QString remoteText = paperText + u"Only there.\n"_s;
    const QString otherQuote = u"The first paragraph"_s;
    PaperComment remoteComment{.id = u"X"_s,
        .range = utf16RangeOf(remoteText, otherQuote),
        .author = u"Bo"_s,
        .authorID = u"BB"_s,
        .body = u"Cite it."_s,
        .createdAt = commentTime.addingSeconds(60),
        .resolved = true,
        .replies = {{u"Y"_s, u"Ann"_s, u"AA"_s, u"Done."_s, commentTime.addingSeconds(120)}},
        .quote = otherQuote};
    // A copy of the local comment under its own id, with one reply more. The merge has to add the
    // reply to the existing comment and not list the comment twice.
    PaperComment known = paper->crdtStore().comments()->front();
    known.replies = {{u"Z"_s, u"Bo"_s, u"BB"_s, u"Which one?"_s, commentTime.addingSeconds(30)}};
    const RemotePackageState state{
        .crdtBlob = PaperCRDTStore::historyFreeBlob(remoteText, {known, remoteComment}).blob};

    const Outcome outcome = paper->mergeRemote(state);
    // The text flag stays unset although the other text differs: it is set aside, not merged into
    // the manuscript.
    EXPECT_EQ(outcome, (Outcome{.crdtChanged = true, .crdtMerged = true}));
    EXPECT_EQ(paper->manuscript(), localText);
    EXPECT_EQ(paper->recoveredFiles().value(u"manuscript.recovered.md"_s), remoteText.toUtf8());
    // The remote comment comes first although it was written later; its quote stands earlier in
    // the text.
    EXPECT_EQ(
        commentAndReplyBodies(*paper), (QStringList{u"Cite it."_s, u"  Done."_s, u"Source?"_s, u"  Which one?"_s}));
    const QList<PaperComment> comments = *paper->crdtStore().comments();
    EXPECT_EQ(comments.at(0).range, utf16RangeOf(localText, otherQuote)) << "anchored where its quote is";
    EXPECT_TRUE(comments.at(0).resolved);
    EXPECT_EQ(comments.at(1).range, utf16RangeOf(localText, quote));

    // The same copy again adds nothing; another text of it is kept beside the first.
    EXPECT_EQ(paper->mergeRemote(state), Outcome{.crdtMerged = true});
    EXPECT_EQ(commentAndReplyBodies(*paper).size(), 4);
    // The same text is not stored a second time, so a copy that is read again and again does not
    // fill the package.
    EXPECT_EQ(paper->recoveredFiles().size(), 1);

    const QString laterText = remoteText + u"And more.\n"_s;
    // The blob has no comments and its text goes to a recovered file, so crdtChanged stays unset.
    // The local comments are not removed for being absent there.
    EXPECT_EQ(paper->mergeRemote({.crdtBlob = PaperCRDTStore::historyFreeBlob(laterText, {}).blob}),
        Outcome{.crdtMerged = true});
    EXPECT_EQ(paper->recoveredFiles().value(u"manuscript.recovered-2.md"_s), laterText.toUtf8());
    EXPECT_EQ(paper->manuscript(), localText);
}

// The sync coordinator reads the paper's own package too: the damaged blob the
// open kept for recovery is this paper's, not another copy's, and the blob a
// save wrote holds nothing new.
TEST(RemoteMergeTest, ThePapersOwnBlobIsNoRemoteCopy)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Paper.lumivarka"_s);
    {
        PaperDocument paper(u"Text.\n"_s, PaperSettings(), {}, {});
        ASSERT_TRUE(paper.save(path).has_value());
    }
    QFile blob(path + u"/crdt/manuscript.crdt"_s);
    // Opening for writing alone empties the file, so nothing of the real blob is left behind the
    // damaged bytes.
    ASSERT_TRUE(blob.open(QIODevice::WriteOnly));
    blob.write("damaged!!!");
    blob.close();

    auto opened = PaperDocument::openPackage(path);
    ASSERT_TRUE(opened.has_value());
    PaperDocument& paper = **opened;
    const auto own = DocumentSyncCoordinator::readPackageState(path, {});
    ASSERT_TRUE(own.has_value());
    CriticalLog::lines().clear();
    {
        CriticalLog log;
        // A foreign blob that does not load is logged as an error. This one is recognised as the
        // paper's own before it is loaded, so there is neither a merge nor a log line.
        EXPECT_EQ(paper.mergeRemote(*own), Outcome{});
        ASSERT_TRUE(paper.save(path).has_value());
        const auto saved = DocumentSyncCoordinator::readPackageState(path, {});
        ASSERT_TRUE(saved.has_value());
        // The save has written a good blob by now, and even crdtMerged stays unset: the paper's
        // own blob is not merged at all.
        EXPECT_EQ(paper.mergeRemote(*saved), Outcome{});
    }
    EXPECT_TRUE(CriticalLog::lines().isEmpty()) << qPrintable(CriticalLog::lines().join(u'\n'));
    // The text outlives the loss of the blob.
    EXPECT_EQ(paper.manuscript(), u"Text.\n"_s);
}

TEST(RemoteMergeTest, AReadThatArrivesAfterTheNextSaveIsStillThePapersOwn)
{
    // A read of the package can start before a save and hand its state on
    // after it: the blob it found is an older one of this paper's, no
    // foreign copy, with or without history.
    for (const bool trackHistory : {false, true}) {
        SCOPED_TRACE(trackHistory ? "with history" : "without history");
        QTemporaryDir dir;
        const QString path = dir.filePath(u"Paper.lumivarka"_s);
        PaperDocument paper(u"Text.\n"_s, PaperSettings(), {}, {});
        paper.setTrackHistory(trackHistory);
        ASSERT_TRUE(paper.save(path).has_value());
        // Taken before the next save but merged after it, as a slow reader would do.
        const auto earlier = DocumentSyncCoordinator::readPackageState(path, {});
        ASSERT_TRUE(earlier.has_value());
        paper.setManuscript(u"Text.\n\nMore text.\n"_s);
        ASSERT_TRUE(paper.save(path).has_value());

        // Only the text flag is checked here; whether the older blob counts as merged is left
        // open.
        EXPECT_FALSE(paper.mergeRemote(*earlier).textChanged);
        EXPECT_EQ(paper.manuscript(), u"Text.\n\nMore text.\n"_s);
        EXPECT_TRUE(paper.recoveredFiles().isEmpty()) << qPrintable(paper.recoveredFiles().keys().join(u", "_s));
        ASSERT_TRUE(paper.save(path).has_value());
        // Recovered files would reach the package with the save, so the folder is checked as well
        // as the paper in memory.
        EXPECT_TRUE(QDir(path).entryList({u"*recovered*"_s}).isEmpty());
    }
}
