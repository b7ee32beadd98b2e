/*
 * Checks what a document can tell about its past and how it takes in changes made elsewhere. Most
 * tests follow one path: build a document under a fixed actor, keep its heads, edit or fork it,
 * then pass those heads back to textAt, placeSince, changesSince or saveSince, or carry the
 * changes to another copy and compare the two. Heads have to be read before the edits they are
 * meant to exclude. Timeline and typed build histories for more than one test each, and
 * DocumentAccess supplies the visit counter and the internal self-check.
 */
#include "SampleDocuments.h"
#include "crdt/Document.h"
#include "crdt/internal/DocumentAccess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <thread>

using namespace lumivarka::crdt;
using lumivarka::crdt::testutil::actorFromHex;

namespace {

// A text edited in steps, with the heads after each step.
struct Timeline {
    // Has to stay declared before text, whose initialiser calls into it; members are initialised
    // in declaration order.
    Document doc{actorFromHex("a1")};
    // Created before the first step, so the text exists at every version a step records.
    ObjId text = doc.putObject(root, "text", ObjType::Text).value();
    std::vector<std::pair<std::vector<ChangeHash>, std::string>> versions;

    // Outside a scope a splice commits as a change of its own, so the heads read right after it
    // name exactly this state. The text stored beside them is what textAt must give back later.
    void step(std::size_t pos, std::size_t del, const char* insert)
    {
        ASSERT_TRUE(doc.splice(text, pos, del, insert));
        versions.emplace_back(doc.heads(), doc.text(text).value());
    }
};

// The recorded texts are "Hello", "Hello world", "Jello world", "Jello😀" and "Jello😀" again. They
// are all read back after the last step, so textAt has to leave out later insertions and bring
// back characters deleted since.
TEST(CrdtHistory, TextAtEachPastVersion)
{
    Timeline t;
    t.step(0, 0, "Hello");
    t.step(5, 0, " world");
    t.step(0, 1, "J");
    // Removes the six characters of " world" and inserts one outside the BMP, so this version
    // mixes a deletion with a character that takes four bytes of UTF-8.
    t.step(5, 6, "😀");
    // An empty edit still gets a version here: whatever heads it leaves must read back as the same
    // text.
    t.step(0, 0, "");
    for (const auto& [heads, text] : t.versions)
        EXPECT_EQ(t.doc.textAt(t.text, heads).value(), text);
}

TEST(CrdtHistory, TextAtHeadsOfConcurrentBranches)
{
    Document alice(actorFromHex("a1"));
    ObjId text = alice.putObject(root, "text", ObjType::Text).value();
    ASSERT_TRUE(alice.splice(text, 0, 0, "base"));
    // Read before the fork, so these heads belong to the history both copies share.
    const auto base = alice.heads();
    Document bob = alice.fork(actorFromHex("b1"));
    ASSERT_TRUE(alice.splice(text, 0, 0, "A:"));
    ASSERT_TRUE(bob.splice(text, 4, 0, ":B"));
    // Turns "base:B" into "ase:B". The deletion belongs to Bob's branch alone, so the version at
    // Alice's heads must still show the b.
    ASSERT_TRUE(bob.erase(text, 0, 1));
    const auto aliceHeads = alice.heads();
    const auto bobHeads = bob.heads();
    ASSERT_TRUE(alice.merge(bob));
    // Typed after the merge, so the current text differs from every row but the last; returning
    // the current text for older heads would fail.
    ASSERT_TRUE(alice.splice(text, 0, 0, ">"));

    struct Row {
        const char* name;
        std::vector<ChangeHash> heads;
        const char* expected;
    };
    // A version may be named by several heads. Taken together, these two cover both branches
    // without the ">" typed later: "A:" in front, the b gone and ":B" at the end give "A:ase:B".
    std::vector<ChangeHash> both = aliceHeads;
    both.insert(both.end(), bobHeads.begin(), bobHeads.end());
    const std::vector<Row> rows{
        {"base", base, "base"},
        {"alice only", aliceHeads, "A:base"},
        {"bob only", bobHeads, "ase:B"},
        {"both branches", both, "A:ase:B"},
        {"latest", alice.heads(), ">A:ase:B"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(alice.textAt(text, row.heads).value(), row.expected) << row.name;
}

TEST(CrdtHistory, TextAtFailsCleanly)
{
    Timeline t;
    t.step(0, 0, "abc");
    // Has a history of its own, so its heads name a change that the first document has never
    // received.
    Document stranger;
    ObjId strangerText = stranger.putObject(root, "t", ObjType::Text).value();
    ASSERT_TRUE(stranger.splice(strangerText, 0, 0, "x"));
    EXPECT_EQ(t.doc.textAt(t.text, stranger.heads()).error().code, ErrorCode::UnknownHeads);
    // Before the text existed.
    const auto early = t.doc.heads();
    // The heads in early were read before this object was created. They are known heads, so the
    // error has to be about the object, not about them.
    ObjId later = t.doc.putObject(root, "later", ObjType::Text).value();
    EXPECT_EQ(t.doc.textAt(later, early).error().code, ErrorCode::ObjectNotFound);
    // The root is a map, so the type is at fault here although the heads are known.
    EXPECT_EQ(t.doc.textAt(root, early).error().code, ErrorCode::WrongObjectType);
}

// Two copies type a space at the end of one text and then a letter each:
// a place in either copy's text before the merge follows that copy's own
// characters, which a diff of the texts cannot tell from the other's.
TEST(CrdtHistory, PlacesFollowTheirCharactersThroughAMerge)
{
    Document alice(actorFromHex("a1"));
    ObjId text = alice.putObject(root, "text", ObjType::Text).value();
    ASSERT_TRUE(alice.splice(text, 0, 0, "end"));
    Document bob = alice.fork(actorFromHex("b1"));
    ASSERT_TRUE(alice.splice(text, 3, 0, " a"));
    ASSERT_TRUE(bob.splice(text, 3, 0, " b"));
    // Leaves Bob with "nd b", so from here on his indices count one character less than Alice's in
    // "end a".
    ASSERT_TRUE(bob.erase(text, 0, 1));
    const auto aliceHeads = alice.heads();
    const auto bobHeads = bob.heads();
    ASSERT_TRUE(alice.merge(bob));
    const std::string merged = alice.text(text).value();
    // Either order of the two concurrent insertions is accepted; the expected places below are
    // derived from the merged text instead of being fixed.
    ASSERT_TRUE(merged == "nd a b" || merged == "nd b a") << merged;
    // The place just behind the letter. Neither letter occurs in "nd", so find hits the typed one:
    // in "nd a b" this gives 4 for Alice and 6 for Bob.
    const std::size_t aliceA = merged.find('a') + 1;
    const std::size_t bobB = merged.find('b') + 1;

    // The index counts in the text as it was at heads, the expected place in the merged text.
    // heads is a reference to one of the two vectors above, which outlive the rows.
    struct Row {
        const char* name;
        const std::vector<ChangeHash>& heads;
        std::size_t index;
        std::size_t expected;
    };
    // Alice's index 4 in "end a" lies behind her space, so with "nd a b" it maps to 3, and with
    // "nd b a" to 5. Index 1 lay behind the deleted e and falls back to 0. An index beyond the old
    // text, such as 99, ends up at the end of the merged one.
    const std::vector<Row> rows{
        {"the start stays", aliceHeads, 0, 0},
        {"after a deleted character", aliceHeads, 1, 0},
        {"after alice's space", aliceHeads, 4, aliceA - 1},
        {"after alice's letter", aliceHeads, 5, aliceA},
        {"after bob's space", bobHeads, 3, bobB - 1},
        {"after bob's letter", bobHeads, 4, bobB},
        {"past the end", bobHeads, 99, merged.size()},
    };
    for (const Row& row : rows)
        EXPECT_EQ(alice.placeSince(text, row.heads, row.index).value(), row.expected) << row.name;
    // At the current heads nothing has happened since, so a place maps to itself.
    EXPECT_EQ(alice.placeSince(text, alice.heads(), 3).value(), 3u);
    Document stranger;
    ASSERT_TRUE(stranger.putObject(root, "t", ObjType::Text));
    EXPECT_EQ(alice.placeSince(text, stranger.heads(), 0).error().code, ErrorCode::UnknownHeads);
}

TEST(CrdtHistory, ChangesRecordActorSequenceDependenciesAndMessage)
{
    Document doc(actorFromHex("a1"));
    ObjId text = doc.putObject(root, "text", ObjType::Text).value();
    {
        // Gathers the three edits below into one change with a fixed message and time, which the
        // checks then expect to find in the record.
        auto scope = doc.beginChange({.message = "typing", .time = 1234});
        ASSERT_TRUE(doc.splice(text, 0, 0, "ab"));
        ASSERT_TRUE(doc.splice(text, 2, 0, "c"));
        ASSERT_TRUE(doc.put(root, "title", std::string("T")));
        // The change has to be committed before changesSince reads the history below.
        ASSERT_TRUE(scope.commit());
    }
    auto changes = doc.changesSince({}).value();
    // One change from putObject, which ran outside the scope, and one from the scope.
    ASSERT_EQ(changes.size(), 2u);
    const Change& typing = changes[1];
    EXPECT_EQ(typing.author(), actorFromHex("a1"));
    EXPECT_EQ(typing.seq, 2u);
    // Creating the text used operation counter 1, so the first operation of the second change has
    // counter 2.
    EXPECT_EQ(typing.startOp, 2u);
    EXPECT_EQ(typing.time, 1234);
    EXPECT_EQ(typing.message, "typing");
    EXPECT_EQ(typing.deps, std::vector{changes[0].hash});
    // The stored hash has to equal the one computed afresh from the record's own fields.
    EXPECT_EQ(typing.hash, hashOf(typing));
    EXPECT_EQ(doc.heads(), std::vector{typing.hash});
    // "ab" and "c" typed in a row are one splice.
    ASSERT_EQ(typing.ops.size(), 2u);
    EXPECT_EQ(typing.ops[0].text, "abc");
}

TEST(CrdtHistory, ChangesSinceHeadsRebuildTheDocument)
{
    Document doc(actorFromHex("a1"));
    ObjId text = doc.putObject(root, "text", ObjType::Text).value();
    ASSERT_TRUE(doc.splice(text, 0, 0, "draft"));
    Document copy = doc.fork();
    // The copy was forked at this point, so the changes since these heads are just what it lacks.
    const auto shared = doc.heads();
    // Deleting and inserting in one splice makes one change; with the mark that gives the two
    // expected below.
    ASSERT_TRUE(doc.splice(text, 0, 5, "final"));
    ASSERT_TRUE(doc.mark(text, 0, 5, "bold", true, Expand::None));
    auto since = doc.changesSince(shared).value();
    EXPECT_EQ(since.size(), 2u);
    ASSERT_TRUE(copy.applyChanges(since));
    EXPECT_EQ(copy.text(text).value(), "final");
    // Marks travel as changes too, so the copy must show the same spans and not just the same
    // text.
    EXPECT_EQ(copy.marks(text).value(), doc.marks(text).value());
    EXPECT_EQ(copy.heads(), doc.heads());
    EXPECT_TRUE(doc.changesSince(doc.heads()).value().empty());
    // A fresh document has no heads, and asking for the changes since no heads returns the whole
    // history.
    EXPECT_EQ(doc.changesSince(Document().heads()).value().size(), doc.changeCount());
}

// A document and changes to apply to it, one of which is bad.
struct Rejection {
    // Also serves as the name of the test case, so it has to be unique and made of characters the
    // test framework allows in names.
    const char* name;
    // Alters a valid batch in place. The batch holds an erase, a put and a splice, in that order,
    // and each alteration relies on those positions.
    std::function<void(std::vector<Change>&)> spoil;
    ErrorCode code;
};

class RejectedBatch : public ::testing::TestWithParam<Rejection> { };

// Each row damages one batch in one way; applying it must fail as a whole. The comparisons before
// and after would catch a batch applied up to its bad change.
TEST_P(RejectedBatch, LeavesTheDocumentUntouched)
{
    Document source(actorFromHex("a1"));
    ObjId text = source.putObject(root, "text", ObjType::Text).value();
    ASSERT_TRUE(source.splice(text, 0, 0, "hello"));
    const auto shared = source.heads();
    Document target = source.fork(actorFromHex("b1"));
    // Gives the target a change the source lacks, so the batch arrives beside concurrent work that
    // a rejection must not disturb.
    ASSERT_TRUE(target.put(root, "local", true));
    ASSERT_TRUE(source.erase(text, 0, 1));
    ASSERT_TRUE(source.put(root, "k", std::int64_t{1}));
    ASSERT_TRUE(source.splice(text, 4, 0, " world"));
    std::vector<Change> batch = source.changesSince(shared).value();
    // The alterations index the batch directly, so a different number of changes has to stop the
    // test here.
    ASSERT_EQ(batch.size(), 3u);
    GetParam().spoil(batch);

    const auto heads = target.heads();
    const auto textBefore = target.text(text).value();
    auto result = target.applyChanges(batch);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, GetParam().code) << result.error().message;
    EXPECT_EQ(target.heads(), heads);
    EXPECT_EQ(target.text(text).value(), textBefore);
    // The put of "k" is the second change of the batch and is itself valid in most rows. Finding
    // the key here would mean that part of a rejected batch was kept.
    EXPECT_FALSE(target.get(root, "k").value().has_value());
    // The document still takes the good changes afterwards.
    ASSERT_TRUE(target.merge(source));
    // The erase takes "hello" to "ello", and the splice at 4 then appends " world".
    EXPECT_EQ(target.text(text).value(), "ello world");
}

INSTANTIATE_TEST_SUITE_P(Faults, RejectedBatch,
    ::testing::Values(Rejection{"UnknownObject",
                          [](std::vector<Change>& b) {
                              // No operation in this small history reaches counter 999, so the
                              // splice names an object that does not exist.
                              b.back().ops[0].obj = {999, 0};
                              b.back().hash = {};
                          },
                          ErrorCode::InvalidChange},
        Rejection{"UnknownElement",
            [](std::vector<Change>& b) {
                // Moves the reference far past every id handed out here, so it points to no
                // element.
                b.back().ops[0].elem.counter += 1000;
                b.back().hash = {};
            },
            ErrorCode::InvalidChange},
        Rejection{"ActorIndexOutOfRange",
            [](std::vector<Change>& b) {
                // Actor numbers in an operation index the change's own actor list. This change
                // refers to its author alone, so 7 lies outside the list.
                b.back().ops[0].elem.actor = 7;
                b.back().hash = {};
            },
            ErrorCode::InvalidChange},
        Rejection{
            "HashMismatch", [](std::vector<Change>& b) { b.back().message.push_back('!'); }, ErrorCode::InvalidChange},
        Rejection{
            "MissingDependency", [](std::vector<Change>& b) { b.erase(b.begin()); }, ErrorCode::MissingDependencies},
        Rejection{"SequenceGap",
            [](std::vector<Change>& b) {
                // Leaves a hole between this change and the same author's previous one.
                b.back().seq += 1;
                b.back().hash = {};
            },
            ErrorCode::InvalidChange},
        Rejection{"CountersNotAfterDependencies",
            [](std::vector<Change>& b) {
                // Counter 1 was already used to create the text, and a change has to start after
                // the counters of what it depends on.
                b.back().startOp = 1;
                b.back().hash = {};
            },
            ErrorCode::InvalidChange},
        Rejection{"SpliceOfIllFormedText",
            [](std::vector<Change>& b) {
                // 0xC3 opens a two-byte UTF-8 sequence. As the last byte it has no continuation,
                // so the text is not valid UTF-8.
                b.back().ops[0].text.back() = '\xC3';
                b.back().hash = {};
            },
            ErrorCode::InvalidChange},
        Rejection{"DeletionPastTheInsertedIds",
            [](std::vector<Change>& b) {
                // Just five characters have been inserted at this point, so a run of 50 deletions
                // goes past the ids that exist.
                b.front().ops[0].count = 50;
                for (Change& change : b)
                    change.hash = {};
                // Changing the first record changes its hash, and the later ones name their
                // dependencies by hash. They are linked again front to back, because the hash of
                // the second covers its new dependency. Without this the batch would fail for a
                // missing dependency instead of the bad count.
                b[1].deps = {hashOf(b[0])};
                b[2].deps = {hashOf(b[1])};
            },
            ErrorCode::InvalidChange}),
    [](const ::testing::TestParamInfo<Rejection>& row) { return std::string(row.param.name); });

TEST(CrdtHistory, AppliesChangesInCausalOrderWhateverOrderTheyCome)
{
    Document source(actorFromHex("a1"));
    ObjId list = source.putObject(root, "list", ObjType::List).value();
    // Each insertion goes to the front, so the list ends as 4, 3, 2, 1, 0 and its first element is
    // 4.
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(source.insert(list, 0, std::int64_t{i}));
    auto changes = source.changesSince({}).value();
    // Puts every change ahead of the one it depends on, with the creation of the list last.
    std::reverse(changes.begin(), changes.end());
    Document target;
    ASSERT_TRUE(target.applyChanges(changes));
    EXPECT_EQ(target.heads(), source.heads());
    EXPECT_EQ(std::get<ScalarValue>(target.getAt(list, 0).value()), ScalarValue(std::int64_t{4}));
    // Applying them again changes nothing.
    ASSERT_TRUE(target.applyChanges(changes));
    // Changes already held must be skipped, or the count would double.
    EXPECT_EQ(target.changeCount(), source.changeCount());
}

TEST(CrdtHistory, MergeIsCommutativeAssociativeAndIdempotent)
{
    std::vector<Document> docs;
    Document base(actorFromHex("00"));
    ObjId text = base.putObject(root, "text", ObjType::Text).value();
    const char* actors[] = {"0a", "0b", "0c"};
    for (int i = 0; i < 3; ++i) {
        // The three forks start from the same change and all insert at position 0 and put the same
        // key, so their edits are concurrent and compete for the same places.
        docs.push_back(base.fork(actorFromHex(actors[i])));
        ASSERT_TRUE(docs.back().splice(text, 0, 0, std::string(1, static_cast<char>('x' + i))));
        ASSERT_TRUE(docs.back().put(root, "who", std::int64_t{i}));
    }
    // Merges into a fork, so the inputs stay as they are for the next order. The fork makes no
    // changes of its own, so the heads from different runs can be compared.
    auto combine = [&](std::vector<int> order) {
        Document result = docs[static_cast<std::size_t>(order[0])].fork();
        for (std::size_t i = 1; i < order.size(); ++i)
            EXPECT_TRUE(result.merge(docs[static_cast<std::size_t>(order[i])]));
        return std::make_pair(result.text(text).value(), result.heads());
    };
    const auto expected = combine({0, 1, 2});
    EXPECT_EQ(combine({2, 1, 0}), expected);
    EXPECT_EQ(combine({1, 2, 0}), expected);
    // Documents 1 and 0 are merged a second time and must add nothing.
    EXPECT_EQ(combine({0, 1, 2, 1, 0}), expected);
    // (a + b) + c == a + (b + c)
    Document bc = docs[1].fork();
    // Groups the last two first; merging that result into the first document must match the
    // one-by-one merge.
    ASSERT_TRUE(bc.merge(docs[2]));
    Document a = docs[0].fork();
    ASSERT_TRUE(a.merge(bc));
    EXPECT_EQ(std::make_pair(a.text(text).value(), a.heads()), expected);
}

TEST(CrdtHistory, ActorIds)
{
    Document first;
    Document second;
    EXPECT_EQ(first.actor().bytes().size(), 16u);
    EXPECT_NE(first.actor(), second.actor());
    EXPECT_NE(first.fork().actor(), first.actor());
    ASSERT_TRUE(first.setActor(actorFromHex("c0ffee")));
    EXPECT_EQ(first.actor().toHex(), "C0FFEE");
    // An actor id without bytes is refused.
    EXPECT_EQ(first.setActor(ActorId{}).error().code, ErrorCode::InvalidArgument);
    EXPECT_FALSE(ActorId::fromHex("xyz"));
    // An id of 33 bytes is too long, while the three bytes of "c0ffee" were accepted above.
    EXPECT_FALSE(ActorId::fromBytes(std::vector<std::uint8_t>(33, 1)));
    // Changes after setActor are recorded under the new actor.
    ASSERT_TRUE(first.put(root, "k", true));
    EXPECT_EQ(first.changesSince({}).value().back().author(), actorFromHex("c0ffee"));
}

TEST(CrdtHistory, HashesAreStableAcrossCopies)
{
    auto build = [] {
        Document doc(actorFromHex("a1"));
        // The hash covers the message and the time. Both are fixed, so that two separate builds
        // produce the same canonical bytes.
        auto scope = doc.beginChange({.message = "m", .time = 42});
        ObjId text = doc.putObject(root, "text", ObjType::Text).value();
        EXPECT_TRUE(doc.splice(text, 0, 0, "same"));
        // The scope object lives until the lambda returns, so the commit has to be explicit for
        // heads to be read after it.
        scope.commit();
        return doc.heads();
    };
    EXPECT_EQ(build(), build());
}

// The hash of a change is the SHA-256 of its canonical bytes, written here field by field
// for a change of one splice. The document works it out from its own records (the text
// read from its store), a received copy and hashOf from the change's UTF-8: all three must
// give these bytes, for texts of every width and of lengths on either side of 31 scalars.
TEST(CrdtHistory, ASpliceHashesItsCanonicalBytes)
{
    struct Bytes {
        std::string out;
        // Writes seven bits at a time, lowest first, and sets the high bit while more follow: 300
        // becomes 0xAC 0x02. Zero still takes one byte.
        void uleb(std::uint64_t v)
        {
            for (; v >= 0x80; v >>= 7)
                out.push_back(static_cast<char>((v & 0x7F) | 0x80));
            out.push_back(static_cast<char>(v));
        }
        // The length in front counts bytes, not characters, so "é" is written with length 2.
        void str(std::string_view s)
        {
            uleb(s.size());
            out += s;
        }
        void ref(const OpRef& r)
        {
            uleb(r.counter);
            // A reference with counter 0 is written as that single zero, with no actor behind it.
            if (r.counter != 0)
                uleb(r.actor); // 0 is the author; the others follow in order of first reference
        }
    };
    // Writes the fields in the order the hash depends on. It covers plain splices alone: the
    // constants in the loop stand for fields a splice leaves at their defaults, so a change with
    // other kinds of operation would get wrong bytes.
    auto canonical = [](const Change& c) {
        Bytes b;
        b.out.push_back(1);
        b.str(std::string_view(reinterpret_cast<const char*>(c.author().bytes().data()), c.author().bytes().size()));
        b.uleb(c.seq);
        b.uleb(c.startOp);
        // A time of 77 becomes 154, which takes two bytes, 0x9A 0x01.
        b.uleb(static_cast<std::uint64_t>(c.time) << 1); // zig-zag of a positive time
        b.str(c.message);
        b.uleb(c.deps.size());
        // Dependency hashes have a fixed size and go in raw, without a length in front of each.
        for (const ChangeHash& dep : c.deps)
            b.out.append(reinterpret_cast<const char*>(dep.bytes.data()), dep.bytes.size());
        b.uleb(c.ops.size());
        for (const Op& op : c.ops) {
            b.out.push_back(static_cast<char>(op.action));
            b.out.push_back(0); // not an insert
            b.ref(op.obj);
            b.str(op.key);
            b.ref(op.elem);
            b.ref(op.right);
            b.uleb(op.count);
            b.str(op.text);
            b.out.push_back(0); // Null value
            b.out.push_back(0); // Expand::None
            b.uleb(0); // no pred
        }
        // The author was written near the start, so this counts and lists the other actors alone.
        b.uleb(c.actors.size() - 1);
        for (std::size_t i = 1; i < c.actors.size(); ++i)
            b.str(std::string_view(
                reinterpret_cast<const char*>(c.actors[i].bytes().data()), c.actors[i].bytes().size()));
        return internal::sha256(b.out);
    };
    auto repeat = [](std::string_view piece, int times) {
        std::string s;
        for (int i = 0; i < times; ++i)
            s += piece;
        return s;
    };
    // Lengths in bytes and in characters cross their limits at different points. 31 emoji take 124
    // bytes, so their length fits one byte; 32 take 128 and need two. The last entry has 1200
    // characters in 3000 bytes.
    const std::vector<std::pair<const char*, std::string>> texts = {
        {"a keystroke", "x"},
        {"31 ASCII", repeat("a", 31)},
        {"32 ASCII", repeat("a", 32)},
        {"Latin-1", "é"},
        {"31 Latin-1", repeat("é", 31)},
        {"two-byte BMP", "αβγ"},
        {"three-byte BMP", "中文"},
        {"31 three-byte", repeat("中", 31)},
        {"astral", "😀"},
        {"31 astral", repeat("😀", 31)},
        {"32 astral", repeat("😀", 32)},
        {"mixed", "aé中😀z"},
        {"long mixed", repeat("aé中😀", 300)},
    };
    for (const auto& [name, inserted] : texts) {
        // Bob types into Alice's text: the splice names her actor as well as his.
        Document alice(actorFromHex("a1"));
        ObjId text = alice.putObject(root, "text", ObjType::Text).value();
        ASSERT_TRUE(alice.splice(text, 0, 0, "ab"));
        Document bob = alice.fork(actorFromHex("b2"));
        {
            // No explicit commit: leaving the block ends the scope and commits, before the change
            // is read below.
            auto scope = bob.beginChange({.message = "m", .time = 77});
            ASSERT_TRUE(bob.splice(text, 1, 0, inserted));
        }
        const std::vector<Change> typed = bob.changesSince(alice.heads()).value();
        ASSERT_EQ(typed.size(), 1u) << name;
        // The byte writer handles splices alone, so the change has to be a single operation
        // holding the whole text before its hash is compared.
        ASSERT_EQ(typed[0].ops.size(), 1u) << name;
        ASSERT_EQ(typed[0].ops[0].text, inserted) << name;
        const ChangeHash expected = canonical(typed[0]);
        EXPECT_EQ(typed[0].hash, expected) << name;
        EXPECT_EQ(hashOf(typed[0]), expected) << name;
        ASSERT_TRUE(alice.applyChanges(typed)) << name;
        // Alice has made nothing since the fork, so Bob's change is her one head, under the hash
        // her copy arrived at.
        EXPECT_EQ(alice.heads(), std::vector{expected}) << name;
    }
}

TEST(CrdtHistory, ADocumentServesSeveralThreads)
{
    Document doc;
    ObjId text = doc.putObject(root, "text", ObjType::Text).value();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The loop variable is captured by value, because the loop moves on while the thread runs;
        // the document is shared by reference on purpose.
        threads.emplace_back([&doc, text, t] {
            for (int i = 0; i < 200; ++i) {
                if (i % 10 == 0) {
                    auto scope = doc.beginChange();
                    EXPECT_TRUE(doc.splice(text, 0, 0, std::string(2, static_cast<char>('a' + t))));
                } else {
                    // Other threads may insert between reading the length and the splice. No
                    // thread deletes, so the text can only have grown and half of the old length
                    // is still a valid position.
                    EXPECT_TRUE(doc.splice(text, doc.length(text).value() / 2, 0, "z"));
                    EXPECT_TRUE(doc.text(text));
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // Each thread makes 20 insertions of two characters and 180 of one, which is 220, or 880 for
    // all four. A lost edit would show as a smaller length.
    EXPECT_EQ(doc.length(text).value(), 4u * (20u * 2u + 180u));
}

// ---- Handing out what is new ----

// One author's typing, one change per keystroke, `changes` in all.
Document typed(std::size_t changes, const char* who)
{
    Document doc(actorFromHex(who));
    ObjId text = doc.putObject(root, "text", ObjType::Text).value();
    // Starts at 1 because creating the text is already the first change: 300 gives that one and
    // 299 keystrokes.
    for (std::size_t i = 1; i < changes; ++i)
        doc.splice(text, doc.length(text).value() / 2, 0, "x").value();
    return doc;
}

TEST(CrdtHistory, HandingOutTheLatestChangesVisitsOnlyThem)
{
    // Counted, not timed: a walk over the whole history would visit every change.
    struct Row {
        std::size_t history;
        std::size_t fresh; // changes since the heads handed in
    };
    // The same number of new changes is tried on a short and a long history, so a cost that grows
    // with the history shows up as a failed count.
    for (const Row row : {Row{1000, 1}, Row{16000, 1}, Row{1000, 50}, Row{16000, 50}}) {
        SCOPED_TRACE(std::to_string(row.history) + " changes, " + std::to_string(row.fresh) + " new");
        Document doc = typed(row.history, "a1");
        const ObjId text = std::get<ObjectRef>(*doc.get(root, "text").value()).id;
        const std::vector<ChangeHash> before = doc.heads();
        for (std::size_t i = 0; i < row.fresh; ++i)
            ASSERT_TRUE(doc.splice(text, 0, 0, "y"));

        // The counter keeps running over the document's life, so each measurement is the
        // difference between two readings.
        const std::uint64_t start = internal::DocumentAccess::changesVisited(doc);
        const std::vector<Change> fresh = doc.changesSince(before).value();
        EXPECT_EQ(fresh.size(), row.fresh);
        EXPECT_EQ(internal::DocumentAccess::changesVisited(doc) - start, row.fresh);

        // Read again, so that the visits made by changesSince above are not charged to saveSince.
        const std::uint64_t saveStart = internal::DocumentAccess::changesVisited(doc);
        EXPECT_FALSE(doc.saveSince(before).value().empty());
        EXPECT_EQ(internal::DocumentAccess::changesVisited(doc) - saveStart, row.fresh);
    }
}

TEST(CrdtHistory, HandingOutBetweenAuthorsStaysBoundedAsTheHistoryGrows)
{
    // Two authors taking turns: each types a change, hands it over and takes the other's.
    // The walk may pass the other author's changes the heads already hold, but only those
    // since the last hand-off, however long the history.
    Document alice(actorFromHex("a1"));
    ObjId text = alice.putObject(root, "text", ObjType::Text).value();
    Document bob = alice.fork(actorFromHex("b1"));
    std::vector<ChangeHash> aliceSent = alice.heads();
    std::uint64_t mostVisited = 0;
    for (int turn = 0; turn < 4000; ++turn) {
        Document& author = turn % 2 == 0 ? alice : bob;
        Document& other = turn % 2 == 0 ? bob : alice;
        // Taken before the splice, so these heads include the other author's last change and leave
        // out the one typed next.
        const std::vector<ChangeHash> before = author.heads();
        // Alice types at the front and Bob at the end of the text.
        ASSERT_TRUE(author.splice(text, turn % 2 == 0 ? 0 : author.length(text).value(), 0, "z"));
        const std::uint64_t start = internal::DocumentAccess::changesVisited(author);
        const std::vector<Change> fresh = author.changesSince(before).value();
        mostVisited = std::max(mostVisited, internal::DocumentAccess::changesVisited(author) - start);
        ASSERT_EQ(fresh.size(), 1u);
        ASSERT_TRUE(other.applyChanges(fresh));
    }
    // One visit is the new change itself, which leaves room for one more on any turn, the 4000th
    // as well as the first.
    EXPECT_LE(mostVisited, 2u);
    EXPECT_EQ(alice.heads(), bob.heads());
    EXPECT_EQ(alice.text(text).value(), bob.text(text).value());
    EXPECT_TRUE(internal::DocumentAccess::checkInvariants(alice));
}

TEST(CrdtHistory, ChangesSinceHeadsOfAnotherBranch)
{
    // Heads from a branch this document merged: what it has beyond them is its own branch
    // plus the merge, not the other branch's changes.
    Document alice(actorFromHex("a1"));
    ObjId text = alice.putObject(root, "text", ObjType::Text).value();
    ASSERT_TRUE(alice.splice(text, 0, 0, "base"));
    Document bob = alice.fork(actorFromHex("b1"));
    ASSERT_TRUE(alice.splice(text, 0, 0, "A"));
    ASSERT_TRUE(alice.splice(text, 0, 0, "A"));
    ASSERT_TRUE(bob.splice(text, 4, 0, "B"));
    ASSERT_TRUE(alice.merge(bob));
    ASSERT_TRUE(alice.splice(text, 0, 0, "C"));
    // Alice knows these heads because she has merged Bob's branch; without the merge they would be
    // unknown to her.
    const std::vector<Change> fresh = alice.changesSince(bob.heads()).value();
    // The two "A" changes made beside Bob's, and the "C" typed after the merge. Merging adds no
    // change of its own.
    ASSERT_EQ(fresh.size(), 3u);
    for (const Change& change : fresh)
        EXPECT_EQ(change.author(), actorFromHex("a1"));
    ASSERT_TRUE(bob.applyChanges(fresh));
    EXPECT_EQ(bob.text(text).value(), alice.text(text).value());
    EXPECT_EQ(bob.heads(), alice.heads());
}

TEST(CrdtHistory, ChangesSinceHeadsAmongManyConcurrentOnes)
{
    // Forty authors each add a change to the same base, all merged into one document: its
    // walk back starts from forty heads, more than a hand-off's walk holds at once.
    Document base(actorFromHex("0a"));
    const ObjId text = base.putObject(root, "text", ObjType::Text).value();
    const std::vector<ChangeHash> baseHeads = base.heads();
    Document hub = base.fork(actorFromHex("0b"));
    std::vector<ChangeHash> forkHeads;
    for (int i = 0; i < 40; ++i) {
        char hex[3];
        // Yields "10" to "37", forty different actors. Two digits and the terminator fill the
        // three bytes of the buffer.
        std::snprintf(hex, sizeof hex, "%02x", 0x10 + i);
        Document fork = base.fork(actorFromHex(hex));
        ASSERT_TRUE(fork.splice(text, 0, 0, std::string(1, static_cast<char>('a' + i % 26))));
        // Each fork adds one change to the base, so it has exactly one head.
        forkHeads.push_back(fork.heads().front());
        ASSERT_TRUE(hub.merge(fork));
    }
    // The hub makes no changes itself, so nothing joins the forty branches and each stays a head.
    ASSERT_EQ(hub.heads().size(), 40u);
    struct Row {
        const char* name;
        std::size_t given; // heads of the first `given` forks, or the base's for 0
    };
    for (const Row row : {Row{"the base", 0}, Row{"a few forks", 5}, Row{"twenty forks", 20}, Row{"all", 40}}) {
        SCOPED_TRACE(row.name);
        // The row with 0 needs the base's heads rather than an empty list, which would ask for the
        // whole history and bring in the creation of the text as well.
        const std::vector<ChangeHash> given = row.given == 0
            ? baseHeads
            : std::vector<ChangeHash>(forkHeads.begin(), forkHeads.begin() + static_cast<std::ptrdiff_t>(row.given));
        // Each given head covers its own fork's change and the base, so the other forks remain: 35
        // when 5 are given, none when 40 are.
        std::vector<ChangeHash> expected(forkHeads.begin() + static_cast<std::ptrdiff_t>(row.given), forkHeads.end());
        std::vector<ChangeHash> got;
        const std::vector<Change> fresh = hub.changesSince(given).value();
        for (const Change& change : fresh)
            got.push_back(change.hash);
        // The changes are concurrent, so the test fixes no order among them and compares the two
        // lists sorted.
        std::sort(expected.begin(), expected.end());
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, expected);
    }
}

TEST(CrdtHistory, ACommittedChangeIsFoundByItsHash)
{
    Document doc(actorFromHex("a1"));
    ObjId text = doc.putObject(root, "text", ObjType::Text).value();
    const std::vector<ChangeHash> before = doc.heads();
    std::optional<ChangeHash> hash;
    {
        auto scope = doc.beginChange({.message = "typing", .time = 42});
        ASSERT_TRUE(doc.splice(text, 0, 0, "Hi"));
        ASSERT_TRUE(doc.put(root, "k", std::int64_t{1}));
        hash = scope.commit();
    }
    ASSERT_TRUE(hash);
    const std::optional<Change> change = doc.change(*hash);
    ASSERT_TRUE(change);
    EXPECT_EQ(change->hash, *hash);
    EXPECT_EQ(change->message, "typing");
    EXPECT_EQ(change->ops.size(), 2u);
    // Looking the change up by hash and asking for everything since the earlier heads must give
    // the same record, field for field.
    EXPECT_EQ(std::vector<Change>{*change}, doc.changesSince(before).value());

    // The lookup also has to work in a document rebuilt from saved bytes, not just in the one that
    // made the commit.
    Document other = Document::load(doc.save().value()).value();
    EXPECT_FALSE(other.change(ChangeHash{}));
    EXPECT_TRUE(other.change(*hash));
}

// Typing commits without working out hashes; they are worked out when first needed, also
// after changes from elsewhere arrived in between, and must be the ones a commit that asks
// for its hash gets.
TEST(CrdtHistory, HashesWorkedOutLaterMatchThoseWorkedOutAtCommit)
{
    Document bob(actorFromHex("b2"));
    ObjId bobText = bob.putObject(root, "notes", ObjType::Text).value();
    const std::vector<Change> fromBob = bob.changesSince({}).value();

    // Runs the same edits on whichever document it gets. Both callers use the same actor and the
    // times are fixed, so any difference in the hashes can come only from when they were worked
    // out.
    auto type = [&](Document& doc, bool askForHashes) {
        ObjId text;
        {
            // The inner block commits the creation of the text before the typing starts.
            auto scope = doc.beginChange({.time = 999});
            text = doc.putObject(root, "text", ObjType::Text).value();
        }
        std::vector<ChangeHash> asked;
        for (int i = 0; i < 20; ++i) {
            // Bob's change arrives after seven keystrokes, outside any scope, so the eighth
            // depends on it as well as on the seventh.
            if (i == 7) {
                EXPECT_TRUE(doc.applyChanges(fromBob));
            }
            auto scope = doc.beginChange({.time = 1000 + i});
            EXPECT_TRUE(doc.splice(text, static_cast<std::size_t>(i), 0, "x"));
            // Without the request the scope simply ends and commits, with no hash asked for.
            if (askForHashes)
                asked.push_back(scope.commit().value());
        }
        return asked;
    };
    Document eager(actorFromHex("a1"));
    const std::vector<ChangeHash> asked = type(eager, true);
    Document lazy(actorFromHex("a1"));
    type(lazy, false);

    EXPECT_EQ(lazy.heads(), eager.heads());
    // The keystrokes after Bob's change build on both branches, so the last one is the only head.
    EXPECT_EQ(lazy.heads(), std::vector<ChangeHash>{asked.back()});
    EXPECT_TRUE(internal::DocumentAccess::checkInvariants(lazy));
    // Another copy recomputes every hash as it takes the changes in.
    Document copy(actorFromHex("c3"));
    ASSERT_TRUE(copy.applyChanges(lazy.changesSince({}).value()));
    EXPECT_EQ(copy.heads(), eager.heads());
    EXPECT_EQ(Document::load(lazy.save().value()).value().heads(), eager.heads());
    EXPECT_EQ(bob.text(bobText).value(), "");
}

// ---- Merging into a document that holds little ----

TEST(CrdtHistory, MergingAWholeHistoryIntoAnEmptyOrSmallDocument)
{
    Document source = typed(300, "a1");
    ObjId text = std::get<ObjectRef>(*source.get(root, "text").value()).id;
    ASSERT_TRUE(source.put(root, "title", std::string("Paper")));

    // Empty: becomes the source's document, recording under its own actor.
    Document empty(actorFromHex("e1"));
    ASSERT_TRUE(empty.merge(source));
    // Taking over a whole history must not take over its actor: later edits by two documents under
    // one actor would produce clashing ids.
    EXPECT_EQ(empty.actor(), actorFromHex("e1"));
    EXPECT_EQ(empty.heads(), source.heads());
    EXPECT_EQ(empty.text(text).value(), source.text(text).value());
    ASSERT_TRUE(empty.splice(text, 0, 0, "E"));
    EXPECT_EQ(empty.changesSince(source.heads()).value().front().author(), actorFromHex("e1"));
    EXPECT_TRUE(internal::DocumentAccess::checkInvariants(empty));

    // A few changes of its own, made inside a scope that goes on after the merge: they stay,
    // and the result is what merging change by change gives.
    Document small(actorFromHex("f1"));
    // Receives the same edits as small but takes the source's history through applyChanges, and so
    // serves as the reference for the merge.
    Document slow(actorFromHex("f1"));
    for (Document* doc : {&small, &slow}) {
        ASSERT_TRUE(doc->put(root, "title", std::string("Draft")));
        ASSERT_TRUE(doc->put(root, "n", std::int64_t{7}));
    }
    {
        auto scope = small.beginChange({.message = "around the merge"});
        ASSERT_TRUE(small.put(root, "before", true));
        // The scope is still open here. What it holds so far has to be kept, and it has to go on
        // taking edits after the merge.
        ASSERT_TRUE(small.merge(source));
        ASSERT_TRUE(small.put(root, "after", true));
        ASSERT_TRUE(scope.commit());
    }
    ASSERT_TRUE(slow.applyChanges(source.changesSince({}).value()));
    ASSERT_TRUE(slow.put(root, "before", true));
    ASSERT_TRUE(slow.put(root, "after", true));
    EXPECT_EQ(small.text(text).value(), source.text(text).value());
    // Both sides put "title" without knowing of each other, so "Draft" and "Paper" must both
    // survive, in the same order on either route.
    EXPECT_EQ(small.conflicts(root, "title").value(), slow.conflicts(root, "title").value());
    EXPECT_EQ(small.get(root, "n").value(), std::optional<Value>(ScalarValue(std::int64_t{7})));
    EXPECT_EQ(small.get(root, "after").value(), std::optional<Value>(ScalarValue(true)));
    // Two puts before the scope, and two changes from the scope itself, because the merge splits
    // it into a part before and a part after.
    EXPECT_EQ(small.changeCount(), source.changeCount() + 4);
    EXPECT_TRUE(internal::DocumentAccess::checkInvariants(small));

    // The other way round, the source takes the small document's changes as usual.
    ASSERT_TRUE(source.merge(small));
    // The small document already holds all of the source's history, so taking its changes brings
    // the source to the same heads.
    EXPECT_EQ(source.heads(), small.heads());
    EXPECT_EQ(source.conflicts(root, "title").value(), small.conflicts(root, "title").value());
}

} // namespace
