/*
 * Exercises the text object of a Document through its public calls: splice, erase and updateText
 * change it, text, length and textRange read it, and fork, merge, save and load carry it to other
 * copies. Most tests keep a plain string beside the document, make the same changes to both and
 * compare. Where recorded history matters, they compare heads, saved bytes or the operations of a
 * change as well. Fixed actors, and fixed times where hashes are compared, make separately built
 * documents comparable.
 */
#include "SampleDocuments.h"
#include "crdt/Document.h"
#include "crdt/TextEdits.h"
#include "crdt/internal/DocumentAccess.h"
#include "crdt/internal/Utf8.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

using namespace lumivarka::crdt;
using lumivarka::crdt::testutil::actorFromHex;

namespace {

TEST(CrdtText, PositionsCountUnicodeScalars)
{
    // The five scalars take eleven bytes in UTF-8, so a position counted in bytes would miss "b"
    // at 2. The last splice inserts at 4, the length of the text by then, which is the furthest
    // position allowed.
    Document doc;
    ObjId text = doc.putObject(root, "text", ObjType::Text).value();
    ASSERT_TRUE(doc.splice(text, 0, 0, "a😀b𝄞c"));
    EXPECT_EQ(doc.length(text).value(), 5u);
    ASSERT_TRUE(doc.splice(text, 2, 1, "é"));
    EXPECT_EQ(doc.text(text).value(), "a😀é𝄞c");
    ASSERT_TRUE(doc.splice(text, 1, 1, ""));
    EXPECT_EQ(doc.text(text).value(), "aé𝄞c");
    ASSERT_TRUE(doc.splice(text, 4, 0, "字"));
    EXPECT_EQ(doc.text(text).value(), "aé𝄞c字");
}

struct BadUtf8 {
    const char* name;
    std::string bytes;
};

class RefusedUtf8 : public ::testing::TestWithParam<BadUtf8> { };

TEST_P(RefusedUtf8, IsRefusedAndChangesNothing)
{
    Document doc;
    ObjId text = doc.putObject(root, "text", ObjType::Text).value();
    ASSERT_TRUE(doc.splice(text, 0, 0, "ok"));
    // Heads name the latest changes, so finding them equal at the end shows that no refused call
    // recorded a change, even one without visible effect.
    const auto heads = doc.heads();
    const std::string& bytes = GetParam().bytes;
    EXPECT_EQ(doc.splice(text, 1, 0, bytes).error().code, ErrorCode::InvalidUtf8);
    // Here a deletion and a good first byte come with the bad bytes: neither "k" may go nor "x"
    // arrive. The next call puts 40,000 good bytes in front, so that the fault turns up only late
    // in a long insertion.
    EXPECT_EQ(doc.splice(text, 1, 1, "x" + bytes).error().code, ErrorCode::InvalidUtf8);
    EXPECT_EQ(doc.splice(text, 1, 0, std::string(40'000, 'x') + bytes).error().code, ErrorCode::InvalidUtf8);
    EXPECT_EQ(doc.updateText(text, "ok" + bytes).error().code, ErrorCode::InvalidUtf8);
    // Map keys and string values are held to the same rule as text.
    EXPECT_EQ(doc.put(root, bytes, true).error().code, ErrorCode::InvalidUtf8);
    EXPECT_EQ(doc.put(root, "k", bytes).error().code, ErrorCode::InvalidUtf8);
    EXPECT_EQ(doc.text(text).value(), "ok");
    EXPECT_EQ(doc.heads(), heads);
}

// The last argument names each test after its row; GoogleTest wants such names unique and made of
// letters, digits and underscores, so the raw bytes could not serve.
INSTANTIATE_TEST_SUITE_P(Bytes, RefusedUtf8,
    ::testing::Values(BadUtf8{"LoneContinuation", "\x80"}, BadUtf8{"TruncatedTwoByte", "\xC3"},
        BadUtf8{"TruncatedFourByte", "\xF0\x9F\x98"}, BadUtf8{"Overlong", "\xC0\xAF"},
        BadUtf8{"Surrogate", "\xED\xA0\x80"}, BadUtf8{"PastUnicode", "\xF4\x90\x80\x80"},
        BadUtf8{"InvalidLeadByte", "\xFF"}),
    [](const ::testing::TestParamInfo<BadUtf8>& row) { return std::string(row.param.name); });

TEST(CrdtText, RefusesPositionsPastTheEnd)
{
    Document doc;
    ObjId text = doc.putObject(root, "text", ObjType::Text).value();
    ASSERT_TRUE(doc.splice(text, 0, 0, "abc"));
    // With three scalars, 3 is the last valid position and a deletion must end by 3. Position 4
    // lies past it, and both 2 + 2 and 3 + 1 reach 4; such a deletion is refused, not shortened.
    EXPECT_EQ(doc.splice(text, 4, 0, "x").error().code, ErrorCode::OutOfRange);
    EXPECT_EQ(doc.splice(text, 2, 2, "").error().code, ErrorCode::OutOfRange);
    EXPECT_EQ(doc.erase(text, 3, 1).error().code, ErrorCode::OutOfRange);
    EXPECT_EQ(doc.text(text).value(), "abc");
}

// A splice makes the very change the same text typed a scalar at a time makes: the same
// operations, the same bytes saved, the same hashes, whatever a refused one left behind.
TEST(CrdtText, ASpliceMakesTheChangeTypingItScalarByScalarMakes)
{
    const auto repeated = [](std::string_view text, int times) {
        std::string out;
        for (int i = 0; i < times; ++i)
            out += text;
        return out;
    };
    struct Step {
        // Position and count are in scalars, while the inserted text is UTF-8; a position refers
        // to the text as the steps before it left it.
        std::size_t pos;
        std::size_t deleteCount;
        std::string insert;
    };
    struct Case {
        const char* name;
        std::vector<std::vector<Step>> changes; // the steps of each change
    };
    // The long insertions are there to span many blocks of the store, with wide scalars after or
    // among narrow ones. In "ReplacingWithWideScalars" the first step of the second change turns
    // "a table | 1 |" into "a 字𝄞Ω | 1 |", and the next takes off the leading "a".
    const Case cases[] = {
        {"IntoAnEmptyText", {{{0, 0, "Paragraph one.\n"}}}},
        {"TypedOneByOne", {{{0, 0, "ab"}}, {{2, 0, "c"}, {3, 0, "d"}, {4, 0, "é"}, {5, 0, "😀"}}}},
        {"ReplacingWithWideScalars", {{{0, 0, "a table | 1 |"}}, {{2, 5, "字𝄞Ω"}, {0, 1, ""}}}},
        {"DeletingOnly", {{{0, 0, "abcdef"}}, {{1, 3, ""}}}},
        {"AStretchOfManyBlocks", {{{0, 0, "x"}}, {{1, 0, std::string(20'000, 'r') + "é" + std::string(9'000, 's')}}}},
        {"WideScalarsAcrossPieces", {{{0, 0, "x"}}, {{1, 0, "a" + repeated("é", 20'000) + repeated("😀", 9'000)}}}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // Both documents need the same actor, and below the same message and time for each change,
        // or their hashes would differ even with equal operations.
        Document typed(actorFromHex("a1"));
        Document spliced(actorFromHex("a1"));
        const auto textOf = [](Document& doc) {
            auto scope = doc.beginChange({.message = {}, .time = 0});
            return doc.putObject(root, "text", ObjType::Text).value();
        };
        const ObjId text = textOf(typed);
        // One id then serves both documents.
        ASSERT_EQ(textOf(spliced), text);
        std::int64_t time = 1;
        for (const std::vector<Step>& steps : row.changes) {
            {
                auto scope = typed.beginChange({.message = {}, .time = time});
                for (const Step& step : steps) {
                    // The deletion comes first and on its own, then the insertion scalar by
                    // scalar, matching the order in which one splice records them.
                    ASSERT_TRUE(typed.splice(text, step.pos, step.deleteCount, ""));
                    std::size_t pos = step.pos;
                    // `at` counts bytes and `pos` scalars. For "é😀", `at` goes 0, 2, 6 while `pos`
                    // grows by one each time.
                    for (std::size_t at = 0; at < step.insert.size(); ++pos) {
                        std::size_t end = at + 1;
                        // UTF-8 continuation bytes have 10 as their top bits, so this stops at the
                        // first byte of the next scalar.
                        while (
                            end < step.insert.size() && (static_cast<unsigned char>(step.insert[end]) & 0xC0) == 0x80)
                            ++end;
                        ASSERT_TRUE(typed.splice(text, pos, 0, step.insert.substr(at, end - at)));
                        at = end;
                    }
                }
            }
            {
                auto scope = spliced.beginChange({.message = {}, .time = time});
                for (const Step& step : steps) {
                    // A refusal leaves nothing that shows in what follows.
                    ASSERT_FALSE(spliced.splice(text, step.pos, step.deleteCount, step.insert + "\xC3"));
                    ASSERT_TRUE(spliced.splice(text, step.pos, step.deleteCount, step.insert));
                }
            }
            ++time;
        }
        EXPECT_EQ(spliced.text(text).value(), typed.text(text).value());
        EXPECT_EQ(spliced.heads(), typed.heads());
        // Equal text would not be enough: two histories can show the same text with different
        // operations. Equal bytes and heads rule that out.
        EXPECT_EQ(spliced.save().value(), typed.save().value());
        const auto reloaded = Document::load(spliced.save().value());
        ASSERT_TRUE(reloaded);
        EXPECT_EQ(reloaded->text(text).value(), typed.text(text).value());
        EXPECT_EQ(reloaded->heads(), typed.heads());
    }
}

TEST(CrdtText, UpdateTextRecordsOnlyTheDifference)
{
    Document doc;
    ObjId text = doc.putObject(root, "text", ObjType::Text).value();
    std::string original;
    for (int i = 0; i < 200; ++i)
        original += "Paragraph " + std::to_string(i) + " of the manuscript.\n";
    ASSERT_TRUE(doc.updateText(text, original));
    const auto before = doc.heads();

    std::string edited = original;
    // The first match is paragraph 17 itself, since it stands before 170. The second replace
    // deletes nothing and so only inserts.
    edited.replace(edited.find("Paragraph 17"), 12, "Section 17");
    edited.replace(edited.find("Paragraph 150"), 0, "Ω ");
    ASSERT_TRUE(doc.updateText(text, edited));
    EXPECT_EQ(doc.text(text).value(), edited);

    auto changes = doc.changesSince(before).value();
    ASSERT_EQ(changes.size(), 1u);
    // Inserted text is counted in UTF-8 bytes and deletions in scalars. The limits leave room for
    // replacing a whole word, seven letters in and nine out, plus the three bytes of "Ω ", but not
    // for rewriting the line.
    std::size_t inserted = 0;
    std::size_t deleted = 0;
    for (const Op& op : changes[0].ops) {
        if (op.action == OpAction::Splice)
            inserted += op.text.size();
        if (op.action == OpAction::Delete)
            deleted += op.count;
    }
    // "Paragraph" -> "Section" shares "a" and "r" at most; "Ω " is three bytes.
    EXPECT_LE(inserted, 3u + 7u);
    EXPECT_LE(deleted, 9u);
    // Setting the same text again records nothing.
    const auto after = doc.heads();
    // The call succeeds, yet no change is made, so the heads stay where they were.
    ASSERT_TRUE(doc.updateText(text, edited));
    EXPECT_EQ(doc.heads(), after);
}

TEST(CrdtText, AScatteredReplaceAllKeepsWhatAnotherCopyDeletedMeanwhile)
{
    // 100,000 words in paragraphs, one word in about 85 being "alpha"; one copy replaces
    // every "alpha" (over a thousand places, too many for a scalar diff's budget) while
    // another deletes a sentence. The replace-all must record only the replacements, so
    // that the merge keeps the deletion.
    static const char* const vocabulary[] = {"the", "of", "model", "results", "we", "show", "that", "data", "method",
        "is", "a", "in", "for", "and", "to", "with", "on", "by", "this", "as", "are", "from", "which", "analysis",
        "set", "each", "two", "can", "be", "it", "its", "these", "our", "study", "an", "at", "than", "more", "case",
        "one", "use", "time", "also", "not", "has", "both", "most", "new", "such", "first", "some", "when", "under",
        "over", "three", "test", "value", "where", "only", "into", "same", "then", "other", "used", "given", "there",
        "between", "shown", "based", "while", "high", "low", "rate", "form", "part", "work", "field", "level", "order",
        "range", "mean", "term", "point", "group", "alpha"};
    // A fixed start value gives the same text on every run. The multiplication wraps around, which
    // is well defined for unsigned integers, and the word is picked from the upper bits.
    std::uint64_t state = 12345;
    std::string base;
    std::size_t alphas = 0;
    for (int word = 0; word < 100'000; ++word) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        const std::size_t pick = (state >> 33) % std::size(vocabulary);
        alphas += vocabulary[pick] == std::string_view("alpha") ? 1 : 0;
        base += vocabulary[pick];
        base += word % 90 == 89 ? "\n" : " ";
        // Word 50,000 is followed by a space, not a line break, so the sentence stands inside a
        // paragraph, among words the other copy may be replacing.
        if (word == 50'000)
            base += "This sentence goes away. ";
    }
    ASSERT_GT(alphas, 1000u);

    Document author;
    ObjId text = author.putObject(root, "text", ObjType::Text).value();
    ASSERT_TRUE(author.updateText(text, base));
    // The fork is taken before the replacement, so the two copies share the base text and then
    // change it independently.
    Document other = author.fork();
    const std::vector<ChangeHash> before = author.heads();

    std::string replaced;
    for (std::size_t at = 0;;) {
        const std::size_t found = base.find("alpha", at);
        // After the last "alpha" the rest of the text is copied whole, and only then does the loop
        // end.
        replaced += base.substr(at, found == std::string::npos ? std::string::npos : found - at);
        if (found == std::string::npos)
            break;
        replaced += "omega";
        at = found + 5;
    }
    ASSERT_TRUE(author.updateText(text, replaced));
    EXPECT_EQ(author.text(text).value(), replaced);
    // Each replacement records a few scalars, nothing like the whole text again.
    const std::vector<std::uint8_t> added = author.saveSince(before).value();
    // The save since `before` holds just the replace-all. Forty bytes for each replacement leaves
    // room for its bookkeeping, while recording the text anew would break the second limit.
    EXPECT_LT(added.size(), 40u * alphas);
    EXPECT_LT(added.size(), base.size() / 4);

    // The text is ASCII, so the byte offset is also the scalar position, and `other` still holds
    // `base`. The sentence is 25 characters long with its trailing space.
    const std::size_t sentence = base.find("This sentence goes away. ");
    ASSERT_TRUE(other.erase(text, sentence, 25));
    ASSERT_TRUE(author.merge(other));
    // By now `author` holds the deletion too, so this merge brings back a change that `other` made
    // itself; it must not take effect twice.
    ASSERT_TRUE(other.merge(author));
    std::string expected = replaced;
    expected.erase(expected.find("This sentence goes away. "), 25);
    EXPECT_EQ(author.text(text).value(), expected);
    EXPECT_EQ(other.text(text).value(), expected);
}

TEST(CrdtText, UpdateTextReachesAnyTarget)
{
    // Empty texts on either side, scalars of four bytes, and runs of one letter, where many
    // alignments are equally good. Which edits are chosen is left open; only the resulting text
    // counts.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"", "abc"},
        {"abc", ""},
        {"kitten", "sitting"},
        {"a😀b😀c", "😀😀"},
        {"the quick brown fox", "the slow brown dog"},
        {"aaaaaaaaaa", "aaaabaaaa"},
    };
    for (const auto& [from, to] : cases) {
        Document doc;
        ObjId text = doc.putObject(root, "text", ObjType::Text).value();
        ASSERT_TRUE(doc.updateText(text, from));
        ASSERT_TRUE(doc.updateText(text, to));
        EXPECT_EQ(doc.text(text).value(), to) << from << " -> " << to;
    }
}

// Two people type at the same place at the same time; each keystroke is its own change.
enum class Direction { Forwards, Backwards };

struct TypingCase {
    const char* name;
    Direction first;
    Direction second;
};

class ConcurrentTyping : public ::testing::TestWithParam<TypingCase> { };

// Either way the word reads forwards in the end. Forwards, each letter goes one place further;
// backwards, "alice" is typed e, c, i, l, a, always at `at`, and each letter pushes the earlier
// ones right. The function returns void because ASSERT_TRUE needs that.
void type(Document& doc, const ObjId& text, std::size_t at, const std::string& word, Direction direction)
{
    if (direction == Direction::Forwards) {
        for (std::size_t i = 0; i < word.size(); ++i)
            ASSERT_TRUE(doc.splice(text, at + i, 0, word.substr(i, 1)));
    } else {
        // The index is unsigned, so it is tested before it is lowered: five letters give 4 down to
        // 0, and an empty word gives no step.
        for (std::size_t i = word.size(); i-- > 0;)
            ASSERT_TRUE(doc.splice(text, at, 0, word.substr(i, 1)));
    }
}

TEST_P(ConcurrentTyping, RunsNeverInterleave)
{
    const TypingCase& c = GetParam();
    Document alice(actorFromHex("aa"));
    ObjId text = alice.putObject(root, "text", ObjType::Text).value();
    // The brackets give both words the same neighbours: each copy starts typing at 1, between two
    // characters they share.
    ASSERT_TRUE(alice.splice(text, 0, 0, "[]"));
    Document bob = alice.fork(actorFromHex("bb"));
    type(alice, text, 1, "alice", c.first);
    type(bob, text, 1, "BOB", c.second);

    // Merging into forks leaves `alice` and `bob` as they were, so each order of merging starts
    // from the same two histories.
    Document aliceFirst = alice.fork(actorFromHex("cc"));
    ASSERT_TRUE(aliceFirst.merge(bob));
    Document bobFirst = bob.fork(actorFromHex("dd"));
    ASSERT_TRUE(bobFirst.merge(alice));
    const std::string merged = aliceFirst.text(text).value();
    EXPECT_EQ(bobFirst.text(text).value(), merged);
    // Which word comes first is left open, but it must be the same in both copies, with no letter
    // of one word inside the other.
    EXPECT_TRUE(merged == "[aliceBOB]" || merged == "[BOBalice]") << merged;
}

INSTANTIATE_TEST_SUITE_P(Directions, ConcurrentTyping,
    ::testing::Values(TypingCase{"BothForwards", Direction::Forwards, Direction::Forwards},
        TypingCase{"BothBackwards", Direction::Backwards, Direction::Backwards},
        TypingCase{"ForwardsAndBackwards", Direction::Forwards, Direction::Backwards}),
    [](const ::testing::TestParamInfo<TypingCase>& row) { return std::string(row.param.name); });

TEST(CrdtText, ConcurrentInsertionsAroundADeletionKeepTheirPlaces)
{
    Document alice(actorFromHex("aa"));
    ObjId text = alice.putObject(root, "text", ObjType::Text).value();
    ASSERT_TRUE(alice.splice(text, 0, 0, "one two three"));
    Document bob = alice.fork(actorFromHex("bb"));
    ASSERT_TRUE(alice.splice(text, 4, 4, ""));
    // Bob's text becomes "one #two! three". He types "!" first, so that "#" does not shift its
    // position. Alice has deleted "two ", and so the characters next to both insertions; they must
    // still land between "one " and "three", "#" before "!".
    ASSERT_TRUE(bob.splice(text, 7, 0, "!"));
    ASSERT_TRUE(bob.splice(text, 4, 0, "#"));
    ASSERT_TRUE(alice.merge(bob));
    ASSERT_TRUE(bob.merge(alice));
    EXPECT_EQ(alice.text(text).value(), "one #!three");
    EXPECT_EQ(bob.text(text).value(), alice.text(text).value());
}

TEST(CrdtText, ATextOfThousandsOfSeparateRunsReadsBackWhole)
{
    // Typed backwards, every letter is a run of its own: the text's tree grows to more than
    // a thousand leaves. Every letter must be read back in place, also by a copy that took
    // the changes and by a load of the save.
    Document doc;
    const ObjId text = doc.putObject(root, "text", ObjType::Text).value();
    // Forked while the text is empty, so the later merge has to bring in every run and deletion.
    Document other = doc.fork();
    std::string expected;
    for (int i = 0; i < 40'000; ++i) {
        const char letter = static_cast<char>('a' + i % 26);
        ASSERT_TRUE(doc.splice(text, 0, 0, std::string(1, letter)));
        expected.insert(expected.begin(), letter);
    }
    // A few deletions spread over the text split runs and leaves further.
    for (std::size_t at = 100; at < 39'000; at += 3'000) {
        ASSERT_TRUE(doc.splice(text, at, 3, ""));
        expected.erase(at, 3);
    }
    EXPECT_EQ(doc.text(text).value(), expected);
    // Reading back right does not prove the tree sound, so its inner rules are checked as well.
    auto sound = lumivarka::crdt::internal::DocumentAccess::checkInvariants(doc);
    EXPECT_TRUE(sound) << sound.error().message;

    ASSERT_TRUE(other.merge(doc));
    EXPECT_EQ(other.text(text).value(), expected);
    auto loaded = Document::load(doc.save().value());
    ASSERT_TRUE(loaded) << loaded.error().message;
    EXPECT_EQ(loaded->text(text).value(), expected);
}

// A text typed in pieces of one- to four-byte scalars at scattered places, with deletions
// among them (a run for nearly every piece, over many leaves), or in ASCII alone.
Document piecedText(bool ascii)
{
    Document doc(actorFromHex("a1"));
    const ObjId text = doc.putObject(root, "text", ObjType::Text).value();
    const std::string wide[] = {"ab", "é", "字", "😀", "xyz", "𝄞", "aé字😀"};
    const std::string narrow[] = {"ab", "c", "def", "g", "hi"};
    for (std::size_t i = 0; i < 1'500; ++i) {
        const std::size_t length = doc.length(text).value();
        const std::string& piece = ascii ? narrow[i % std::size(narrow)] : wide[i % std::size(wide)];
        // The remainder by length + 1 spreads the pieces over every position from 0 to the end,
        // and keeps the division valid while the text is empty.
        doc.splice(text, (i * 7'919) % (length + 1), 0, piece).value();
        // `length` is from before this round's insertion, so the two scalars are surely there. The
        // first deletion comes at i = 9 with length 16: 279 % 14 is 13, which removes 13 and 14.
        if (i % 10 == 9)
            doc.erase(text, (i * 31) % (length - 2), 2).value();
    }
    doc.erase(text, 0, 3).value(); // deleted items before the first visible one
    return doc;
}

// What textRange() reads, from the whole text: scalars [from, to) of it, cut at its end.
std::string scalarsBetween(const std::u32string& scalars, std::size_t from, std::size_t to)
{
    // The end is cut before the comparison, so a range starting past the end fails `from < to` and
    // gives an empty string; substr would throw for such a start. A backwards range comes out
    // empty the same way.
    to = std::min(to, scalars.size());
    std::string out;
    if (from < to)
        lumivarka::crdt::internal::appendUtf8(std::u32string_view(scalars).substr(from, to - from), out);
    return out;
}

TEST(CrdtText, TextRangeReadsTheScalarsBetweenTwoPositions)
{
    // As edited, and as loaded from a save: before the history's replay (which the reads must
    // not bring about), with an edit on the state the save's item ids build (deleted stretches
    // held as one item each), and replayed.
    struct Copy {
        const char* name;
        std::function<Document(bool ascii)> make;
        bool loadedOnly; // reads the state the save holds beside its history
    };
    const auto loaded = [](bool ascii) { return Document::load(piecedText(ascii).save().value()).value(); };
    const Copy copies[] = {
        {"as edited", [](bool ascii) { return piecedText(ascii); }, false},
        {"loaded", loaded, true},
        {"loaded and edited",
            [&](bool ascii) {
                Document doc = loaded(ascii);
                // The edit goes to the root map, so the text, and what is expected of it, stay the
                // same.
                doc.put(root, "edited", true).value();
                EXPECT_TRUE(lumivarka::crdt::internal::DocumentAccess::editedOnItemIds(doc));
                return doc;
            },
            false},
        {"loaded and replayed",
            [&](bool ascii) {
                Document doc = loaded(ascii);
                // Asking for all changes needs the history, which forces the replay.
                EXPECT_TRUE(doc.changesSince({}));
                EXPECT_TRUE(lumivarka::crdt::internal::DocumentAccess::historyReplayed(doc));
                return doc;
            },
            false},
    };
    for (const bool ascii : {false, true}) {
        const Document typed = piecedText(ascii);
        // piecedText() uses a fixed actor and the same calls each time, so this id also finds the
        // text in every copy made below.
        const ObjId text = std::get<ObjectRef>(*typed.get(root, "text").value()).id;
        std::u32string scalars;
        ASSERT_TRUE(lumivarka::crdt::appendScalars(typed.text(text).value(), scalars));
        const std::size_t n = scalars.size();
        ASSERT_GT(n, 2'000u);
        struct Range {
            const char* name;
            std::size_t from;
            std::size_t to;
        };
        // The largest value there is: adding to it or rounding it up would wrap around to a small
        // position.
        constexpr std::size_t far = std::numeric_limits<std::size_t>::max();
        const Range ranges[] = {
            {"the first scalar", 0, 1},
            {"the start", 0, 100},
            {"the whole text", 0, n},
            {"the middle, across many runs", n / 3, 2 * n / 3},
            {"the last scalar", n - 1, n},
            {"the end", n - 50, n},
            {"over the end", n - 3, n + 10},
            {"as far as can be", 5, far},
            {"from the end", n, n + 5},
            {"from past the end", n + 5, n + 10},
            {"from far past the end", far - 1, far},
            {"nothing at the start", 0, 0},
            {"nothing in the middle", n / 2, n / 2},
            {"backwards", n / 2 + 5, n / 2},
        };
        for (const Copy& copy : copies) {
            SCOPED_TRACE(std::string(copy.name) + (ascii ? " (ASCII)" : ""));
            const Document doc = copy.make(ascii);
            const bool replayed = lumivarka::crdt::internal::DocumentAccess::historyReplayed(doc);
            // A copy marked loadedOnly must not have been replayed yet, or the reads below would
            // test the wrong state.
            EXPECT_TRUE(!copy.loadedOnly || !replayed);
            for (const Range& range : ranges) {
                EXPECT_EQ(
                    doc.textRange(text, range.from, range.to).value(), scalarsBetween(scalars, range.from, range.to))
                    << range.name;
            }
            // A few scalars from every position: each run's edges, inside and out.
            for (std::size_t from = 0; from <= n; ++from) {
                for (const std::size_t count : {1, 4}) {
                    ASSERT_EQ(
                        doc.textRange(text, from, from + count).value(), scalarsBetween(scalars, from, from + count))
                        << from << " + " << count;
                }
            }
            // Thousands of reads later the copy must be in the state it started in, so none of
            // them replayed the history.
            EXPECT_EQ(lumivarka::crdt::internal::DocumentAccess::historyReplayed(doc), replayed);
            // The root is a map, so reading a range of it is an error and not an empty text.
            EXPECT_EQ(doc.textRange(root, 0, 1).error().code, ErrorCode::WrongObjectType);
        }
    }
}

} // namespace
