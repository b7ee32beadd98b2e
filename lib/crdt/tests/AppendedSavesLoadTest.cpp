// A save with the changes of later saves appended loads on the ids of its full save, with
// the appended changes on top and the history before them left in the save: it must read,
// take edits, merge and save exactly as the whole history replayed does, and a tail that
// needs more than the ids hold, or is damaged, must load as the whole replay loads it.

#include "DocumentSnapshot.h"
#include "SampleDocuments.h"
#include "crdt/Document.h"
#include "crdt/internal/CanonicalEncoder.h"
#include "crdt/internal/DocumentAccess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

namespace {

using lumivarka::crdt::ChangeHash;
using lumivarka::crdt::Document;
using lumivarka::crdt::ErrorCode;
using lumivarka::crdt::Expand;
using lumivarka::crdt::ObjectRef;
using lumivarka::crdt::ObjId;
using lumivarka::crdt::ObjType;
using lumivarka::crdt::root;
using lumivarka::crdt::internal::DocumentAccess;
using lumivarka::crdt::testutil::actorFromHex;
using lumivarka::crdt::testutil::snapshot;
using lumivarka::crdt::testutil::timed;
using lumivarka::crdt::testutil::operator+;
using Bytes = std::vector<std::uint8_t>;

std::optional<ObjId> textOfManuscript(const Document& doc)
{
    const auto manuscript = doc.get(root, "manuscript").value();
    if (!manuscript || !std::holds_alternative<ObjectRef>(*manuscript))
        return std::nullopt;
    return std::get<ObjectRef>(*manuscript).id;
}

// A round of a writer's work, at fixed times: a key, and on the manuscript typing in the
// middle, a deletion and a mark.
void work(Document& doc, std::int64_t round)
{
    timed(doc, 7000 + 10 * round, [&] { doc.put(root, "round", round).value(); });
    const std::optional<ObjId> text = textOfManuscript(doc);
    if (!text)
        return;
    const std::size_t length = doc.length(*text).value();
    timed(doc, 7001 + 10 * round, [&] { doc.splice(*text, length / 2, 0, "typed ").value(); });
    timed(doc, 7002 + 10 * round, [&] { doc.erase(*text, 0, std::min<std::size_t>(1, length)).value(); });
    timed(
        doc, 7003 + 10 * round, [&] { doc.mark(*text, 0, 2, "em", true, Expand::After).value(); }, "marked");
}

// Where the chunk at `at` ends.
std::size_t chunkEnd(const Bytes& bytes, std::size_t at)
{
    std::size_t read = at + 10;
    auto leb = [&]() {
        std::uint64_t value = 0;
        for (int shift = 0; read < bytes.size(); shift += 7) {
            value |= std::uint64_t{bytes[read] & 0x7Fu} << shift;
            if ((bytes[read++] & 0x80) == 0)
                break;
        }
        return value;
    };
    const std::uint64_t stored = leb();
    if ((bytes[at + 9] & 1) != 0)
        leb();
    return std::min<std::size_t>(bytes.size(), read + stored);
}

// `bytes` with the last `from` of its uncompressed last chunk replaced by `to`, the chunk's
// checksum made to match again: a chunk whose bytes look intact but whose changes are not
// the ones its heads name.
std::optional<Bytes> resealedLastChunk(Bytes bytes, std::size_t lastChunk, std::string_view from, std::string_view to)
{
    const auto start = bytes.begin() + static_cast<std::ptrdiff_t>(lastChunk);
    auto found = std::find_end(start, bytes.end(), from.begin(), from.end());
    if (bytes[lastChunk + 9] != 0 || found == bytes.end() || from.size() != to.size())
        return std::nullopt;
    std::copy(to.begin(), to.end(), found);
    const std::size_t end = chunkEnd(bytes, lastChunk);
    const auto checksum = lumivarka::crdt::internal::sha256(
        std::string_view(reinterpret_cast<const char*>(bytes.data()) + lastChunk + 9, end - lastChunk - 9));
    std::memcpy(bytes.data() + lastChunk + 5, checksum.bytes.data(), 4);
    return bytes;
}

// A full save and what two later saves appended to it, written by a copy that loaded it.
struct SavedOverTime {
    Bytes bytes;
    Document writer; // holds the whole history: the reference
    std::size_t lastChunk = 0; // where the last appended chunk begins
};

SavedOverTime saveOverTime(Document author, const std::function<void(Document&)>& between = {})
{
    const Bytes saved = author.save().value();
    SavedOverTime out{saved, Document::load(saved).value()};
    EXPECT_TRUE(out.writer.setActor(actorFromHex("c3")));
    std::vector<ChangeHash> heads = out.writer.heads();
    for (std::int64_t round = 0; round < 2; ++round) {
        work(out.writer, round);
        if (between && round == 1)
            between(out.writer);
        out.lastChunk = out.bytes.size();
        out.bytes = out.bytes + out.writer.saveSince(heads).value();
        heads = out.writer.heads();
    }
    // The reference keeps its history whole from here on.
    EXPECT_TRUE(out.writer.changesSince({}));
    return out;
}

// `loaded` and `reference` read alike, take the same edits, merges and saves alike.
void expectAlike(Document& loaded, Document& reference, const Document& other)
{
    EXPECT_EQ(snapshot(loaded), snapshot(reference));
    EXPECT_EQ(loaded.heads(), reference.heads());
    EXPECT_EQ(loaded.changeCount(), reference.changeCount());
    auto sound = DocumentAccess::checkInvariants(loaded);
    EXPECT_TRUE(sound) << sound.error().message;

    const std::vector<ChangeHash> opened = reference.heads();
    for (Document* doc : {&loaded, &reference}) {
        ASSERT_TRUE(doc->setActor(actorFromHex("d4")));
        work(*doc, 5);
    }
    EXPECT_EQ(snapshot(loaded), snapshot(reference));
    EXPECT_EQ(loaded.saveSince(opened).value(), reference.saveSince(opened).value());
    EXPECT_EQ(loaded.save().value(), reference.save().value());
    ASSERT_TRUE(loaded.merge(other));
    ASSERT_TRUE(reference.merge(other));
    EXPECT_EQ(snapshot(loaded), snapshot(reference));
    EXPECT_EQ(loaded.changesSince({}).value(), reference.changesSince({}).value());
    sound = DocumentAccess::checkInvariants(loaded);
    EXPECT_TRUE(sound) << sound.error().message;
}

// A copy of `doc` under another actor with a word of its own.
Document otherCopy(const Document& doc)
{
    Document other = doc.fork(actorFromHex("e5"));
    timed(other, 9000, [&] {
        other.put(root, "other", true).value();
        if (const std::optional<ObjId> text = textOfManuscript(other))
            other.splice(*text, 0, 0, "Other ").value();
    });
    return other;
}

TEST(CrdtAppendedSavesLoad, AppendedChangesGoOnTheSavesIdsAndBuildWhatTheWholeHistoryBuilds)
{
    int onIds = 0;
    for (const auto& sample : lumivarka::crdt::testutil::sampleDocuments()) {
        SCOPED_TRACE(sample.name);
        SavedOverTime saved = saveOverTime(sample.build());
        const Document other = otherCopy(sample.build());
        Document loaded = Document::load(saved.bytes).value();
        // On the ids whenever the full save alone takes edits on them (a save carries ids
        // of maps and texts without marks only).
        Document full = Document::load(sample.build().save().value()).value();
        ASSERT_TRUE(full.put(root, "probe", true));
        const bool withIds = DocumentAccess::editedOnItemIds(full);
        EXPECT_EQ(DocumentAccess::editedOnItemIds(loaded), withIds);
        EXPECT_EQ(DocumentAccess::historyReplayed(loaded), !withIds);
        onIds += withIds ? 1 : 0;
        expectAlike(loaded, saved.writer, other);
    }
    EXPECT_GE(onIds, 3);
}

TEST(CrdtAppendedSavesLoad, ATailThatBuildsOnMoreThanTheSavesHeadsIsReplayedWhole)
{
    // A two-author history whose save has two heads, and a copy of the manuscript forked
    // before the last change: changes on one of the heads, or on an earlier change, which
    // the writer merged and saved.
    auto twoHeads = [] {
        Document alice(actorFromHex("a1"));
        ObjId text;
        timed(alice, 100, [&] {
            text = alice.putObject(root, "manuscript", ObjType::Text).value();
            alice.splice(text, 0, 0, "base text").value();
        });
        Document bob = alice.fork(actorFromHex("b2"));
        timed(bob, 110, [&] { bob.splice(text, 4, 0, " of bob").value(); });
        timed(alice, 120, [&] { alice.put(root, "k", true).value(); });
        alice.merge(bob).value();
        return std::pair{std::move(alice), std::move(bob)};
    };
    struct Case {
        const char* name;
        std::function<SavedOverTime()> save;
    };
    const Case cases[] = {
        {"a change on one of two heads",
            [&] {
                auto [alice, bob] = twoHeads();
                return saveOverTime(std::move(alice), [&](Document& writer) {
                    timed(bob, 130, [&] { bob.splice(*textOfManuscript(bob), 0, 0, "Bob: ").value(); });
                    ASSERT_TRUE(writer.merge(bob));
                });
            }},
        {"a change on an earlier change",
            [&] {
                Document author(actorFromHex("a1"));
                ObjId text;
                timed(author, 100, [&] {
                    text = author.putObject(root, "manuscript", ObjType::Text).value();
                    author.splice(text, 0, 0, "abcdefgh").value();
                });
                Document early = author.fork(actorFromHex("b2"));
                timed(author, 110, [&] { author.erase(text, 1, 5).value(); });
                return saveOverTime(std::move(author), [&](Document& writer) {
                    timed(early, 120, [&] { early.splice(text, 3, 0, "X").value(); });
                    ASSERT_TRUE(writer.merge(early));
                });
            }},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        SavedOverTime saved = each.save();
        const Document other = otherCopy(saved.writer);
        Document loaded = Document::load(saved.bytes).value();
        EXPECT_TRUE(DocumentAccess::historyReplayed(loaded));
        expectAlike(loaded, saved.writer, other);
    }
}

TEST(CrdtAppendedSavesLoad, ADamagedTailIsRefusedAsTheWholeReplayRefusesIt)
{
    Document author(actorFromHex("a1"));
    ObjId text;
    timed(author, 100, [&] {
        text = author.putObject(root, "manuscript", ObjType::Text).value();
        author.splice(text, 0, 0, "A text long enough to type into.").value();
    });
    const SavedOverTime saved = saveOverTime(std::move(author));

    // Bytes that no longer match their checksum: the load fails.
    Bytes flipped = saved.bytes;
    flipped[saved.lastChunk + 12] ^= 0x20;
    const auto refused = Document::load(flipped);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, ErrorCode::InvalidSave);

    // Resealed, the typing is not what the chunk's heads name: nothing builds on it.
    const Bytes resealed = resealedLastChunk(saved.bytes, saved.lastChunk, "typed", "tyqed").value();
    Document loaded = Document::load(resealed).value();
    EXPECT_EQ(loaded.save().error().code, ErrorCode::InvalidSave);
    EXPECT_EQ(loaded.changesSince({}).error().code, ErrorCode::InvalidSave);
    Document other(actorFromHex("b2"));
    EXPECT_EQ(other.merge(loaded).error().code, ErrorCode::InvalidSave);
}

} // namespace
