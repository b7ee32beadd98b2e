// Changes handed on in batches: a batch taken in one go must leave a document exactly as
// its changes taken one at a time or in any order do, and one bad change anywhere in it
// must keep the whole batch out.

#include "DocumentSnapshot.h"
#include "SampleDocuments.h"
#include "crdt/Document.h"
#include "crdt/internal/DocumentAccess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace lumivarka::crdt;
using lumivarka::crdt::testutil::actorFromHex;
using lumivarka::crdt::testutil::snapshot;

namespace {

// Authors typing into one text (with now and then a deletion, a mark or a map value), each
// handing on what it made every `handOff` changes; every hand-off is kept in order.
struct HandedOnHistory {
    std::vector<Document> authors;
    ObjId text;
    std::vector<ChangeHash> start;
    std::vector<std::vector<Change>> handOffs;

    HandedOnHistory(std::uint64_t seed, int authorCount, int handOff)
    {
        std::mt19937_64 rng(seed);
        auto pick = [&](std::size_t low, std::size_t high) {
            return std::uniform_int_distribution<std::size_t>(low, high)(rng);
        };
        Document first(actorFromHex("a0"));
        text = first.putObject(root, "text", ObjType::Text).value();
        first.splice(text, 0, 0, "shared start\n").value();
        start = first.heads();
        const char* names[] = {"b0", "b1", "b2", "b3"};
        for (int a = 0; a < authorCount && a < 4; ++a)
            authors.push_back(first.fork(actorFromHex(names[a])));
        std::vector<std::vector<ChangeHash>> sent(authors.size(), start);
        std::vector<int> unsent(authors.size(), 0);
        std::vector<std::size_t> delivered(authors.size(), 0); // hand-offs each author took
        const char* words[] = {"a", "word ", "ü", "two words ", "\n", "日本", "🙂"};
        for (int step = 0; step < 300; ++step) {
            const std::size_t a = pick(0, authors.size() - 1);
            Document& doc = authors[a];
            // Catches up on the others' hand-offs before typing.
            for (; delivered[a] < handOffs.size(); ++delivered[a])
                doc.applyChanges(handOffs[delivered[a]]).value();
            const std::size_t length = doc.length(text).value();
            const std::size_t kind = pick(0, 9);
            if (kind < 6 || length < 4) {
                doc.splice(text, pick(0, length), 0, words[pick(0, std::size(words) - 1)]).value();
            } else if (kind < 8) {
                const std::size_t at = pick(0, length - 2);
                doc.splice(text, at, pick(1, std::min<std::size_t>(3, length - at)), "").value();
            } else if (kind == 8) {
                const std::size_t at = pick(0, length - 2);
                doc.mark(text, at, at + 1, "bold", true, Expand::After).value();
            } else {
                doc.put(root, "k" + std::to_string(pick(0, 2)), static_cast<std::int64_t>(step)).value();
            }
            if (++unsent[a] >= handOff) {
                handOffs.push_back(doc.changesSince(sent[a]).value());
                sent[a] = doc.heads();
                unsent[a] = 0;
                delivered[a] = handOffs.size();
            }
        }
        for (std::size_t a = 0; a < authors.size(); ++a) {
            auto rest = authors[a].changesSince(sent[a]).value();
            if (!rest.empty())
                handOffs.push_back(std::move(rest));
        }
        for (Document& doc : authors) {
            for (const auto& batch : handOffs)
                doc.applyChanges(batch).value();
        }
    }

    // The first author's changes, which everyone forked from and nobody handed on.
    std::vector<Change> startChanges() const
    {
        std::vector<Change> out;
        std::vector<Change> all = authors.front().changesSince({}).value();
        for (Change& change : all) {
            if (change.author() == actorFromHex("a0"))
                out.push_back(std::move(change));
        }
        return out;
    }
};

void expectConsistent(const Document& doc)
{
    auto sound = lumivarka::crdt::internal::DocumentAccess::checkInvariants(doc);
    EXPECT_TRUE(sound) << (sound ? "" : sound.error().message);
}

TEST(CrdtReceivedBatches, TakingBatchesWholeOneByOneOrShuffledGivesTheSameDocument)
{
    for (std::uint64_t seed : {1u, 2u, 3u, 4u}) {
        for (int handOff : {1, 4, 25}) {
            SCOPED_TRACE("seed " + std::to_string(seed) + ", hand-off every " + std::to_string(handOff));
            const HandedOnHistory history(seed, 3, handOff);
            const std::string expected = snapshot(history.authors.front());
            for (const Document& author : history.authors)
                ASSERT_EQ(snapshot(author), expected);
            const std::vector<Change> start = history.startChanges();
            ASSERT_FALSE(start.empty());

            Document whole(actorFromHex("d1"));
            Document single(actorFromHex("d2"));
            Document shuffled(actorFromHex("d3"));
            ASSERT_TRUE(whole.applyChanges(start));
            std::vector<Change> everything = start;
            for (const Change& change : start)
                ASSERT_TRUE(single.applyChanges(std::span(&change, 1)));
            for (const auto& batch : history.handOffs) {
                ASSERT_TRUE(whole.applyChanges(batch));
                for (const Change& change : batch) {
                    auto applied = single.applyChanges(std::span(&change, 1));
                    ASSERT_TRUE(applied) << applied.error().message;
                }
                everything.insert(everything.end(), batch.begin(), batch.end());
            }
            std::mt19937_64 rng(seed);
            std::shuffle(everything.begin(), everything.end(), rng);
            ASSERT_TRUE(shuffled.applyChanges(everything));
            // Taking them all again changes nothing.
            ASSERT_TRUE(whole.applyChanges(everything));

            for (const Document* reader : {&whole, &single, &shuffled}) {
                EXPECT_EQ(snapshot(*reader), expected);
                EXPECT_EQ(reader->changeCount(), history.authors.front().changeCount());
                expectConsistent(*reader);
            }
        }
    }
}

// A peer passes on changes the document holds already, among new ones: one that comes with
// the hash, author, number and first counter of a change held is that change, and what it
// carries is never taken in; one that agrees with a held change's hash but not its header is
// hashed, and refused.
TEST(CrdtReceivedBatches, AChangeHeldAlreadyIsKnownByItsHashAndNeverTakenTwice)
{
    Document source(actorFromHex("a1"));
    const ObjId text = source.putObject(root, "text", ObjType::Text).value();
    ASSERT_TRUE(source.splice(text, 0, 0, "one"));
    const auto shared = source.heads();
    Document target = source.fork(actorFromHex("b1"));
    for (const char* word : {" two", " three", " four"})
        ASSERT_TRUE(source.splice(text, source.length(text).value(), 0, word));
    const std::vector<Change> genuine = source.changesSince(shared).value();
    ASSERT_EQ(genuine.size(), 3u);
    ASSERT_TRUE(target.applyChanges(std::span(genuine).first(1)));

    std::vector<Change> resent = genuine;
    resent[0].ops[0].text = " TWO";
    ASSERT_TRUE(target.applyChanges(resent));
    EXPECT_EQ(target.text(text).value(), "one two three four");
    EXPECT_EQ(target.heads(), source.heads());
    expectConsistent(target);

    std::vector<Change> renumbered = source.changesSince(shared).value();
    renumbered[1].startOp += 1;
    const auto heads = target.heads();
    auto refused = target.applyChanges(renumbered);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, ErrorCode::InvalidChange);
    EXPECT_EQ(target.heads(), heads);
}

// Hand-offs name the heads a copy had, from the latest change to ones far back: each is
// found, whether among the latest changes or deep in the history, for changesSince, for a
// received change's dependency and for a change received again.
TEST(CrdtReceivedBatches, HeadsFarBackAreFoundAsTheLatestAre)
{
    Document doc(actorFromHex("a1"));
    const ObjId text = doc.putObject(root, "text", ObjType::Text).value();
    std::vector<std::vector<ChangeHash>> headsAfter;
    for (int i = 0; i < 100; ++i) {
        ASSERT_TRUE(doc.splice(text, doc.length(text).value(), 0, std::string(1, static_cast<char>('a' + i % 26))));
        headsAfter.push_back(doc.heads());
    }
    const std::vector<Change> all = doc.changesSince({}).value();
    for (std::size_t back : {0u, 1u, 15u, 16u, 17u, 64u, 99u}) {
        SCOPED_TRACE("a head " + std::to_string(back) + " changes back");
        const std::vector<ChangeHash>& then = headsAfter[headsAfter.size() - 1 - back];
        const auto since = doc.changesSince(then);
        ASSERT_TRUE(since);
        ASSERT_EQ(since->size(), back);
        EXPECT_TRUE(std::equal(since->begin(), since->end(), all.end() - static_cast<std::ptrdiff_t>(back)));

        // A copy as the document was then edits on its own; its change goes in on that head.
        Document copy(actorFromHex("b1"));
        ASSERT_TRUE(copy.applyChanges(std::span(all).first(all.size() - back)));
        ASSERT_EQ(copy.heads(), then);
        ASSERT_TRUE(copy.splice(text, 0, 0, "<"));
        Document target = doc.fork(actorFromHex("c1"));
        ASSERT_TRUE(target.applyChanges(copy.changesSince(then).value()));
        ASSERT_TRUE(copy.applyChanges(*since));
        EXPECT_EQ(target.text(text).value(), copy.text(text).value());
        EXPECT_EQ(target.heads(), copy.heads());
        // What it holds already, handed on again, changes nothing.
        const std::size_t held = target.changeCount();
        ASSERT_TRUE(target.applyChanges(*since));
        EXPECT_EQ(target.changeCount(), held);
        expectConsistent(target);
    }
}

// Changes handed on with one spoiled in the middle of the batch.
struct BatchForgery {
    const char* name;
    std::function<void(std::vector<Change>&)> spoil;
    ErrorCode code;
};

// Hashes the changes from `from` on anew, each next one depending on the one before, as a
// forger who knows the format would.
void rehashChainFrom(std::vector<Change>& batch, std::size_t from)
{
    for (std::size_t i = from; i < batch.size(); ++i) {
        const ChangeHash old = batch[i].hash;
        batch[i].hash = hashOf(batch[i]);
        if (i + 1 < batch.size()) {
            std::replace(batch[i + 1].deps.begin(), batch[i + 1].deps.end(), old, batch[i].hash);
            std::sort(batch[i + 1].deps.begin(), batch[i + 1].deps.end());
        }
    }
}

class ForgedInTheMiddle : public ::testing::TestWithParam<BatchForgery> { };

TEST_P(ForgedInTheMiddle, KeepsTheWholeBatchOut)
{
    Document source(actorFromHex("a1"));
    const ObjId text = source.putObject(root, "text", ObjType::Text).value();
    ASSERT_TRUE(source.splice(text, 0, 0, "hello"));
    Document target = source.fork(actorFromHex("b1"));
    const auto shared = source.heads();
    for (const char* word : {" there", ",", " dear", " reader", "!"})
        ASSERT_TRUE(source.splice(text, source.length(text).value(), 0, word));
    // The target already holds the first two of them: the batch repeats them, as a peer that
    // does not know what the target holds would.
    const std::vector<Change> genuine = source.changesSince(shared).value();
    ASSERT_EQ(genuine.size(), 5u);
    ASSERT_TRUE(target.applyChanges(std::span(genuine).first(2)));
    std::vector<Change> batch = genuine;
    GetParam().spoil(batch);

    const auto heads = target.heads();
    const std::string before = target.text(text).value();
    auto result = target.applyChanges(batch);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, GetParam().code) << result.error().message;
    EXPECT_EQ(target.heads(), heads);
    EXPECT_EQ(target.text(text).value(), before);
    expectConsistent(target);
    // The genuine batch still goes in.
    ASSERT_TRUE(target.applyChanges(genuine));
    EXPECT_EQ(target.text(text).value(), "hello there, dear reader!");
    EXPECT_EQ(target.heads(), source.heads());
}

INSTANTIATE_TEST_SUITE_P(Forgeries, ForgedInTheMiddle,
    ::testing::Values(
        // Another text under the hash handed on with it.
        BatchForgery{"ContentsUnderTheOldHash", [](std::vector<Change>& b) { b[2].ops[0].text = " deer"; },
            ErrorCode::InvalidChange},
        // Another text with its own hash: the changes after it name the old one.
        BatchForgery{"ContentsWithANewHash",
            [](std::vector<Change>& b) {
                b[2].ops[0].text = " deer";
                b[2].hash = hashOf(b[2]);
            },
            ErrorCode::MissingDependencies},
        // A consistent chain from a change the target holds, with another text: a second
        // change under a sequence number already taken.
        BatchForgery{"ARewrittenChainFromAChangeAlreadyHeld",
            [](std::vector<Change>& b) {
                b[1].ops[0].text = ",,";
                rehashChainFrom(b, 1);
            },
            ErrorCode::InvalidChange},
        BatchForgery{"ASequenceNumberSkipped",
            [](std::vector<Change>& b) {
                b[3].seq += 1;
                rehashChainFrom(b, 3);
            },
            ErrorCode::InvalidChange},
        BatchForgery{"CountersReused",
            [](std::vector<Change>& b) {
                b[3].startOp = b[2].startOp;
                rehashChainFrom(b, 3);
            },
            ErrorCode::InvalidChange},
        BatchForgery{"AnInsertionNextToAnItemNobodyMade",
            [](std::vector<Change>& b) {
                b[3].ops[0].elem.counter += 1000;
                rehashChainFrom(b, 3);
            },
            ErrorCode::InvalidChange},
        // The item next to which it inserts is the one the change itself makes, one past
        // what the batch typed before it.
        BatchForgery{"AnInsertionNextToTheItemJustPastTheOnesTyped",
            [](std::vector<Change>& b) {
                b[3].ops[0].elem.counter = b[3].startOp;
                rehashChainFrom(b, 3);
            },
            ErrorCode::InvalidChange},
        BatchForgery{"AnAuthorOutOfRange",
            [](std::vector<Change>& b) {
                b[3].ops[0].elem.actor = 5;
                rehashChainFrom(b, 3);
            },
            ErrorCode::InvalidChange}),
    [](const ::testing::TestParamInfo<BatchForgery>& row) { return std::string(row.param.name); });

// A batch far larger than a hand-off, of several authors' changes with concurrent stretches
// (so that what the check notes of it outgrows any small fixed room): with its last change
// spoiled, hashed anew so that only the check finds it out, it stays out whole; genuine, it
// goes in and leaves the document the authors hold.
TEST(CrdtReceivedBatches, ALongBatchSpoiledAtItsEndStaysOutWhole)
{
    const HandedOnHistory history(7, 3, 50);
    std::vector<Change> genuine;
    for (const auto& handOff : history.handOffs)
        genuine.insert(genuine.end(), handOff.begin(), handOff.end());
    ASSERT_GT(genuine.size(), 250u);
    Document target(actorFromHex("d1"));
    ASSERT_TRUE(target.applyChanges(history.startChanges()));
    const auto heads = target.heads();

    std::vector<Change> spoiled = genuine;
    spoiled.back().seq += 1;
    spoiled.back().hash = hashOf(spoiled.back());
    auto refused = target.applyChanges(spoiled);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, ErrorCode::InvalidChange) << refused.error().message;
    EXPECT_EQ(target.heads(), heads);
    EXPECT_EQ(target.changeCount(), history.startChanges().size());
    expectConsistent(target);

    ASSERT_TRUE(target.applyChanges(genuine));
    EXPECT_EQ(target.heads(), history.authors.front().heads());
    EXPECT_EQ(snapshot(target), snapshot(history.authors.front()));
    expectConsistent(target);
}

// Many authors in one batch, each typing a word and deleting across the stretches it
// typed in the batch: the batch goes in as merging each author does; the last change,
// out of its author's sequence or next to an item nobody made, keeps it out whole.
TEST(CrdtReceivedBatches, ABatchOfManyAuthorsIsCheckedAuthorByAuthor)
{
    Document base(actorFromHex("a0"));
    const ObjId text = base.putObject(root, "text", ObjType::Text).value();
    ASSERT_TRUE(base.splice(text, 0, 0, "|"));
    const auto shared = base.heads();
    constexpr int authorCount = 24;
    std::vector<std::vector<Change>> byAuthor;
    Document merged = base.fork(actorFromHex("c0"));
    for (int a = 0; a < authorCount; ++a) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "b1%02x", a);
        Document author = base.fork(actorFromHex(hex));
        for (const char* piece : {"w", "o", "r"})
            ASSERT_TRUE(author.splice(text, author.length(text).value(), 0, piece));
        // "|wor" loses "or", typed by two changes of the batch; typing goes on after it.
        ASSERT_TRUE(author.splice(text, 2, 2, ""));
        for (const char* piece : {"d", "!"})
            ASSERT_TRUE(author.splice(text, author.length(text).value(), 0, piece));
        byAuthor.push_back(author.changesSince(shared).value());
        ASSERT_TRUE(merged.merge(author));
    }
    // Author after author, each one's changes in the order made.
    std::vector<Change> genuine;
    for (const auto& changes : byAuthor)
        genuine.insert(genuine.end(), changes.begin(), changes.end());

    struct Spoiler {
        const char* name;
        std::function<void(Change&)> spoil;
    };
    const Spoiler spoilers[] = {
        {"a sequence number skipped", [](Change& c) { c.seq += 1; }},
        {"a sequence number repeated", [](Change& c) { c.seq -= 1; }},
        {"counters reused", [](Change& c) { c.startOp -= 1; }},
        // Typed after the item the change before typed, which came after the deletion's id.
        {"an insertion next to the deletion", [](Change& c) { c.ops[0].elem.counter = c.startOp - 2; }},
    };
    for (const Spoiler& spoiler : spoilers) {
        SCOPED_TRACE(spoiler.name);
        Document target = base.fork(actorFromHex("d0"));
        std::vector<Change> spoiled = genuine;
        Change& late = spoiled.back();
        spoiler.spoil(late);
        late.hash = hashOf(late);
        auto refused = target.applyChanges(spoiled);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().code, ErrorCode::InvalidChange) << refused.error().message;
        EXPECT_EQ(target.heads(), shared);
        expectConsistent(target);
    }

    Document target = base.fork(actorFromHex("d0"));
    auto taken = target.applyChanges(genuine);
    ASSERT_TRUE(taken) << taken.error().message;
    EXPECT_EQ(snapshot(target), snapshot(merged));
    EXPECT_EQ(target.text(text).value().size(), 1u + 3u * authorCount);
    expectConsistent(target);
}

// A hand-off of one change of one splice or deletion (someone typing, handing on every
// edit) has the items it names looked up only where it is applied: spoiled there, it is
// refused for the reason the check of a longer batch gives, and leaves nothing behind, the
// text's characters included (the genuine change goes in after it as if it never came).
TEST(CrdtReceivedBatches, ALoneEditNamingItemsNotThereIsRefusedWhereItIsApplied)
{
    Document source(actorFromHex("a1"));
    const ObjId text = source.putObject(root, "text", ObjType::Text).value();
    ASSERT_TRUE(source.splice(text, 0, 0, "hello"));
    Document target = source.fork(actorFromHex("b1"));
    const auto shared = source.heads();
    ASSERT_TRUE(source.splice(text, 2, 0, "ü"));
    const Change typed = source.changesSince(shared).value().at(0);
    ASSERT_TRUE(source.splice(text, 3, 2, ""));
    const Change deleted = source.changesSince(shared).value().at(1);
    ASSERT_EQ(typed.ops.size(), 1u);
    ASSERT_EQ(typed.ops[0].action, OpAction::Splice);
    ASSERT_EQ(deleted.ops.size(), 1u);
    ASSERT_EQ(deleted.ops[0].action, OpAction::Delete);

    struct Spoiler {
        const char* name;
        bool deletion; // spoils the deletion, taken after the genuine typing; else the typing
        std::function<void(Op&, const Change&)> spoil;
        const char* reason;
    };
    const Spoiler spoilers[] = {
        {"after an item nobody made", false, [](Op& op, const Change&) { op.elem.counter += 1000; },
            "next to an item the text does not have"},
        {"before an item nobody made", false,
            [](Op& op, const Change&) {
                op.right = {op.elem.counter + 1000, 0};
            },
            "next to an item the text does not have"},
        {"after the item it makes itself", false, [](Op& op, const Change& c) { op.elem.counter = c.startOp; },
            "next to an item the text does not have"},
        {"with a broken character", false, [](Op& op, const Change&) { op.text = "a\xC3"; },
            "without well-formed text"},
        {"with a lone continuation byte", false, [](Op& op, const Change&) { op.text = "\x80"; },
            "without well-formed text"},
        {"with no text", false, [](Op& op, const Change&) { op.text.clear(); }, "without well-formed text"},
        {"deleting past the text's items", true, [](Op& op, const Change&) { op.count += 10; },
            "elements the sequence does not have"},
        {"deleting items nobody made", true, [](Op& op, const Change&) { op.elem.counter += 1000; },
            "elements the sequence does not have"},
    };
    for (const Spoiler& spoiler : spoilers) {
        SCOPED_TRACE(spoiler.name);
        Document copy = target.fork(actorFromHex("c1"));
        if (spoiler.deletion) {
            ASSERT_TRUE(copy.applyChanges(std::span(&typed, 1)));
        }
        Change spoiled = spoiler.deletion ? deleted : typed;
        spoiler.spoil(spoiled.ops[0], spoiled);
        spoiled.hash = hashOf(spoiled);
        const auto heads = copy.heads();
        const std::string before = copy.text(text).value();
        const std::size_t count = copy.changeCount();
        auto refused = copy.applyChanges(std::span(&spoiled, 1));
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().code, ErrorCode::InvalidChange);
        EXPECT_NE(refused.error().message.find(spoiler.reason), std::string::npos) << refused.error().message;
        EXPECT_EQ(copy.heads(), heads);
        EXPECT_EQ(copy.text(text).value(), before);
        EXPECT_EQ(copy.changeCount(), count);
        expectConsistent(copy);
        // The genuine edits still go in, and the copy reads as the source.
        ASSERT_TRUE(copy.applyChanges(source.changesSince(heads).value()));
        EXPECT_EQ(copy.text(text).value(), source.text(text).value());
        EXPECT_EQ(snapshot(copy), snapshot(source));
        expectConsistent(copy);
    }
}

// A lone typed change, sound in all but one field and hashed anew (as a forger who knows the
// format would), is refused and changes nothing; genuine, it goes in whether it names only its
// author or also the author of the text it types into.
TEST(CrdtReceivedBatches, ALoneEditSpoiledInAnyFieldIsRefused)
{
    Document first(actorFromHex("a1"));
    const ObjId text = first.putObject(root, "text", ObjType::Text).value();
    ASSERT_TRUE(first.splice(text, 0, 0, "ab"));
    Document writer = first.fork(actorFromHex("b1"));
    const auto shared = writer.heads();
    // Typed between the first author's "a" and "b": the change names both authors.
    ASSERT_TRUE(writer.splice(text, 1, 0, "x"));
    ASSERT_TRUE(writer.splice(text, 2, 0, "y"));
    const std::vector<Change> typed = writer.changesSince(shared).value();
    ASSERT_EQ(typed.size(), 2u);
    ASSERT_EQ(typed[0].actors.size(), 2u);
    // Deletes the first author's "b".
    ASSERT_TRUE(writer.splice(text, 3, 1, ""));
    const Change deleted = writer.changesSince(std::vector<ChangeHash>{typed[1].hash}).value().at(0);
    ASSERT_EQ(deleted.ops.size(), 1u);
    ASSERT_EQ(deleted.ops[0].action, OpAction::Delete);

    struct Spoiler {
        const char* name;
        bool deletion; // spoils the deletion, taken after the typing; else the second keystroke
        std::function<void(Change&)> spoil;
    };
    const Spoiler spoilers[] = {
        {"a sequence number skipped", false, [](Change& c) { c.seq += 1; }},
        {"a sequence number repeated", false, [](Change& c) { c.seq -= 1; }},
        {"counters reused", false, [](Change& c) { c.startOp -= 1; }},
        {"no first counter", false, [](Change& c) { c.startOp = 0; }},
        {"a dependency twice", false, [](Change& c) { c.deps.push_back(c.deps.front()); }},
        {"an actor id left empty", false, [](Change& c) { c.actors.push_back(ActorId{}); }},
        {"an insertion flag", false, [](Change& c) { c.ops[0].insert = true; }},
        {"a key", false, [](Change& c) { c.ops[0].key = "k"; }},
        {"a value", false, [](Change& c) { c.ops[0].value = std::int64_t{1}; }},
        {"replaced values", false, [](Change& c) { c.ops[0].pred.push_back(c.ops[0].elem); }},
        {"a mark's expansion", false, [](Change& c) { c.ops[0].expand = Expand::After; }},
        {"a count", false, [](Change& c) { c.ops[0].count = 1; }},
        {"an actor not listed", false, [](Change& c) { c.ops[0].elem.actor = 5; }},
        {"the root map as the text", false, [](Change& c) { c.ops[0].obj = {}; }},
        {"a text nobody made", false, [](Change& c) { c.ops[0].obj.counter += 1000; }},
        {"a deletion with a right neighbour", true, [](Change& c) { c.ops[0].right = c.ops[0].elem; }},
        {"a deletion of nothing", true, [](Change& c) { c.ops[0].count = 0; }},
        {"a deletion with text", true, [](Change& c) { c.ops[0].text = "z"; }},
        {"a deletion from the root map's sequence", true, [](Change& c) { c.ops[0].obj = {}; }},
    };
    for (const Spoiler& spoiler : spoilers) {
        SCOPED_TRACE(spoiler.name);
        Document copy = first.fork(actorFromHex("c1"));
        ASSERT_TRUE(copy.applyChanges(std::span(typed).first(spoiler.deletion ? 2 : 1)));
        Change spoiled = spoiler.deletion ? deleted : typed[1];
        spoiler.spoil(spoiled);
        spoiled.hash = hashOf(spoiled);
        const auto heads = copy.heads();
        const std::string before = copy.text(text).value();
        auto refused = copy.applyChanges(std::span(&spoiled, 1));
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().code, ErrorCode::InvalidChange) << refused.error().message;
        EXPECT_EQ(copy.heads(), heads);
        EXPECT_EQ(copy.text(text).value(), before);
        expectConsistent(copy);
    }

    // Genuine, one change at a time, they go in.
    Document copy = first.fork(actorFromHex("c1"));
    for (const Change& change : typed)
        ASSERT_TRUE(copy.applyChanges(std::span(&change, 1)));
    ASSERT_TRUE(copy.applyChanges(std::span(&deleted, 1)));
    EXPECT_EQ(copy.text(text).value(), "axy");
    EXPECT_EQ(copy.heads(), writer.heads());
    EXPECT_EQ(snapshot(copy), snapshot(writer));
    expectConsistent(copy);
}

// A batch typing into two texts: an item one text holds is not one of the other's, however
// recently the check found it (here, for the change before, under the same author).
TEST(CrdtReceivedBatches, AnItemOfOneTextIsNotFoundInAnother)
{
    Document first(actorFromHex("a1"));
    const ObjId one = first.putObject(root, "one", ObjType::Text).value();
    const ObjId two = first.putObject(root, "two", ObjType::Text).value();
    ASSERT_TRUE(first.splice(one, 0, 0, "abc"));
    ASSERT_TRUE(first.splice(two, 0, 0, "xyz"));
    Document writer = first.fork(actorFromHex("b1"));
    const auto shared = writer.heads();
    ASSERT_TRUE(writer.splice(one, 1, 0, "1"));
    ASSERT_TRUE(writer.splice(two, 1, 0, "2"));
    const std::vector<Change> genuine = writer.changesSince(shared).value();
    ASSERT_EQ(genuine.size(), 2u);
    const OpRef afterA = genuine[0].ops.at(0).elem;
    const std::uint32_t firstAuthor = afterA.actor;

    std::vector<Change> spoiled = genuine;
    Op& typed = spoiled[1].ops.at(0);
    ASSERT_EQ(spoiled[1].actors.at(typed.elem.actor), genuine[0].actors.at(firstAuthor));
    // "b" of the first text, right after the "a" the change before typed after.
    typed.elem = {afterA.counter + 1, typed.elem.actor};
    rehashChainFrom(spoiled, 1);
    Document copy = first.fork(actorFromHex("c1"));
    auto refused = copy.applyChanges(spoiled);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, ErrorCode::InvalidChange) << refused.error().message;
    EXPECT_EQ(copy.heads(), shared);
    expectConsistent(copy);

    ASSERT_TRUE(copy.applyChanges(genuine));
    EXPECT_EQ(copy.text(one).value(), "a1bc");
    EXPECT_EQ(copy.text(two).value(), "x2yz");
}

} // namespace
