// A full save carries the ids its state leaves out, so that the first edits after a load
// need no replay of the history. Edits made on those ids must be exactly the edits the
// replayed history would have taken, and ids that disagree with the history are damage.

#include "crdt/internal/ItemIds.h"
#include "DocumentSnapshot.h"
#include "SampleDocuments.h"
#include "crdt/Document.h"
#include "crdt/internal/Columns.h"
#include "crdt/internal/DocState.h"
#include "crdt/internal/DocumentAccess.h"
#include "crdt/internal/StateSnapshot.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using lumivarka::crdt::Document;
using lumivarka::crdt::ErrorCode;
using lumivarka::crdt::Expand;
using lumivarka::crdt::ObjectRef;
using lumivarka::crdt::ObjId;
using lumivarka::crdt::ObjType;
using lumivarka::crdt::root;
using lumivarka::crdt::internal::DocumentAccess;
using lumivarka::crdt::testutil::actorFromHex;
using lumivarka::crdt::testutil::firstChunkEnd;
using lumivarka::crdt::testutil::snapshot;
using lumivarka::crdt::testutil::timed;
using lumivarka::crdt::testutil::operator+;
using Bytes = std::vector<std::uint8_t>;

Bytes firstChunk(const Bytes& save)
{
    return {save.begin(), save.begin() + static_cast<std::ptrdiff_t>(firstChunkEnd(save))};
}

ObjId manuscriptOf(const Document& doc)
{
    return std::get<ObjectRef>(doc.get(root, "manuscript").value().value()).id;
}

// Two authors typing and deleting at random places and merging now and then: deleted
// stretches everywhere, runs of both authors interleaved, a key both set at once.
Document randomHistory(unsigned seed)
{
    std::mt19937 random(seed);
    Document alice(actorFromHex("a1"));
    ObjId text;
    timed(alice, 1, [&] {
        text = alice.putObject(root, "manuscript", ObjType::Text).value();
        alice.putObject(root, "comments", ObjType::Map).value();
    });
    Document bob = alice.fork(actorFromHex("b2"));
    std::int64_t time = 2;
    for (int round = 0; round < 30; ++round) {
        for (Document* doc : {&alice, &bob}) {
            for (int edit = 0; edit < 8; ++edit) {
                timed(*doc, ++time, [&] {
                    const std::size_t length = doc->length(text).value();
                    const std::size_t at = length == 0 ? 0 : random() % (length + 1);
                    if (length > 4 && random() % 3 == 0) {
                        const std::size_t from = std::min(at, length - 1);
                        doc->erase(text, from, 1 + random() % std::min<std::size_t>(3, length - from)).value();
                    } else {
                        doc->splice(text, at, 0, round % 2 ? "wörds " : "ab").value();
                    }
                });
            }
        }
        if (round % 5 == 4) {
            timed(alice, ++time, [&] { alice.put(root, "title", std::string("A")).value(); });
            timed(bob, ++time, [&] { bob.put(root, "title", std::string("B")).value(); });
            alice.merge(bob).value();
            bob.merge(alice).value();
        }
    }
    return alice;
}

// Typing at the start, in the middle and at the end, deleting across what was deleted
// before, typing where that was, a key set over a conflict, a new object and a mark.
void edit(Document& doc)
{
    const ObjId text = manuscriptOf(doc);
    const std::size_t length = doc.length(text).value();
    timed(doc, 9000, [&] { doc.splice(text, 0, 0, "«").value(); });
    timed(doc, 9001, [&] {
        doc.splice(text, length / 2, 0, "mid").value();
        doc.splice(text, length / 2 + 3, 0, "dle").value();
    });
    timed(doc, 9002, [&] { doc.splice(text, doc.length(text).value(), 0, "»").value(); });
    if (length > 8) {
        timed(doc, 9003, [&] { doc.erase(text, length / 3, 4).value(); });
        timed(doc, 9004, [&] { doc.splice(text, length / 3, 0, "x").value(); });
    }
    timed(doc, 9005, [&] { doc.put(root, "title", std::string("C")).value(); });
    timed(doc, 9006, [&] { doc.putObject(root, "notes", ObjType::Map).value(); });
    timed(doc, 9007, [&] { doc.mark(text, 1, 3, "bold", true, Expand::After).value(); });
    timed(doc, 9008, [&] { doc.splice(text, 2, 0, "typed in the mark").value(); });
}

TEST(CrdtItemIds, EditsOnTheSavedIdsAreThoseTheReplayedHistoryTakes)
{
    std::vector<std::pair<std::string, std::function<Document()>>> documents;
    for (const auto& sample : lumivarka::crdt::testutil::sampleDocuments()) {
        if (std::string(sample.name) == "ConcurrentHistory" || std::string(sample.name) == "LongTyping")
            documents.emplace_back(sample.name, sample.build);
    }
    for (unsigned seed : {1u, 2u, 3u})
        documents.emplace_back("random " + std::to_string(seed), [seed] { return randomHistory(seed); });

    for (const auto& [name, build] : documents) {
        const Bytes saved = build().save().value();
        ASSERT_LT(firstChunkEnd(saved), saved.size()) << name << ": no ids written";
        // Only the check of the loaded hashes runs ahead of the first edit, which builds its
        // state from the ids: a replayed history kept would hold a whole state from the load on.
        {
            Document loaded = Document::load(saved).value();
            auto check = loaded.historyReplay();
            ASSERT_TRUE(check.has_value()) << name;
            check->run();
            EXPECT_TRUE(loaded.adoptHistoryReplay(std::move(*check))) << name;
            EXPECT_FALSE(loaded.historyReplay().has_value()) << name;
            ASSERT_TRUE(loaded.put(root, "edited", true));
            EXPECT_TRUE(DocumentAccess::editedOnItemIds(loaded)) << name;
        }
        // A new author, and one of the history's own, whose changes go on from its last.
        for (const char* actor : {"d4", "a1"}) {
            SCOPED_TRACE(name + " as " + actor);
            Document onIds = Document::load(saved).value();
            Document replayed = Document::load(firstChunk(saved)).value();
            for (Document* doc : {&onIds, &replayed}) {
                ASSERT_TRUE(doc->setActor(actorFromHex(actor)));
                edit(*doc);
            }
            EXPECT_TRUE(DocumentAccess::editedOnItemIds(onIds));
            EXPECT_FALSE(DocumentAccess::editedOnItemIds(replayed));
            EXPECT_EQ(snapshot(onIds), snapshot(replayed));
            EXPECT_EQ(onIds.heads(), replayed.heads());
            auto sound = DocumentAccess::checkInvariants(onIds);
            EXPECT_TRUE(sound) << sound.error().message;

            // What needs the history brings it back with the edits on top, as if decoded all along.
            EXPECT_TRUE(onIds.save().value() == replayed.save().value());
            EXPECT_FALSE(DocumentAccess::editedOnItemIds(onIds));
            EXPECT_TRUE(onIds.changesSince({}).value() == replayed.changesSince({}).value());
            sound = DocumentAccess::checkInvariants(onIds);
            EXPECT_TRUE(sound) << sound.error().message;

            // And a copy holding other changes merges with it as with the replayed one.
            auto otherEdits = [](Document& doc) {
                ASSERT_TRUE(doc.setActor(actorFromHex("e5")));
                const ObjId text = manuscriptOf(doc);
                timed(doc, 8000, [&] { doc.splice(text, 1, 0, "other").value(); });
                timed(doc, 8001, [&] { doc.erase(text, doc.length(text).value() / 2, 2).value(); });
                timed(doc, 8002, [&] { doc.put(root, "title", std::string("E")).value(); });
            };
            Document other = Document::load(saved).value();
            otherEdits(other);
            Document onIdsAgain = Document::load(saved).value();
            ASSERT_TRUE(onIdsAgain.setActor(actorFromHex(actor)));
            edit(onIdsAgain);
            Document otherReplayed = Document::load(firstChunk(saved)).value();
            otherEdits(otherReplayed);
            ASSERT_TRUE(onIdsAgain.merge(other));
            EXPECT_TRUE(DocumentAccess::editedOnItemIds(onIdsAgain));
            ASSERT_TRUE(replayed.merge(otherReplayed));
            EXPECT_EQ(snapshot(onIdsAgain), snapshot(replayed));
            EXPECT_TRUE(onIdsAgain.save().value() == replayed.save().value());
        }
    }
}

TEST(CrdtItemIds, StatesTheIdsCannotDescribeAreReplayedFirst)
{
    // Marks and lists: the save carries no ids, and the first edit replays as before.
    for (const char* name : {"TextWithMarksAndDeletions", "ListsOfObjects"}) {
        SCOPED_TRACE(name);
        for (const auto& sample : lumivarka::crdt::testutil::sampleDocuments()) {
            if (std::string(sample.name) != name)
                continue;
            const Bytes saved = sample.build().save().value();
            EXPECT_EQ(firstChunkEnd(saved), saved.size());
            Document doc = Document::load(saved).value();
            EXPECT_TRUE(doc.historyReplay().has_value()) << "a replay to run ahead of the first edit";
            ASSERT_TRUE(doc.put(root, "edited", true));
            EXPECT_FALSE(DocumentAccess::editedOnItemIds(doc));
        }
    }
}

TEST(CrdtItemIds, IdsThatDisagreeWithTheHistoryAreDamage)
{
    // One text shown alike, made two ways: typed at once, and typed with a letter deleted
    // on the way. The second's ids, after the first's history, are intact bytes that lie.
    auto make = [](bool detour) {
        Document doc(actorFromHex("a1"));
        ObjId text;
        timed(doc, 1, [&] { text = doc.putObject(root, "manuscript", ObjType::Text).value(); });
        timed(doc, 2, [&] { doc.splice(text, 0, 0, detour ? "Bxody" : "Bo").value(); });
        timed(doc, 3, [&] { detour ? doc.erase(text, 1, 1).value() : doc.splice(text, 2, 0, "dy").value(); });
        return doc.save().value();
    };
    const Bytes truthful = make(false);
    const Bytes other = make(true);
    const Bytes lying
        = firstChunk(truthful) + Bytes(other.begin() + static_cast<std::ptrdiff_t>(firstChunkEnd(other)), other.end());

    // Shown at once and edited on those ids: what then needs the history finds them out,
    // and nothing is built on the edits. A check run ahead finds them out too, and leaves
    // the history unchecked.
    Document doc = Document::load(lying).value();
    auto check = doc.historyReplay();
    ASSERT_TRUE(check.has_value());
    check->run();
    EXPECT_FALSE(doc.adoptHistoryReplay(std::move(*check)));
    const ObjId text = manuscriptOf(doc);
    EXPECT_EQ(doc.text(text).value(), "Body");
    ASSERT_TRUE(doc.splice(text, 2, 0, "-"));
    EXPECT_TRUE(DocumentAccess::editedOnItemIds(doc));
    EXPECT_EQ(doc.saveSince(Document::load(truthful).value().heads()).error().code, ErrorCode::InvalidSave);
    auto save = doc.save();
    ASSERT_FALSE(save);
    EXPECT_EQ(save.error().code, ErrorCode::InvalidSave);
    EXPECT_EQ(doc.changesSince({}).error().code, ErrorCode::InvalidSave);
    Document copy(actorFromHex("b2"));
    EXPECT_EQ(copy.merge(doc).error().code, ErrorCode::InvalidSave);

    // Read whole at once (a chunk appended after them), the load itself refuses them.
    Document later = Document::load(truthful).value();
    const auto heads = later.heads();
    ASSERT_TRUE(later.splice(text, 0, 0, "A "));
    auto whole = Document::load(lying + later.saveSince(heads).value());
    ASSERT_FALSE(whole);
    EXPECT_EQ(whole.error().code, ErrorCode::InvalidSave);
    EXPECT_NE(whole.error().message.find("ids"), std::string::npos) << whole.error().message;
    // The truthful save with that chunk loads.
    EXPECT_TRUE(Document::load(truthful + later.saveSince(heads).value()));
}

// A table is read without trust: one that names an item twice, in one text or in two, builds
// no state (the history is replayed instead), whatever else in it fits the state shown.
TEST(CrdtItemIds, ATableNamingAnItemTwiceBuildsNoState)
{
    using lumivarka::crdt::internal::DocState;
    using lumivarka::crdt::internal::ItemIds;
    using lumivarka::crdt::internal::StateSnapshot;
    // One change of one author: "t1" (counter 1) and "t2" (2), typed "ab" (3, 4) and "cd" (5, 6).
    const auto author = actorFromHex("a1");
    Document doc(author);
    timed(doc, 1, [&] {
        const ObjId t1 = doc.putObject(root, "t1", ObjType::Text).value();
        const ObjId t2 = doc.putObject(root, "t2", ObjType::Text).value();
        doc.splice(t1, 0, 0, "ab").value();
        doc.splice(t2, 0, 0, "cd").value();
    });
    const auto state = DocState::load(doc.save().value(), actorFromHex("b2")).value();
    const std::vector<std::uint32_t> chunkActors{state->actor() == author ? 0u : 1u};
    const std::string shown = StateSnapshot::encode(*state, chunkActors).value();
    const auto snapshot = StateSnapshot::decode(
        {reinterpret_cast<const std::uint8_t*>(shown.data()), shown.size()}, std::vector{author})
                              .value();
    const auto heads = state->heads();

    // A text's entries: (first counter, length) each, visible, of the one author.
    using Entries = std::vector<std::pair<std::int64_t, std::uint64_t>>;
    auto table = [](const Entries& t1, const Entries& t2) {
        using lumivarka::crdt::internal::appendLeb;
        using lumivarka::crdt::internal::zigzag;
        std::string out;
        appendLeb(out, 1); // the author's changes
        appendLeb(out, 7); // and where they end
        for (std::uint64_t made : {1, 2}) { // the root's keys, each put by the op that made its text
            appendLeb(out, 0);
            appendLeb(out, made);
        }
        for (const Entries* entries : {&t1, &t2}) {
            appendLeb(out, entries->size());
            std::int64_t end = 0;
            for (const auto& [first, len] : *entries) {
                appendLeb(out, 0);
                appendLeb(out, zigzag(first - end));
                appendLeb(out, len);
                end = first + static_cast<std::int64_t>(len);
            }
        }
        return out;
    };
    const std::string truthful = table({{3, 2}}, {{5, 2}});
    ASSERT_EQ(ItemIds::encode(*state, chunkActors), truthful);

    struct Case {
        const char* name;
        std::string table;
        bool builds;
    };
    const Case cases[] = {
        {"the ids the history leaves", truthful, true},
        {"the items of one text cut apart", table({{3, 1}, {4, 1}}, {{5, 1}, {6, 1}}), true},
        {"an item twice in one text", table({{3, 1}, {3, 1}}, {{5, 2}}), false},
        {"items in another order than their ids", table({{4, 1}, {3, 1}}, {{6, 1}, {5, 1}}), true},
        {"the same items in two texts", table({{3, 2}}, {{3, 2}}), false},
        {"a stretch of one text inside another's", table({{3, 2}}, {{2, 1}, {4, 1}}), false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const std::span<const std::uint8_t> bytes(
            reinterpret_cast<const std::uint8_t*>(row.table.data()), row.table.size());
        const auto built = ItemIds::stateFrom(bytes, snapshot, std::vector{author}, heads, 1, actorFromHex("c3"),
            lumivarka::crdt::internal::RunTree::Room::ForEdits);
        EXPECT_EQ(built != nullptr, row.builds);
    }
}

} // namespace
