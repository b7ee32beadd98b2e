#include "document/VersionHistory.h"

#include "platform/Json.h"
#include "platform/PreferencesStore.h"

#include "testing/JsonTesting.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace lumivarka;

namespace {

const QString me = u"AAAA"_s;
const QString collaborator = u"BBBB"_s;

Date referenceTime(double seconds)
{
    return Date::fromSecondsSinceReferenceDate(seconds);
}

HistoryContext recording(const QString& actor = me)
{
    return HistoryContext{.trackHistory = true, .localActorID = actor, .documentID = QUuid::createUuid()};
}

class VersionHistoryTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    PreferencesStore preferences{dir.filePath(u"prefs.ini"_s)};
};

} // namespace

TEST(TextHashTest, IsSixtyFourBitFnv1aOfTheUtf8Bytes)
{
    EXPECT_EQ(textHash(u""), qint64(0xcbf29ce484222325ULL));
    EXPECT_EQ(textHash(u"a"), qint64(0xaf63dc4c8601ec8cULL));
    EXPECT_EQ(textHash(u"foobar"), qint64(0x85944171f73967e8ULL));
    EXPECT_EQ(textHash(u"é"), textHash(QString::fromUtf8("\xc3\xa9")));
    EXPECT_LT(textHash(u""), 0) << "the bit pattern is read as a signed number";
}

// The history counts a version's words as the outline and the export sheet
// count the paper's: the body's prose only.
TEST(WordCountTest, CountsProseAsTheLengthCountsDo)
{
    struct Case {
        const char* name;
        QString text;
        qsizetype words;
    };
    const Case cases[] = {
        {"empty", u""_s, 0},
        {"only blanks", u" \t\n\r\n "_s, 0},
        {"two words", u"hello world"_s, 2},
        {"separators repeat and lead", u"  one\n\ntwo\t\tthree  "_s, 3},
        {"heading words count, its marks do not", u"# Title well, yes."_s, 3},
        {"citation and cross-reference tokens count nothing", u"See [@smith2020] and [#fig1]."_s, 3},
        {"markers, code and tables count nothing",
            u"<!-- lumivarka-id: tbl1 -->\n| a | b |\n|---|---|\n| 1 | 2 |\n\n```python\nx = 1\n```\n\nDone."_s, 1},
        {"emphasis and links count their words", u"A *big* [world](https://x.org)."_s, 3},
        {"abstracts count apart, as the outline shows them",
            u"<!-- lumivarka-abstract: en -->\n## Abstract\n\nFour words of summary.\n\n# Intro\n\nTwo words."_s, 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(wordCount(c.text), c.words) << c.name;
}

TEST(LocalUserDisplayNameTest, TakesTheFullNameFromTheAccountComment)
{
    struct Case {
        const char* name;
        QByteArray comment;
        QString displayName;
    };
    const Case cases[] = {
        {"a plain name", "Ada Lovelace", u"Ada Lovelace"_s},
        {"the rest after a comma is not the name", "Ada Lovelace,Room 4,555-1234,,", u"Ada Lovelace"_s},
        {"blanks and line breaks are trimmed", " Ada Lovelace\n", u"Ada Lovelace"_s},
        {"UTF-8", "Ad\xc3\xa8le", u"Adèle"_s},
        {"empty", "", u"Author"_s},
        {"only blanks", " \t\n", u"Author"_s},
        {"nothing before the comma", ",Room 4", u"Author"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(displayNameFromAccountComment(c.comment), c.displayName) << c.name;
    EXPECT_FALSE(localUserDisplayName().isEmpty());
}

TEST(SavedRevisionTest, ReadsAndWritesItsSixKeys)
{
    const auto revision = SavedRevision::fromJson(lumivarka::testing::parse(R"({
        "id": "5B8C9F0E-0000-4000-8000-000000000001", "timestamp": 700000000.25, "authorID": "AB12",
        "wordCount": 42, "textHash": -9007199254740993, "headsBase64": "AAEC"})"));
    ASSERT_TRUE(revision.has_value());
    EXPECT_EQ(revision->timestamp, referenceTime(700000000.25));
    EXPECT_EQ(revision->textHash, -9007199254740993);
    EXPECT_EQ(SavedRevision::fromJson(revision->toJson()), revision);

    const auto withoutHeads = SavedRevision::fromJson(
        lumivarka::testing::parse(R"({"id": "x", "timestamp": 1, "authorID": "AB", "wordCount": 0, "textHash": 0})"));
    ASSERT_TRUE(withoutHeads.has_value());
    EXPECT_EQ(withoutHeads->headsBase64, u""_s);
    EXPECT_EQ(withoutHeads->toJson().value(u"headsBase64"_s), u""_s);

    for (const char* broken : {R"({"timestamp": 1, "authorID": "AB", "wordCount": 0, "textHash": 0})",
             R"({"id": "x", "timestamp": "yesterday", "authorID": "AB", "wordCount": 0, "textHash": 0})",
             R"({"id": "x", "timestamp": 1, "authorID": "AB", "wordCount": 1.5, "textHash": 0})",
             R"({"id": "x", "timestamp": 1, "authorID": "AB", "wordCount": 0, "textHash": 0, "headsBase64": 7})"})
        EXPECT_FALSE(SavedRevision::fromJson(lumivarka::testing::parse(broken)).has_value()) << broken;
}

TEST_F(VersionHistoryTest, SnapshotsCoalesceWithin180SecondsOfTheSameAuthor)
{
    struct Step {
        QString text;
        QString actor;
        double time;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<std::pair<QString, double>> entries; // author and timestamp
    };
    const Case cases[] = {
        {"unchanged text adds nothing", {{u"a"_s, me, 0}, {u"a"_s, me, 500}}, {{me, 0}}},
        {"100 s apart: one entry with the later time", {{u"a"_s, me, 0}, {u"a b"_s, me, 100}}, {{me, 100}}},
        {"a run of edits stays one entry", {{u"a"_s, me, 0}, {u"a b"_s, me, 170}, {u"a b c"_s, me, 340}}, {{me, 340}}},
        {"200 s apart: two entries", {{u"a"_s, me, 0}, {u"a b"_s, me, 200}}, {{me, 0}, {me, 200}}},
        {"exactly 180 s starts a new entry", {{u"a"_s, me, 0}, {u"a b"_s, me, 180}}, {{me, 0}, {me, 180}}},
        {"179.9 s still coalesces", {{u"a"_s, me, 0}, {u"a b"_s, me, 179.9}}, {{me, 179.9}}},
        {"another author in between starts a new entry",
            {{u"a"_s, me, 0}, {u"a b"_s, collaborator, 10}, {u"a b c"_s, me, 20}},
            {{me, 0}, {collaborator, 10}, {me, 20}}},
    };
    for (const Case& c : cases) {
        QList<SavedRevision> revisions;
        for (const Step& step : c.steps)
            recordRevisionIfNeeded(revisions, recording(step.actor), step.text, u"HEADS"_s, referenceTime(step.time));
        ASSERT_EQ(revisions.size(), qsizetype(c.entries.size())) << c.name;
        for (qsizetype i = 0; i < revisions.size(); ++i) {
            EXPECT_EQ(revisions[i].authorID, c.entries[i].first) << c.name;
            EXPECT_EQ(revisions[i].timestamp, referenceTime(c.entries[i].second)) << c.name;
        }
    }
}

TEST_F(VersionHistoryTest, ACoalescedEntryKeepsItsIdAndTakesTheNewState)
{
    QList<SavedRevision> revisions;
    recordRevisionIfNeeded(revisions, recording(), u"one", u"H1"_s, referenceTime(0));
    ASSERT_EQ(revisions.size(), 1);
    const QString id = revisions[0].id;
    EXPECT_TRUE(json::parseUuid(id).has_value()) << qPrintable(id);
    EXPECT_EQ(id, id.toUpper());
    EXPECT_EQ(revisions[0].wordCount, 1);

    recordRevisionIfNeeded(revisions, recording(), u"one two three", u"H2"_s, referenceTime(60));
    ASSERT_EQ(revisions.size(), 1);
    EXPECT_EQ(revisions[0].id, id);
    EXPECT_EQ(revisions[0].wordCount, 3);
    EXPECT_EQ(revisions[0].textHash, textHash(u"one two three"));
    EXPECT_EQ(revisions[0].headsBase64, u"H2"_s);
}

TEST_F(VersionHistoryTest, NothingIsRecordedWithHistoryOffUnlessShared)
{
    HistoryContext off = recording();
    off.trackHistory = false;
    QList<SavedRevision> revisions;
    QMap<QString, QString> participants;
    recordRevisionIfNeeded(revisions, off, u"text", u"H"_s, referenceTime(0));
    rememberLocalParticipant(participants, off, preferences);
    EXPECT_TRUE(revisions.isEmpty());
    EXPECT_TRUE(participants.isEmpty());
    EXPECT_FALSE(preferences.contains(ownActorsKey(off.documentID)));

    HistoryContext shared = off;
    shared.isShared = true;
    recordRevisionIfNeeded(revisions, shared, u"text", u"H"_s, referenceTime(0));
    rememberLocalParticipant(participants, shared, preferences);
    EXPECT_EQ(revisions.size(), 1);
    EXPECT_EQ(participants.value(me), localUserDisplayName());
    EXPECT_EQ(ownActors(shared.documentID, preferences), QStringList{me});
}

TEST_F(VersionHistoryTest, TheLocalParticipantNeverOverwritesAName)
{
    const HistoryContext context = recording();
    QMap<QString, QString> participants{{me, u"Named Elsewhere"_s}};
    rememberLocalParticipant(participants, context, preferences);
    EXPECT_EQ(participants.value(me), u"Named Elsewhere"_s);
    EXPECT_EQ(ownActors(context.documentID, preferences), QStringList{me});
}

TEST_F(VersionHistoryTest, TheOwnActorListKeepsTheNewest500)
{
    const QUuid paper = QUuid::createUuid();
    EXPECT_EQ(ownActorsKey(paper), u"lumivarkaOwnActors."_s + paper.toString(QUuid::WithoutBraces).toUpper());

    auto actor = [](int i) { return u"%1"_s.arg(i, 32, 16, QChar(u'0')).toUpper(); };
    for (int opening = 1; opening <= 501; ++opening)
        rememberOwnActor(actor(opening), paper, preferences);
    QStringList actors = ownActors(paper, preferences);
    ASSERT_EQ(actors.size(), 500);
    EXPECT_EQ(actors.first(), actor(2));
    EXPECT_EQ(actors.last(), actor(501));

    rememberOwnActor(actor(300), paper, preferences);
    EXPECT_EQ(ownActors(paper, preferences), actors) << "a known actor is not added again";

    EXPECT_TRUE(ownActors(QUuid::createUuid(), preferences).isEmpty()) << "lists are per paper";
    ASSERT_TRUE(preferences.sync());
    PreferencesStore reopened(preferences.filePath());
    EXPECT_EQ(ownActors(paper, reopened), actors);
}

TEST_F(VersionHistoryTest, AuthorsShowAsYouTheirNameOrCollaborator)
{
    const HistoryContext context = recording(u"CURRENT"_s);
    rememberOwnActor(u"EARLIER"_s, context.documentID, preferences);
    const QMap<QString, QString> participants{{u"FRIEND"_s, u"Grace Hopper"_s}, {u"EARLIER"_s, u"Old Me"_s}};

    struct Case {
        QString actor;
        QString shown;
    };
    const Case cases[] = {
        {u"CURRENT"_s, u"You"_s},
        {u"EARLIER"_s, u"You"_s},
        {u"FRIEND"_s, u"Grace Hopper"_s},
        {u"STRANGER"_s, u"Collaborator"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(authorDisplayName(c.actor, context, participants, preferences), c.shown) << qPrintable(c.actor);
}
