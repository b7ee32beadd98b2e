/*
 * Tests comments that are tied to passages of a paper's text. A comment has an entry, with its
 * body, replies and quote, and a mark over a range of the text; the two are stored separately and
 * can disagree. Updating or splicing the text runs a pass that brings them together again: it
 * follows edited passages, searches for lost quotes and gives up anchors with too little left. The
 * first tests check the search and word helpers, the later ones the store, often against a copy
 * that made the same edit or by counting changes. Ranges count Unicode scalars, while QString
 * indexes count UTF-16 units.
 */
#include "document/CommentAnchors.h"
#include "document/PaperCRDTStore.h"

#include "platform/Unicode.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QStringList>
#include <QUuid>

#include <algorithm>
#include <span>
#include <string>
#include <utility>

using namespace Qt::StringLiterals;
using namespace lumivarka;

namespace {

Date unixTime(double unixSeconds)
{
    return Date::fromUnixSeconds(unixSeconds);
}

// One char32_t for each scalar, so an index into the result is a scalar offset. An emoji takes one
// place here but two in the QString.
std::u32string scalarsOf(const QString& text)
{
    const QList<char32_t> scalars = unicode::scalars(text);
    return std::u32string(scalars.begin(), scalars.end());
}

// The range of `passage` inside `text`, in scalars.
ScalarRange scalarRangeOf(const QString& text, const QString& passage)
{
    // Takes the first occurrence, so a passage that is repeated in the text always means its first
    // place. An absent passage fails the expectation here rather than at the caller's comparison.
    const qsizetype index = text.indexOf(passage);
    EXPECT_GE(index, 0) << qPrintable(passage);
    // The index found is in UTF-16 units and has to be converted: behind one emoji it is one
    // larger than the scalar offset.
    const auto start = static_cast<std::size_t>(unicode::scalarOffset(text, index));
    return {start, start + static_cast<std::size_t>(unicode::scalarCount(passage))};
}

// Adds a comment over `passage` the way the sidebar does: the entry, then the mark.
QString comment(
    PaperCRDTStore& store, const QString& passage, const QString& body = u"Note"_s, Date created = unixTime(1e9))
{
    // Read before the entry is added, to place the mark. Adding an entry touches the comments and
    // not the text, so the offsets still hold afterwards.
    const QString text = store.text().value_or(QString());
    auto id = store.addComment(u"Ann"_s, store.localActorID(), body, created, passage);
    EXPECT_TRUE(id.has_value());
    if (!id)
        return {};
    // The entry alone carries just the quote. Without this mark the comment is listed without a
    // range, which other tests use to make orphans.
    EXPECT_TRUE(store.setCommentMark(scalarRangeOf(text, passage), *id).has_value());
    return *id;
}

// Lists the comments and expects exactly one. With none it returns a default comment, so that the
// test fails on its expectations instead of reading past the list's end.
PaperComment only(PaperCRDTStore& store)
{
    auto comments = store.comments();
    EXPECT_TRUE(comments.has_value());
    EXPECT_EQ(comments ? comments->size() : 0, 1);
    return comments && !comments->isEmpty() ? comments->front() : PaperComment{};
}

PaperCRDTStore storeWithText(const QString& text)
{
    PaperCRDTStore store;
    store.updateText(text);
    return store;
}

} // namespace

TEST(CommentAnchorsTest, ScalarTextClampsToTheText)
{
    // Four scalars in five UTF-16 units. The range {1, 3} takes the emoji and "b", which would be
    // cut differently if units were counted; {2, 99} is cut at 4. A reversed range, or one that
    // starts past the end, gives no text.
    const std::u32string text = scalarsOf(u"a😀bc"_s);
    EXPECT_EQ(anchors::scalarText(text, {1, 3}), u"😀b"_s);
    EXPECT_EQ(anchors::scalarText(text, {2, 99}), u"bc"_s);
    EXPECT_EQ(anchors::scalarText(text, {3, 1}), u""_s);
    EXPECT_EQ(anchors::scalarText(text, {99, 100}), u""_s);
}

TEST(CommentAnchorsTest, UniqueQuoteRange)
{
    const QString text = u"😀 An exact passage here. Twice twice twice twice! Twice twice twice twice!"_s;
    struct Case {
        const char* name;
        QString quote;
        std::optional<ScalarRange> range;
    };
    // A quote is looked up only from twelve scalars on, and a range comes back only when it occurs
    // once. "exact passag" has twelve and starts at 5, after the emoji, a space and "An ", so it
    // ends at 17; one letter less is refused although it too occurs once.
    const Case cases[] = {
        {"twelve scalars, once", u"exact passag"_s, ScalarRange{5, 17}},
        {"eleven scalars are not searched", u"exact passa"_s, std::nullopt},
        {"two occurrences", u"Twice twice twice twice!"_s, std::nullopt},
        {"overlapping occurrences count", u"twice twice "_s, std::nullopt},
        {"absent", u"not in the text at all"_s, std::nullopt},
        {"longer than the text", text + text, std::nullopt},
        {"the whole text", text, ScalarRange{0, static_cast<std::size_t>(unicode::scalarCount(text))}},
    };
    const std::u32string scalars = scalarsOf(text);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(anchors::uniqueQuoteRange(c.quote, scalars), c.range);
    }
    // "š" (U+0161) and "a" share their low byte, by which the search looks scalars up.
    const QString shared = u"Start: ša-measured value; then a-measured value; ends ša-measured"_s;
    // "a-measured value" is found at 8, inside the first "ša-measured value", and again at 31, so
    // it is not unique. A match need not begin at a word's edge. The last quote ends at 65, the
    // very end of the text, where a search that stops one place early would miss it.
    const Case sharing[] = {
        {"a quote with one of them", u"ša-measured value"_s, ScalarRange{7, 24}},
        {"inside a longer occurrence", u"a-measured value"_s, std::nullopt},
        {"at the end", u"ends ša-measured"_s, ScalarRange{49, 65}},
    };
    for (const Case& c : sharing) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(anchors::uniqueQuoteRange(c.quote, scalarsOf(shared)), c.range);
    }
}

// Many quotes searched for in one walk over the text are found as each searched for alone.
TEST(CommentAnchorsTest, UniqueQuoteRangesAsEachAlone)
{
    const QString text = u"😀 An exact passage here. Twice twice twice twice! Twice twice twice twice! Start: "
                         u"ša-measured value; then a-measured value; ends with 😀 at the end 😀"_s;
    const QStringList quotes{
        u"An exact passage here."_s,
        u"An exact passage here. Twice"_s, // the same first twelve scalars as the one before
        u"An exact passage here."_s, // twice among the quotes, once in the text
        u"😀 An exact pa"_s, // at the start
        u"with 😀 at the end 😀"_s, // at the end
        u"Twice twice twice twice!"_s,
        u"twice twice "_s, // overlapping occurrences
        u"exact passa"_s, // too short
        u"ša-measured value"_s,
        u"a-measured value"_s, // also inside the one before
        u"not in the text at all"_s,
        text,
        text + text,
    };
    // The search over many quotes takes them as scalars already, while the single search takes a
    // QString and converts it itself.
    std::vector<std::u32string> searched;
    for (const QString& quote : quotes)
        searched.push_back(scalarsOf(quote));
    const std::u32string scalars = scalarsOf(text);
    const std::vector<std::optional<ScalarRange>> found = anchors::uniqueQuoteRanges(searched, scalars);
    // Results come back one for each quote and in the quotes' order, repeated quotes included. The
    // size is asserted because the loop below indexes by it.
    ASSERT_EQ(found.size(), std::size_t(quotes.size()));
    for (qsizetype k = 0; k < quotes.size(); ++k) {
        SCOPED_TRACE(qPrintable(quotes[k]));
        EXPECT_EQ(found[std::size_t(k)], anchors::uniqueQuoteRange(quotes[k], scalars));
    }
    // Both searches could be wrong in the same way and still agree, so three results are also
    // checked against ranges worked out separately: an early passage, one that ends the text, and
    // the whole text.
    EXPECT_EQ(found[0], scalarRangeOf(text, quotes[0]));
    EXPECT_EQ(found[4], scalarRangeOf(text, quotes[4]));
    EXPECT_EQ(found[11], (ScalarRange{0, std::size_t(unicode::scalarCount(text))}));
}

// Widening moves a range's ends out to the edges of the words they fall in, and leaves an end
// alone that is at an edge already.
TEST(CommentAnchorsTest, ExpandToWordBounds)
{
    // The words lie at 0 to 5, 6 to 11, 13 to 15 and 16 to 22, and the text has 23 scalars. The
    // combining accent at 20 counts as a scalar of its own, which is why the last word is six
    // long.
    const std::u32string text = scalarsOf(u"Héllo wörld, 42 café\u0301s."_s);
    struct Case {
        const char* name;
        ScalarRange range;
        ScalarRange expanded;
    };
    // The empty range {14, 14} lies inside "42" and grows to the whole number. A reversed range
    // still yields the word around it, and one past the end collapses to the empty range at 23.
    // The comma at 11 keeps its range, although a word ends right before it.
    const Case cases[] = {
        {"on word edges", {0, 5}, {0, 5}},
        {"starts inside a word", {2, 5}, {0, 5}},
        {"ends inside a word", {6, 8}, {6, 11}},
        {"inside one word", {7, 8}, {6, 11}},
        {"numbers are word characters", {14, 14}, {13, 15}},
        {"combining marks belong to the word", {16, 18}, {16, 22}},
        {"punctuation is an edge", {11, 12}, {11, 12}},
        {"end before start", {3, 1}, {0, 5}},
        {"past the end", {30, 40}, {23, 23}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(anchors::expandToWordBounds(c.range, text), c.expanded);
    }
}

// Follows one comment through its life, from adding it to deleting it. Each step reads the
// comments back from the store, so what is checked is what was stored and not what was passed in.
TEST(CommentsTest, AddListResolveReplyAndDelete)
{
    const QString text = u"# Title\n\nA passage worth a comment.\n"_s;
    PaperCRDTStore store = storeWithText(text);
    // The fraction .125 is exact in binary, so the date can be compared for equality after it was
    // stored and read.
    const QString id = comment(store, u"passage worth"_s, u"Is this right?"_s, unixTime(1'700'000'000.125));

    PaperComment listed = only(store);
    EXPECT_EQ(listed.id, id);
    // Ids are written in upper case; the next check makes sure that the id is a valid UUID as
    // well.
    EXPECT_EQ(listed.id, listed.id.toUpper());
    EXPECT_EQ(QUuid::fromString(listed.id).isNull(), false);
    EXPECT_EQ(listed.range, scalarRangeOf(text, u"passage worth"_s));
    EXPECT_EQ(listed.author, u"Ann"_s);
    // The comment carries the store's own actor id, while the reply below is given a foreign one,
    // "AB12". Both must come back as given.
    EXPECT_EQ(listed.authorID, store.localActorID());
    EXPECT_EQ(listed.body, u"Is this right?"_s);
    EXPECT_EQ(listed.createdAt, unixTime(1'700'000'000.125));
    EXPECT_FALSE(listed.resolved);
    EXPECT_TRUE(listed.replies.isEmpty());
    EXPECT_EQ(listed.quote, u"passage worth"_s);

    ASSERT_TRUE(store.addReply(id, u"Bo"_s, u"AB12"_s, u"Yes."_s, unixTime(1'700'000'100)));
    ASSERT_TRUE(store.addReply(id, u"Ann"_s, store.localActorID(), u"Thanks."_s, unixTime(1'700'000'200)));
    ASSERT_TRUE(store.setResolved(true, id));
    listed = only(store);
    EXPECT_TRUE(listed.resolved);
    ASSERT_EQ(listed.replies.size(), 2);
    EXPECT_EQ(listed.replies[0].body, u"Yes."_s) << "oldest first";
    EXPECT_EQ(listed.replies[0].authorID, u"AB12"_s);
    EXPECT_EQ(listed.replies[0].createdAt, unixTime(1'700'000'100));
    EXPECT_EQ(listed.replies[1].author, u"Ann"_s);
    EXPECT_NE(listed.replies[0].id, listed.replies[1].id);
    ASSERT_TRUE(store.setResolved(false, id));
    EXPECT_FALSE(only(store).resolved);

    // Unknown ids change nothing.
    const QByteArray heads = store.headsBytes();
    ASSERT_TRUE(store.setResolved(true, u"no-such-id"_s));
    ASSERT_TRUE(store.addReply(u"no-such-id"_s, u"X"_s, u"X"_s, u"X"_s, unixTime(0)));
    EXPECT_EQ(store.headsBytes(), heads);

    // Deleting the entry leaves its mark behind, unlisted.
    ASSERT_TRUE(store.deleteComment(id));
    EXPECT_TRUE(store.comments()->isEmpty());
    // Listing goes by the entries and anchorRanges by the marks, which is why the deleted
    // comment's range can still be looked up here.
    EXPECT_EQ(store.anchorRanges()->value(id), scalarRangeOf(text, u"passage worth"_s));

    // Everything travels in the blob.
    const QString second = comment(store, u"# Title"_s);
    auto reopened = PaperCRDTStore::fromBlob(store.saveFull());
    ASSERT_TRUE(reopened.has_value());
    EXPECT_EQ(reopened->comments().value(), store.comments().value());
    EXPECT_EQ(reopened->comments()->front().id, second);
}

TEST(CommentsTest, AnchoredByStartThenCreationDateAndOrphansLast)
{
    const QString text = u"One two three four five six seven."_s;
    PaperCRDTStore store = storeWithText(text);
    // The comments are added in an order that is neither that of their places nor that of their
    // dates, so the listing has to sort them. The two added directly get no mark and are therefore
    // orphans.
    ASSERT_TRUE(store.addComment(u"A"_s, u"A"_s, u"newer orphan"_s, unixTime(40), u"gone"_s));
    comment(store, u"five"_s, u"late start"_s, unixTime(5));
    ASSERT_TRUE(store.addComment(u"A"_s, u"A"_s, u"older orphan"_s, unixTime(1), u"gone too"_s));
    comment(store, u"two"_s, u"early start"_s, unixTime(30));

    const QList<PaperComment> listed = store.comments().value();
    QStringList order;
    for (const PaperComment& c : listed)
        order << c.body;
    // "two" comes before "five" by its place, although its comment is dated 30 against 5. Dates
    // decide between the orphans: 1 before 40.
    EXPECT_EQ(order, (QStringList{u"early start"_s, u"late start"_s, u"older orphan"_s, u"newer orphan"_s}));
    EXPECT_FALSE(listed.back().range.has_value());
}

// A document can hold something else under the comments key. Reading, resolving and deleting must
// then succeed without effect, and adding a comment must put a map in its place.
TEST(CommentsTest, CommentsKeyThatIsNotAMapListsNothingUntilTheNextAdd)
{
    PaperCRDTStore store = storeWithText(u"Some text for a comment."_s);
    // Written to the document directly, past the store's own methods, as they would make a map.
    ASSERT_TRUE(store.doc().putObject(crdt::root, "comments", crdt::ObjType::List));
    auto listed = store.comments();
    ASSERT_TRUE(listed.has_value());
    EXPECT_TRUE(listed->isEmpty());
    EXPECT_TRUE(store.setResolved(true, u"x"_s).has_value());
    EXPECT_TRUE(store.deleteComment(u"x"_s).has_value());

    comment(store, u"text for"_s);
    EXPECT_EQ(only(store).quote, u"text for"_s);
    auto value = store.doc().get(crdt::root, "comments");
    // The result has two layers: whether the read succeeded, and whether the key has a value. Both
    // are checked before the double dereference below.
    ASSERT_TRUE(value && value->has_value());
    EXPECT_EQ(std::get<crdt::ObjectRef>(**value).type, crdt::ObjType::Map);
}

// Each damaged value falls back on its own: a field of the wrong type reads as its default, and a
// list or map member that is not a map is skipped. The rest of the comment stays readable.
TEST(CommentsTest, DamagedEntriesReadAsDefaults)
{
    PaperCRDTStore store = storeWithText(u"Text."_s);
    // The map can be had before a first comment was added, which lets the test write raw entries
    // into it.
    auto map = store.commentsMap();
    ASSERT_TRUE(map.has_value());
    crdt::Document& doc = store.doc();
    ASSERT_TRUE(doc.put(*map, "not-a-map", std::string("skipped")));
    auto entry = doc.putObject(*map, "damaged", crdt::ObjType::Map);
    ASSERT_TRUE(entry);
    // A number for the author, then strings for the flag and the date: none is converted, so "yes"
    // does not count as resolved and "today" becomes the epoch.
    ASSERT_TRUE(doc.put(*entry, "author", std::int64_t(7)));
    ASSERT_TRUE(doc.put(*entry, "resolved", std::string("yes")));
    ASSERT_TRUE(doc.put(*entry, "createdAt", std::string("today")));
    auto replies = doc.putObject(*entry, "replies", crdt::ObjType::List);
    ASSERT_TRUE(replies);
    ASSERT_TRUE(doc.insert(*replies, 0, std::string("not a reply")));
    // A reply with nothing but a body is kept, with defaults for the rest. The string before it is
    // dropped, so this one, second in the list, is read as the first reply.
    auto reply = doc.insertObject(*replies, 1, crdt::ObjType::Map);
    ASSERT_TRUE(reply && doc.put(*reply, "body", std::string("kept")));

    const PaperComment listed = only(store);
    EXPECT_EQ(listed.id, u"damaged"_s);
    EXPECT_EQ(listed.author, u""_s);
    EXPECT_FALSE(listed.resolved);
    EXPECT_EQ(listed.createdAt, Date::unixEpoch());
    ASSERT_EQ(listed.replies.size(), 1);
    EXPECT_EQ(listed.replies[0].body, u"kept"_s);
    EXPECT_EQ(listed.replies[0].createdAt, Date::unixEpoch());
}

// Each edit goes in as a whole new text, so the store has to find out what changed and then decide
// where each anchor belongs.
TEST(CommentsTest, ReanchoringAfterTextEdits)
{
    struct Case {
        const char* name;
        QString text;
        QString passage;
        // The edits run one after the other, with a pass after each. A passage that is deleted and
        // then typed again has to be orphaned by the first edit before the second can be searched
        // for its quote.
        QStringList edits; // each written with updateText, in turn
        std::optional<QString> anchored; // the passage the anchor ends on; nothing: orphaned
        QString quote;
    };
    // Typing at an edge leaves the marked text as it was, so "PASSAGE" is not widened to
    // "XPASSAGEY". When the marked text itself changes it is widened: "nderful new resu" becomes
    // "wonderful new results". At least a third must be left: "mi" is 2 of 20 scalars and orphans,
    // while "abc" is 3 of 9 and stays.
    const Case cases[] = {
        {"unchanged passage keeps range and quote", u"Intro. The quick brown fox jumps."_s, u"quick brown fox"_s,
            {u"A new intro. The quick brown fox jumps."_s}, u"quick brown fox"_s, u"quick brown fox"_s},
        {"text typed at either edge stays outside", u"abc PASSAGE def"_s, u"PASSAGE"_s, {u"abc XPASSAGEY def"_s},
            u"PASSAGE"_s, u"PASSAGE"_s},
        {"eleven scalars retyped elsewhere are not searched", u"Keep this. ELEVEN CHAR! Other words."_s,
            u"ELEVEN CHAR"_s, {u"Keep this. Other words."_s, u"Keep this. Other words. ELEVEN CHAR"_s}, std::nullopt,
            u"ELEVEN CHAR"_s},
        {"twelve scalars retyped once elsewhere are found", u"Keep this. TWELVE CHARS! Other words."_s,
            u"TWELVE CHARS"_s, {u"Keep this. Other words."_s, u"Keep this. Other words. TWELVE CHARS"_s},
            u"TWELVE CHARS"_s, u"TWELVE CHARS"_s},
        {"twelve scalars retyped twice are not moved", u"Keep this. TWELVE CHARS! Other words."_s, u"TWELVE CHARS"_s,
            {u"Keep this. Other words."_s, u"TWELVE CHARS and TWELVE CHARS"_s}, std::nullopt, u"TWELVE CHARS"_s},
        {"less than a third left orphans and keeps the quote", u"Start middle passage words here end."_s,
            u"middle passage words"_s, {u"Start mi here end."_s}, std::nullopt, u"middle passage words"_s},
        {"a third left follows the text", u"Start abcdefghi here end."_s, u"abcdefghi"_s, {u"Start abc here end."_s},
            u"abc"_s, u"abc"_s},
        {"part of a word is widened to whole words", u"The wonderful results hold."_s, u"nderful resu"_s,
            {u"The wonderful new results hold."_s}, u"wonderful new results"_s, u"wonderful new results"_s},
        {"positions count scalars", u"😀😀 café au lait 😀"_s, u"café au lait"_s, {u"😀😀😀 café au lait 😀"_s},
            u"café au lait"_s, u"café au lait"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PaperCRDTStore store = storeWithText(c.text);
        comment(store, c.passage);
        for (const QString& edit : c.edits)
            store.updateText(edit);
        const PaperComment listed = only(store);
        // The expected passage is looked up in the last text, after all edits.
        const QString text = c.edits.back();
        if (c.anchored)
            EXPECT_EQ(listed.range, scalarRangeOf(text, *c.anchored));
        else
            EXPECT_EQ(listed.range, std::nullopt);
        // Checked for orphans too: a comment that loses its anchor keeps the quote it had, as that
        // is what a later search needs.
        EXPECT_EQ(listed.quote, c.quote);
    }
}

namespace {

// A replacement in an edit: the first `find` after the previous one's place becomes `replace`.
// Only what the two do not share at their ends is spliced.
struct Replacement {
    QString find;
    QString replace;
};

// An edit of `text` as the editor hands it on: its splices and the text they make.
std::pair<QList<TextSplice>, QString> splicesOf(const QString& text, const QList<Replacement>& replacements)
{
    // The splices apply one after another: each position refers to the text as the splices before
    // it have left it, not to the original one.
    QList<TextSplice> splices;
    QString edited = text;
    qsizetype from = 0;
    for (const Replacement& r : replacements) {
        const qsizetype at = edited.indexOf(r.find, from);
        EXPECT_GE(at, 0) << qPrintable(r.find);
        // For "Alpha beta" to "Alpha be-ta" the shared start is "Alpha be" and the shared end
        // "ta", which leaves an insertion of "-" and nothing deleted.
        qsizetype prefix = 0;
        while (prefix < r.find.size() && prefix < r.replace.size() && r.find[prefix] == r.replace[prefix])
            ++prefix;
        // The shared end may not reach back into the shared start. From "More filler. Twice
        // repeated words." to "More filler." the start already takes all 12 characters of the new
        // text, so the full stop both end with is not counted again, and 22 characters are
        // deleted.
        qsizetype suffix = 0;
        while (suffix < r.find.size() - prefix && suffix < r.replace.size() - prefix
            && r.find[r.find.size() - 1 - suffix] == r.replace[r.replace.size() - 1 - suffix])
            ++suffix;
        const QString inserted = r.replace.mid(prefix, r.replace.size() - prefix - suffix);
        const qsizetype deleted = r.find.size() - prefix - suffix;
        // Converted to scalars against the text before this replacement is made in it; the deleted
        // count is taken from the old passage for the same reason.
        splices.append(TextSplice{unicode::scalarOffset(edited, at + prefix),
            unicode::scalarCount(QStringView(r.find).sliced(prefix, deleted)), inserted});
        edited.replace(at + prefix, deleted, inserted);
        // Going on behind the inserted text keeps the next search from matching inside what was
        // just put in, and keeps the splices in ascending order.
        from = at + prefix + inserted.size();
    }
    return {splices, edited};
}

} // namespace

// A typed edit reconciles the comments whose passage it touched, or whose quote it may have
// made occur once or no longer once; the others are left as they are. Every step must leave
// the comments, and the changes, as a copy that read the same document and made the same
// edit leaves them: it knows nothing of earlier passes and looks at every comment.
TEST(CommentsTest, AnEditReconcilesCommentsAsAPassOverAllOfThem)
{
    const QString text = u"Opening words. The first measured passage stands here. Filler 😀 text. A second "
                         u"quoted passage follows. Twice repeated words. More filler. Twice repeated words. "
                         u"Closing words. Nested notes sit here. Alpha beta gamma delta epsilon. Two notes share "
                         u"this passage."_s;
    PaperCRDTStore written = storeWithText(text);
    // "lost" quotes words that the text does not have, and "twice" words that it has two times.
    // Both are added without a mark, so they start as orphans that an edit can make findable.
    QHash<QString, QString> ids{
        {u"first"_s, comment(written, u"first measured passage"_s)},
        {u"second"_s, comment(written, u"second quoted passage"_s)},
        {u"lost"_s, written.addComment(u"Ann"_s, u"A1"_s, u"Gone"_s, unixTime(2e9), u"a lost passage here"_s).value()},
        {u"twice"_s,
            written.addComment(u"Ann"_s, u"A1"_s, u"Which"_s, unixTime(3e9), u"Twice repeated words"_s).value()},
    };
    // A passage with another inside it, marked later: the outer one's anchor is what follows
    // the inner one, and its quote says so.
    ids.insert(u"outer"_s, written.addComment(u"Ann"_s, u"A1"_s, u"Outer"_s, unixTime(4e9), u" sit here"_s).value());
    ASSERT_TRUE(written.setCommentMark(scalarRangeOf(text, u"Nested notes sit here"_s), ids.value(u"outer"_s)));
    // This takes the first "notes", the one inside the outer passage, and not the one in "Two
    // notes share".
    comment(written, u"notes"_s);
    // Two passages that overlap, the later mark over part of the earlier: the earlier one's
    // anchor is what shows of its mark and the stretch of the later one that its quote covers.
    ids.insert(u"alpha"_s, comment(written, u"Alpha beta gamma"_s));
    ids.insert(u"epsilon"_s, comment(written, u"gamma delta epsilon"_s));
    // Two comments over the very same passage: the earlier one's mark shows nowhere.
    ids.insert(u"shared"_s, comment(written, u"notes share this passage"_s));
    comment(written, u"notes share this passage"_s);
    // The cases all start from this one blob, so no case sees the edits of another.
    const QByteArray blob = written.saveFull();

    struct Step {
        QList<Replacement> replacements;
        bool remote = false; // made by another copy and merged
    };
    struct Case {
        const char* name;
        QList<Step> steps;
        // A key of the ids above. Comparing with the copy covers all the comments; this one is
        // checked against a written-out result as well, since the two stores could agree on a
        // wrong one.
        QString watched; // a comment, and the passage it ends on (nothing: orphaned)
        std::optional<QString> anchored;
    };
    // Some cases need two steps to reach the state they are about. "a lost pasXXsage here" does
    // not match the lost quote; deleting "XX" completes it without typing any of its letters.
    // Deletions across an edge leave part of a word in the anchor: "irst" is widened to "Tirst",
    // and "pass" to "passtands".
    const Case cases[] = {
        {"a key before every passage", {{{{u"Opening"_s, u"Opening x"_s}}}}, u"second"_s, u"second quoted passage"_s},
        {"a key after every passage", {{{{u"Closing"_s, u"Closing x"_s}}}}, u"first"_s, u"first measured passage"_s},
        {"keys inside a passage",
            {{{{u"first measured"_s, u"first newly measured"_s}}}, {{{u"newly"_s, u"newly 2"_s}}}}, u"first"_s,
            u"first newly 2 measured passage"_s},
        {"keys on a passage's edges",
            {{{{u"The first"_s, u"The Xfirst"_s}, {u"passage stands"_s, u"passageY stands"_s}}}}, u"first"_s,
            u"first measured passage"_s},
        {"a deletion across a passage's end", {{{{u"passage stands"_s, u"passtands"_s}}}}, u"first"_s,
            u"first measured passtands"_s},
        {"a deletion across a passage's start", {{{{u"The first"_s, u"Tirst"_s}}}}, u"first"_s,
            u"Tirst measured passage"_s},
        {"a passage deleted whole", {{{{u"words. The first measured passage stands"_s, u"words. stands"_s}}}},
            u"first"_s, std::nullopt},
        {"a passage deleted and typed again",
            {{{{u"words. The first measured passage stands"_s, u"words. stands"_s}}},
                {{{u"Closing words."_s, u"Closing words. first measured passage"_s}}}},
            u"first"_s, u"first measured passage"_s},
        {"one of two occurrences of a quote deleted",
            {{{{u"More filler. Twice repeated words."_s, u"More filler."_s}}}}, u"twice"_s, u"Twice repeated words"_s},
        {"one of two occurrences of a quote typed into",
            {{{{u"filler. Twice repeated"_s, u"filler. Twice often repeated"_s}}}}, u"twice"_s,
            u"Twice repeated words"_s},
        {"a lost passage's quote made by a deletion",
            {{{{u"Filler"_s, u"a lost pasXXsage here. Filler"_s}}}, {{{u"pasXXsage"_s, u"passage"_s}}}}, u"lost"_s,
            u"a lost passage here"_s},
        {"a third occurrence of that quote typed", {{{{u"Closing"_s, u"Twice repeated words. Closing"_s}}}}, u"twice"_s,
            std::nullopt},
        {"a lost passage's quote typed in", {{{{u"Filler"_s, u"a lost passage here. Filler"_s}}}}, u"lost"_s,
            u"a lost passage here"_s},
        {"that quote typed in by two splices",
            {{{{u"Opening"_s, u"a lost pas Opening"_s}, {u"Filler"_s, u"Filler x"_s}}},
                {{{u"a lost pas"_s, u"a lost passage here"_s}}}},
            u"lost"_s, u"a lost passage here"_s},
        {"an anchored quote typed again elsewhere", {{{{u"Closing"_s, u"second quoted passage. Closing"_s}}}},
            u"second"_s, u"second quoted passage"_s},
        {"several splices in one edit",
            {{{{u"Opening"_s, u"Opening x"_s}, {u"first measured"_s, u"first re-measured"_s},
                {u"Closing"_s, u"Closing y"_s}}}},
            u"first"_s, u"first re-measured passage"_s},
        // The outer anchor's two parts join: its passage reads otherwise, though the edit
        // left it alone.
        {"the passage inside another deleted", {{{{u"Nested notes sit"_s, u"Nested  sit"_s}}}}, u"outer"_s,
            u"Nested  sit here"_s},
        {"a key after two overlapping passages", {{{{u"epsilon."_s, u"epsilon. x"_s}}}}, u"alpha"_s,
            u"Alpha beta gamma"_s},
        {"a key in what shows of an overlapped passage", {{{{u"Alpha beta"_s, u"Alpha be-ta"_s}}}}, u"epsilon"_s,
            u"gamma delta epsilon"_s},
        {"a key where two passages overlap", {{{{u"gamma delta"_s, u"gaXmma delta"_s}}}}, u"epsilon"_s,
            u"gaXmma delta epsilon"_s},
        {"where two passages overlap deleted", {{{{u"gamma delta"_s, u"delta"_s}}}}, u"alpha"_s, u"Alpha beta "_s},
        {"a key in what shows of an overlapped passage, which goes on under the other",
            {{{{u"Alpha beta"_s, u"Alpha be-ta"_s}}}}, u"alpha"_s, u"Alpha be-ta gamma"_s},
        {"a key where two passages overlap, in the earlier", {{{{u"gamma delta"_s, u"gaXmma delta"_s}}}}, u"alpha"_s,
            u"Alpha beta gaXmma"_s},
        {"a key after a passage two comments share", {{{{u"passage."_s, u"passage. x"_s}}}}, u"shared"_s,
            u"notes share this passage"_s},
        {"a key in a passage two comments share", {{{{u"share this"_s, u"share all this"_s}}}}, u"shared"_s,
            u"notes share all this passage"_s},
        {"a remote edit inside a passage, then a key",
            {{{{u"quoted passage"_s, u"quoted long passage"_s}}, true}, {{{u"Opening"_s, u"Opening x"_s}}},
                {{{u"long"_s, u"longer"_s}}}},
            u"second"_s, u"second quoted longer passage"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PaperCRDTStore store = PaperCRDTStore::fromBlob(blob).value();
        // Gives the store its first pass, over the text it was read with, before the steps begin.
        // From here on it has earlier passes to build on, which is what the copies lack.
        store.updateText(store.readText().value());
        for (const Step& step : c.steps) {
            const QString before = store.text().value();
            const auto [splices, edited] = splicesOf(before, step.replacements);
            // Taken before the step, so that the copy holds the same history but has seen none of
            // the store's passes.
            PaperCRDTStore copy = PaperCRDTStore::fromBlob(store.saveFull()).value();
            // This read is needed besides the check: it makes the text known to the copy, so that
            // the splice below is measured against the same base as in the store.
            ASSERT_EQ(copy.readText(), before);
            if (step.remote) {
                // The remote edit is made by a third store, and both sides merge the same blob.
                // Had each made the edit itself, it would count as a local one.
                PaperCRDTStore other = PaperCRDTStore::fromBlob(store.saveFull()).value();
                other.updateText(edited);
                const QByteArray remote = other.saveFull();
                for (PaperCRDTStore* merged : {&store, &copy}) {
                    ASSERT_TRUE(merged->merge(remote).has_value());
                    // A merge brings in the other store's changes without a text being handed
                    // over; this update makes the merged text known and runs the pass.
                    merged->updateText(edited);
                }
            } else {
                store.spliceText(before, splices, edited);
                copy.spliceText(before, splices, edited);
            }
            ASSERT_EQ(store.text(), edited);
            EXPECT_EQ(copy.text(), edited);
            EXPECT_EQ(store.comments().value(), copy.comments().value()) << qPrintable(edited);
            // Equal comments alone would not show a needless write, such as a mark set again where
            // it already was. The number of changes does.
            EXPECT_EQ(store.doc().changeCount(), copy.doc().changeCount()) << qPrintable(edited);
        }
        const QString finalText = store.text().value();
        const QList<PaperComment> comments = store.comments().value();
        const auto listed = std::ranges::find(comments, ids.value(c.watched), &PaperComment::id);
        // Asserted, as the iterator is dereferenced below.
        ASSERT_NE(listed, comments.end());
        if (c.anchored) {
            EXPECT_EQ(listed->range, scalarRangeOf(finalText, *c.anchored));
            EXPECT_EQ(listed->quote, *c.anchored);
        } else {
            EXPECT_EQ(listed->range, std::nullopt);
        }
    }
}

// Two comments over passages that overlap, the later marked over part or all of the earlier:
// where marks of one name overlap the later shows, so the earlier one's mark shows in parts or
// not at all. Each keeps its passage and quote, and keys typed away from both, into the text as
// the editor hands them on or as a whole new text, make no change but their own.
TEST(CommentsTest, OverlappingCommentsKeepTheirPassagesAsKeysAreTyped)
{
    const QString text = u"Opening words. Alpha beta gamma delta epsilon zeta. Closing words."_s;
    struct Case {
        const char* name;
        QString earlier;
        QString later;
    };
    const Case cases[] = {
        {"the later over the end of the earlier", u"Alpha beta gamma"_s, u"gamma delta epsilon"_s},
        {"the later over the start of the earlier", u"gamma delta epsilon"_s, u"Alpha beta gamma"_s},
        {"the later inside the earlier", u"Alpha beta gamma delta epsilon"_s, u"beta gamma"_s},
        {"the later inside the earlier, at its end", u"Alpha beta gamma delta epsilon"_s, u"gamma delta epsilon"_s},
        {"the later over the whole earlier", u"beta gamma delta"_s, u"Alpha beta gamma delta epsilon"_s},
        {"the later over the whole earlier and on", u"Alpha beta gamma"_s, u"Alpha beta gamma delta epsilon"_s},
        {"the later over the very passage of the earlier", u"beta gamma delta"_s, u"beta gamma delta"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PaperCRDTStore store = storeWithText(text);
        const QString earlier = comment(store, c.earlier, u"Earlier"_s, unixTime(1e9));
        // Marked last, so where the two passages overlap it is this comment's mark that shows.
        const QString later = comment(store, c.later, u"Later"_s, unixTime(2e9));
        // The pass after the comments were made: a mark that shows nowhere is put back once.
        store.updateText(u"X"_s + text);
        const auto changesAfterFirstKey = store.doc().changeCount();
        // Each string is what the text begins with after that key. Its last character is the key
        // and its length less one the place: "Xyz" puts "z" at 2. These characters are plain
        // ASCII, so the place is the same in scalars and in UTF-16 units.
        const QStringList keys{u"Xy"_s, u"Xyz"_s, u"Xyz!"_s};
        for (const QString& key : keys) {
            // Read back from the document each time instead of reusing the edited text, so the
            // splice starts from what the store really holds.
            const QString before = store.readText().value();
            QString edited = before;
            edited.insert(key.size() - 1, key.back());
            store.spliceText(before, {TextSplice{key.size() - 1, 0, QString(key.back())}}, edited);
            ASSERT_EQ(store.text(), edited);
        }
        store.updateText(store.text().value() + u" The end."_s);
        // Three keys and one whole-text update make four changes. A fifth would mean that a pass
        // wrote a mark again, which would then happen with each key typed.
        EXPECT_EQ(store.doc().changeCount(), changesAfterFirstKey + keys.size() + 1);

        const QString finalText = store.text().value();
        const QList<PaperComment> comments = store.comments().value();
        ASSERT_EQ(comments.size(), 2);
        for (const auto& [id, passage] : {std::pair(earlier, c.earlier), std::pair(later, c.later)}) {
            const auto listed = std::ranges::find(comments, id, &PaperComment::id);
            ASSERT_NE(listed, comments.end());
            EXPECT_EQ(listed->range, scalarRangeOf(finalText, passage)) << qPrintable(passage);
            EXPECT_EQ(listed->quote, passage);
        }
        // A copy that reads the document finds them so too, before any pass and after its
        // first, and leaves it as it is.
        PaperCRDTStore copy = PaperCRDTStore::fromBlob(store.saveFull()).value();
        // Compared before the copy's first update, so the ranges and quotes here come from reading
        // alone.
        EXPECT_EQ(copy.comments().value(), comments);
        copy.updateText(copy.readText().value());
        EXPECT_EQ(copy.comments().value(), comments);
        EXPECT_EQ(copy.doc().changeCount(), store.doc().changeCount());
    }
}

// A key typed inside one of two overlapping passages, where its mark shows or where the other
// one's covers it: each comment's quote follows the edit over its whole passage, as a comment
// alone does, and does not shrink to what of it shows. The pass after the key leaves what a
// copy that read the document and made the same edit leaves, and the keys after it make no
// change but their own.
TEST(CommentsTest, AKeyInsideOverlappingPassagesKeepsEachWholePassage)
{
    // Positions count scalars: one before the passages and some typed into them.
    const QString text = u"Opening 😀 words. Alpha beta gamma delta epsilon zeta. Closing words."_s;
    struct Case {
        const char* name;
        QString earlier;
        QString later;
        Replacement key;
        // The one case without a value deletes most of the earlier passage; the later comment
        // keeps an anchor in all of them.
        std::optional<QString> earlierAfter; // the passages after the key, quote and anchor
        QString laterAfter; // (nothing: orphaned, its quote kept)
    };
    const Case cases[] = {
        {"the later over the end of the earlier, a key in what shows of the earlier", u"Alpha beta gamma"_s,
            u"gamma delta epsilon"_s, {u"beta"_s, u"be😀ta"_s}, u"Alpha be😀ta gamma"_s, u"gamma delta epsilon"_s},
        {"the later over the end of the earlier, a key where they overlap", u"Alpha beta gamma"_s,
            u"gamma delta epsilon"_s, {u"gamma"_s, u"gaXmma"_s}, u"Alpha beta gaXmma"_s, u"gaXmma delta epsilon"_s},
        {"the later over the start of the earlier, a key in what shows of the earlier", u"gamma delta epsilon"_s,
            u"Alpha beta gamma"_s, {u"delta"_s, u"deXlta"_s}, u"gamma deXlta epsilon"_s, u"Alpha beta gamma"_s},
        {"the later inside the earlier, a key before it", u"Alpha beta gamma delta epsilon"_s, u"beta gamma"_s,
            {u"Alpha"_s, u"AlXpha"_s}, u"AlXpha beta gamma delta epsilon"_s, u"beta gamma"_s},
        {"the later inside the earlier, a key after it", u"Alpha beta gamma delta epsilon"_s, u"beta gamma"_s,
            {u"delta"_s, u"deXlta"_s}, u"Alpha beta gamma deXlta epsilon"_s, u"beta gamma"_s},
        {"the later inside the earlier, a key in it", u"Alpha beta gamma delta epsilon"_s, u"beta gamma"_s,
            {u"gamma"_s, u"gaXmma"_s}, u"Alpha beta gaXmma delta epsilon"_s, u"beta gaXmma"_s},
        {"the later over the whole earlier, a key in what shows of the later", u"beta gamma delta"_s,
            u"Alpha beta gamma delta epsilon"_s, {u"epsilon"_s, u"epXsilon"_s}, u"beta gamma delta"_s,
            u"Alpha beta gamma delta epXsilon"_s},
        {"the later over the whole earlier, a key in both", u"beta gamma delta"_s, u"Alpha beta gamma delta epsilon"_s,
            {u"gamma"_s, u"gaXmma"_s}, u"beta gaXmma delta"_s, u"Alpha beta gaXmma delta epsilon"_s},
        {"the later over the very passage of the earlier, a key in it", u"beta gamma delta"_s, u"beta gamma delta"_s,
            {u"gamma"_s, u"gaXmma"_s}, u"beta gaXmma delta"_s, u"beta gaXmma delta"_s},
        // Less than a third of the earlier passage is left: its anchor goes, and the later
        // comment's mark with it nowhere.
        {"the later over the end of the earlier, most of the earlier deleted", u"Alpha beta gamma delta epsilon"_s,
            u"epsilon zeta."_s, {u"Alpha beta gamma delta"_s, u""_s}, std::nullopt, u"epsilon zeta."_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PaperCRDTStore store = storeWithText(text);
        const QString earlier = comment(store, c.earlier, u"Earlier"_s, unixTime(1e9));
        const QString later = comment(store, c.later, u"Later"_s, unixTime(2e9));
        // Runs a pass over the new comments before the key is typed, and adds a tail far from both
        // passages for the keys at the end.
        store.updateText(text + u" The end."_s);
        const QString before = store.readText().value();
        // For "beta" to "be😀ta" this makes one splice at scalar 25 that inserts one scalar. In
        // UTF-16 the place would be 26 and the insertion two units, because of the emoji in the
        // opening words.
        const auto [splices, edited] = splicesOf(before, {c.key});
        // Made after the settling update, so the store and its copy differ only in what the store
        // remembers of its earlier passes.
        PaperCRDTStore copy = PaperCRDTStore::fromBlob(store.saveFull()).value();
        ASSERT_EQ(copy.readText(), before);
        store.spliceText(before, splices, edited);
        copy.spliceText(before, splices, edited);
        ASSERT_EQ(store.text(), edited);
        const QList<PaperComment> comments = store.comments().value();
        EXPECT_EQ(copy.comments().value(), comments);
        EXPECT_EQ(copy.doc().changeCount(), store.doc().changeCount());
        ASSERT_EQ(comments.size(), 2);
        // The later passage is wrapped in an optional so that both pairs have one type, which the
        // braced list needs.
        for (const auto& [id, passage] :
            {std::pair(earlier, c.earlierAfter), std::pair(later, std::optional(c.laterAfter))}) {
            const auto listed = std::ranges::find(comments, id, &PaperComment::id);
            ASSERT_NE(listed, comments.end());
            if (passage) {
                EXPECT_EQ(listed->quote, *passage);
                EXPECT_EQ(listed->range, scalarRangeOf(edited, *passage)) << qPrintable(*passage);
            } else {
                // Of the 30 scalars of "Alpha beta gamma delta epsilon" the 8 of " epsilon" are
                // left, fewer than the 10 that make a third. The quote stays as it was made, so
                // the passage can still be found if it comes back.
                EXPECT_EQ(listed->quote, c.earlier);
                EXPECT_EQ(listed->range, std::nullopt);
            }
        }
        // Settled: keys away from both make no change but their own.
        const auto changesAfterKey = store.doc().changeCount();
        for (PaperCRDTStore* typed : {&store, &copy}) {
            const QString last = typed->readText().value();
            // What is spliced is " More." behind the full stop of the tail, so neither passage is
            // touched.
            const auto [keys, closed] = splicesOf(last, {{u"The end."_s, u"The end. More."_s}});
            typed->spliceText(last, keys, closed);
            typed->updateText(closed + u" Done."_s);
        }
        // One change for the splice and one for the whole-text update after it. Both ways of
        // writing the text must leave the marks alone, in the store as in the copy.
        EXPECT_EQ(store.doc().changeCount(), changesAfterKey + 2);
        EXPECT_EQ(copy.doc().changeCount(), changesAfterKey + 2);
        EXPECT_EQ(copy.comments().value(), store.comments().value());
    }
}

// Unanchored comments, as many as are searched for together, are anchored where their
// quote occurs once, and only there.
TEST(CommentsTest, ManyUnanchoredCommentsAreSearchedForAsEachAlone)
{
    const QString text = u"Alpha passage one here. Beta passage two here. Gamma 😀 passage three. Repeated "
                         u"passage words. Repeated passage words. Closing passage words."_s;
    PaperCRDTStore store = storeWithText(text);
    struct Case {
        QString quote;
        std::optional<QString> anchored;
    };
    // The quotes all have at least twelve scalars, so none is passed over for its length. Found
    // and absent ones are mixed, as one result must not spill over to the next.
    const Case cases[] = {
        {u"Alpha passage one"_s, u"Alpha passage one"_s},
        {u"Beta passage two here"_s, u"Beta passage two here"_s},
        {u"Gamma 😀 passage three."_s, u"Gamma 😀 passage three."_s},
        {u"Closing passage words."_s, u"Closing passage words."_s},
        {u"Repeated passage words."_s, std::nullopt},
        {u"d passage words. R"_s, u"d passage words. R"_s}, // once, across the two
        {u"Repeated passage w"_s, std::nullopt},
        {u"Nowhere in the text"_s, std::nullopt},
        {u"Not here either, no"_s, std::nullopt},
    };
    QStringList ids;
    // No marks are set: each comment has only its quote to be found by.
    for (const Case& c : cases)
        ids << store.addComment(u"Ann"_s, u"A1"_s, u"Note"_s, unixTime(1e9), c.quote).value();
    // The text stays the same. The call is made for its pass, which looks for the quotes of the
    // comments added since.
    store.updateText(text);
    const QList<PaperComment> listed = store.comments().value();
    for (qsizetype k = 0; k < ids.size(); ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE(qPrintable(c.quote));
        // Looked up by id, because the listing puts anchored comments in text order and orphans
        // last, not in the order in which they were added.
        const auto comment = std::ranges::find(listed, ids[k], &PaperComment::id);
        ASSERT_NE(comment, listed.end());
        EXPECT_EQ(comment->range, c.anchored ? std::optional(scalarRangeOf(text, *c.anchored)) : std::nullopt);
    }
}

// Anchor ranges belong to one version of the document: asking again after an edit must give the
// new places and not the ones read before.
TEST(CommentsTest, AnchorRangesFollowTheHeads)
{
    PaperCRDTStore store = storeWithText(u"First words, then more words."_s);
    const QString id = comment(store, u"then more"_s);
    const auto before = store.anchorRanges();
    ASSERT_TRUE(before.has_value());
    // "First words, " takes 13 scalars and "then more" nine, hence 13 to 22. "Some " in front then
    // moves both ends on by five.
    EXPECT_EQ(before->value(id), (ScalarRange{13, 22}));
    store.updateText(u"Some first words, then more words."_s);
    EXPECT_EQ(store.anchorRanges()->value(id), (ScalarRange{18, 27})) << "a new version is read anew";
}

// A history-free copy is built anew from the text and the listed comments. All that a reader sees
// must survive, including replies, dates, the resolved flag and orphans, but comments and replies
// get new ids.
TEST(CommentsTest, HistoryFreeBlobKeepsCommentsUnderNewIds)
{
    const QString text = u"Title\n\nThe first claim. The second claim, with more words.\n"_s;
    PaperCRDTStore store = storeWithText(text);
    const QString first = comment(store, u"first claim"_s, u"Source?"_s, unixTime(1'600'000'000.5));
    const QString second = comment(store, u"second claim, with"_s, u"Reword"_s, unixTime(1'600'000'100));
    ASSERT_TRUE(store.addReply(second, u"Bo"_s, u"B0B0"_s, u"Done."_s, unixTime(1'600'000'200.25)));
    ASSERT_TRUE(store.setResolved(true, second));
    // Added without a mark and with a quote that the text does not contain, so the copy has to
    // carry a comment that has no range.
    auto orphan = store.addComment(u"Cy"_s, u"C0C0"_s, u"Orphaned"_s, unixTime(1'600'000'300), u"lost passage"_s);
    ASSERT_TRUE(orphan.has_value());
    // This list is both what the copy is made from and what it is compared with, so it is read
    // after the last change to the comments.
    const QList<PaperComment> original = store.comments().value();

    const HistoryFreeBlob blob = PaperCRDTStore::historyFreeBlob(*store.text(), original);
    auto reopened = PaperCRDTStore::fromBlob(blob.blob);
    ASSERT_TRUE(reopened.has_value());
    EXPECT_EQ(reopened->text(), text);
    EXPECT_EQ(reopened->doc().changeCount(), 2u) << "the common base and one change";
    const QList<PaperComment> copied = reopened->comments().value();
    ASSERT_EQ(copied.size(), original.size());
    // Pairing by index works because the listing's order comes from places and dates, which the
    // copy keeps, and not from the ids, which it does not.
    for (qsizetype i = 0; i < copied.size(); ++i) {
        SCOPED_TRACE(qPrintable(original[i].body));
        EXPECT_NE(copied[i].id, original[i].id);
        PaperComment expected = original[i];
        // With the new ids put into the expected comment, one comparison covers all its other
        // fields at once, and a field added to the type later as long as its equality includes it.
        expected.id = copied[i].id;
        ASSERT_EQ(copied[i].replies.size(), expected.replies.size());
        for (qsizetype r = 0; r < expected.replies.size(); ++r) {
            EXPECT_NE(copied[i].replies[r].id, expected.replies[r].id);
            expected.replies[r].id = copied[i].replies[r].id;
        }
        EXPECT_EQ(copied[i], expected);
    }
    // The length of a UUID written with its hyphens and without braces.
    EXPECT_EQ(copied[0].id.size(), 36);
    Q_UNUSED(first);
}

// A store read from a blob knows its text without having made it: an update
// to that very text edits nothing, yet its comments are still reconciled
// with it once, as after any other update; an update to another text
// reconciles them too.
TEST(CommentsTest, AReadTextsFirstUpdateReconcilesItsComments)
{
    const QString text = u"Moved text. The passage stays."_s;
    PaperCRDTStore written = storeWithText(text);
    const auto id = written.addComment(u"Ann"_s, written.localActorID(), u"Here."_s, unixTime(1e9), u"passage stays"_s);
    ASSERT_TRUE(id.has_value());
    // The mark is put on "Moved" on purpose, away from the quoted passage. A pass then has
    // something to correct, and its effect can be seen in the range.
    ASSERT_TRUE(written.setCommentMark(scalarRangeOf(text, u"Moved"_s), *id).has_value());
    // Saved before any further update, so the mismatch between mark and quote goes into the blob.
    const QByteArray blob = written.saveFull();

    struct Case {
        const char* name;
        QString updated;
    };
    const Case cases[] = {
        {"the text as read", text},
        {"another text", text + u" Added."_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto store = PaperCRDTStore::fromBlob(blob);
        ASSERT_TRUE(store.has_value());
        ASSERT_EQ(store->readText(), text);
        // The range still follows the mark, wrong as it is beside the quote. Opening and listing a
        // paper must not alter it.
        EXPECT_EQ(only(*store).range, scalarRangeOf(text, u"Moved"_s)) << "reading reconciles nothing";

        store->updateText(c.updated);
        EXPECT_EQ(store->text(), c.updated);
        // The quote has 13 scalars and occurs once, so the pass moves the anchor from the marked
        // word to it.
        EXPECT_EQ(only(*store).range, scalarRangeOf(text, u"passage stays"_s));
        const QByteArray heads = store->headsBytes();
        store->updateText(c.updated);
        // The first update wrote a change to move the anchor. Equal heads here show that the pass
        // has nothing left to do for the same text.
        EXPECT_EQ(store->headsBytes(), heads) << "reconciled once";
    }
}

// A read paper's first update to the text it read moves no anchor, and so neither makes a
// change nor replays the history on the way: the replay made away from it is still taken.
TEST(CommentsTest, AReadTextsFirstUpdateLeavesItsHistoryToTheReplay)
{
    const QString text = u"The passage stays where it is."_s;
    PaperCRDTStore written = storeWithText(text);
    comment(written, u"passage stays"_s);
    // The store is reopened from a blob, since the replay is about history that was read and not
    // made here.
    auto store = PaperCRDTStore::fromBlob(written.saveFull());
    ASSERT_TRUE(store.has_value());
    // The replay is taken before the update and run apart from the document, so the update comes
    // between its making and its adoption, as happens when it is run elsewhere in the meantime.
    std::optional<crdt::Document::HistoryReplay> replay = store->doc().historyReplay();
    ASSERT_TRUE(replay.has_value());
    replay->run();

    const QByteArray heads = store->headsBytes();
    store->updateText(store->readText().value());
    // The mark already covers the quoted passage, so there is no anchor to move and nothing to
    // write.
    EXPECT_EQ(store->headsBytes(), heads);
    // Adoption is the real check: it returns true only if the document still accepts the replay
    // after the update. The replay is moved in, so it is not used again afterwards.
    EXPECT_TRUE(store->doc().adoptHistoryReplay(std::move(*replay)));
    // The comment must still be found at its passage once the document has taken over the replay.
    EXPECT_EQ(only(*store).range, scalarRangeOf(text, u"passage stays"_s));
}
