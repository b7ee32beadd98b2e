// Saving and loading: round trips of documents of every kind, chunks of changes appended to
// earlier saves, concatenated saves, and damaged or foreign bytes, which must be refused
// with an error rather than crash or half-load.

#include "DocumentSnapshot.h"
#include "SampleDocuments.h"
#include "crdt/Document.h"
#include "crdt/internal/CanonicalEncoder.h"
#include "crdt/internal/SaveFormat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <tuple>

using namespace lumivarka::crdt;
using lumivarka::crdt::testutil::actorFromHex;
using lumivarka::crdt::testutil::appendLeb;
using lumivarka::crdt::testutil::snapshot;
using lumivarka::crdt::testutil::operator+;

namespace {

using ByteString = std::vector<std::uint8_t>;

ByteString bytesOf(std::string_view text)
{
    return {text.begin(), text.end()};
}

ByteString prefix(const ByteString& bytes, std::size_t size)
{
    return {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size)};
}

Document loaded(const ByteString& bytes)
{
    auto doc = Document::load(bytes);
    EXPECT_TRUE(doc) << doc.error().message;
    return doc ? std::move(*doc) : Document();
}

class SaveRoundTrip : public ::testing::TestWithParam<testutil::SampleDocument> { };

TEST_P(SaveRoundTrip, LoadsAsTheSameDocument)
{
    const Document doc = GetParam().build();
    const ByteString bytes = doc.save().value();
    const Document copy = loaded(bytes);
    EXPECT_EQ(snapshot(copy), snapshot(doc));
    EXPECT_EQ(copy.changesSince({}).value(), doc.changesSince({}).value());
    // Saving the loaded copy writes the very same bytes; the copy records as someone new.
    EXPECT_EQ(copy.save().value(), bytes);
    EXPECT_NE(copy.actor(), doc.actor());
}

TEST_P(SaveRoundTrip, MergedIntoAnEmptyOrEarlierCopyItIsWhatItsSaveLoadsAs)
{
    const Document doc = GetParam().build();
    const ByteString bytes = doc.save().value();
    const Document copy = loaded(bytes);
    const std::vector<Change> history = doc.changesSince({}).value();

    Document empty;
    ASSERT_TRUE(empty.merge(doc));
    EXPECT_EQ(snapshot(empty), snapshot(copy));
    EXPECT_EQ(empty.changesSince({}).value(), history);
    EXPECT_EQ(empty.save().value(), bytes);

    // Copies that hold the first change only, or half of the history, and then the rest.
    for (std::size_t held : {std::size_t{1}, history.size() / 2}) {
        if (held == 0 || held >= history.size())
            continue;
        Document earlier;
        ASSERT_TRUE(earlier.applyChanges(std::span(history).first(held)));
        ASSERT_TRUE(earlier.merge(doc));
        EXPECT_EQ(snapshot(earlier), snapshot(copy)) << held << " changes held";
        EXPECT_EQ(earlier.changesSince({}).value(), history) << held << " changes held";
    }
}

INSTANTIATE_TEST_SUITE_P(Documents, SaveRoundTrip, ::testing::ValuesIn(testutil::sampleDocuments()),
    [](const ::testing::TestParamInfo<testutil::SampleDocument>& row) { return std::string(row.param.name); });

TEST(CrdtSave, ChunksOfChangesAppendToTheSave)
{
    Document doc(actorFromHex("a1"));
    ObjId text = doc.putObject(root, "manuscript", ObjType::Text).value();
    ASSERT_TRUE(doc.splice(text, 0, 0, "first draft"));
    const ByteString base = doc.save().value();
    const auto baseHeads = doc.heads();
    EXPECT_TRUE(doc.saveSince(baseHeads).value().empty()) << "no changes since: no bytes";

    ASSERT_TRUE(doc.splice(text, 0, 5, "second"));
    ASSERT_TRUE(doc.mark(text, 0, 6, "comment", std::string("c1"), Expand::None));
    const ByteString first = doc.saveSince(baseHeads).value();
    const auto firstHeads = doc.heads();
    ASSERT_FALSE(first.empty());
    ASSERT_TRUE(doc.put(root, "done", true));
    const ByteString second = doc.saveSince(firstHeads).value();
    EXPECT_TRUE(doc.saveSince(doc.heads()).value().empty());

    const std::string expected = snapshot(doc);
    EXPECT_EQ(snapshot(loaded(base + first + second)), expected);
    // A chunk saved twice, or one that overlaps an earlier one, counts once.
    EXPECT_EQ(snapshot(loaded(base + first + first + second)), expected);
    EXPECT_EQ(snapshot(loaded(base + first + doc.saveSince(baseHeads).value())), expected);
    EXPECT_EQ(snapshot(loaded(base + doc.save().value())), expected);

    // A chunk needs the save it builds on before it.
    EXPECT_EQ(Document::load(second).error().code, ErrorCode::MissingDependencies);
    EXPECT_EQ(Document::load(first + base).error().code, ErrorCode::MissingDependencies);
    const Document stranger(actorFromHex("ff"));
    Document other(actorFromHex("b1"));
    ASSERT_TRUE(other.put(root, "x", true));
    EXPECT_EQ(doc.saveSince(other.heads()).error().code, ErrorCode::UnknownHeads);
    EXPECT_TRUE(stranger.saveSince({}).value().empty());
}

TEST(CrdtSave, ConcatenatedSavesHoldBothHistories)
{
    Document alice(actorFromHex("a1"));
    ObjId text = alice.putObject(root, "manuscript", ObjType::Text).value();
    ASSERT_TRUE(alice.splice(text, 0, 0, "base"));
    Document bob = alice.fork(actorFromHex("b1"));
    ASSERT_TRUE(alice.splice(text, 4, 0, " by alice"));
    ASSERT_TRUE(bob.splice(text, 0, 0, "bob's "));
    ASSERT_TRUE(bob.put(root, "k", std::int64_t{2}));
    // And a document that shares no history at all.
    Document stranger(actorFromHex("c1"));
    ASSERT_TRUE(stranger.put(root, "k", std::int64_t{3}));

    Document merged = alice.fork();
    ASSERT_TRUE(merged.merge(bob));
    ASSERT_TRUE(merged.merge(stranger));
    const std::string expected = snapshot(merged);
    EXPECT_EQ(snapshot(loaded(alice.save().value() + bob.save().value() + stranger.save().value())), expected);
    EXPECT_EQ(snapshot(loaded(stranger.save().value() + bob.save().value() + alice.save().value())), expected);
    EXPECT_EQ(snapshot(loaded(alice.save().value() + alice.save().value())), snapshot(alice));
}

TEST(CrdtSave, PastVersionsSurviveAReload)
{
    Document doc(actorFromHex("a1"));
    ObjId text = doc.putObject(root, "manuscript", ObjType::Text).value();
    std::vector<std::pair<std::vector<ChangeHash>, std::string>> versions;
    for (const char* insert : {"Hello", " world", "!", " 😀"}) {
        ASSERT_TRUE(doc.splice(text, doc.length(text).value(), 0, insert));
        ASSERT_TRUE(doc.erase(text, 0, 1));
        versions.emplace_back(doc.heads(), doc.text(text).value());
    }
    const Document copy = loaded(doc.save().value());
    for (const auto& [heads, expected] : versions)
        EXPECT_EQ(copy.textAt(text, heads).value(), expected);
}

TEST(CrdtSave, ALoadedCopyContinuesUnderTheActorItIsGiven)
{
    Document original(actorFromHex("a1"));
    ObjId text = original.putObject(root, "manuscript", ObjType::Text).value();
    ASSERT_TRUE(original.splice(text, 0, 0, "abc"));
    // As a store does on opening a paper: load, then record under the paper's own actor.
    Document reopened = loaded(original.save().value());
    ASSERT_TRUE(reopened.setActor(original.actor()));
    ASSERT_TRUE(reopened.splice(text, 3, 0, "d"));
    EXPECT_EQ(reopened.changesSince({}).value().back().seq, 3u);
    ASSERT_TRUE(original.merge(reopened));
    EXPECT_EQ(original.text(text).value(), "abcd");
    EXPECT_EQ(original.heads(), reopened.heads());
}

// One change per keystroke, as an editor records typing: long stretches of changes that
// differ only in what they type, which a full save writes as runs of repeated rows. Each
// shape of stretch, and every way one ends, must load back as the very same history.
TEST(CrdtSave, KeystrokeHistoriesLoadBackExactly)
{
    Document doc(actorFromHex("a1"));
    Document other(actorFromHex("b2"));
    ObjId text;
    std::int64_t time = 1000;
    auto keystrokes = [&](int count, std::int64_t step, auto&& edit) {
        for (int i = 0; i < count; ++i) {
            time += step;
            testutil::timed(doc, time, [&] { edit(i); });
        }
    };
    auto length = [&] { return doc.length(text).value(); };
    testutil::timed(doc, time, [&] { text = doc.putObject(root, "manuscript", ObjType::Text).value(); });
    // Typing at the end (no right neighbour), then in the middle (always the same one).
    keystrokes(40, 5, [&](int) { doc.splice(text, length(), 0, "a").value(); });
    keystrokes(30, 0, [&](int i) { doc.splice(text, 10 + static_cast<std::size_t>(i), 0, "m").value(); });
    // Backspace, then the delete key, then typing where the cursor jumps every few keys.
    keystrokes(15, 2, [&](int i) { doc.erase(text, 39 - static_cast<std::size_t>(i), 1).value(); });
    keystrokes(12, 2, [&](int) { doc.erase(text, 5, 1).value(); });
    keystrokes(
        24, 1, [&](int i) { doc.splice(text, static_cast<std::size_t>(i % 4 == 0 ? i : i + 1), 0, "j").value(); });
    // Characters of other lengths in bytes, and mixed ones; pastes of equal length.
    keystrokes(10, 3, [&](int) { doc.splice(text, 3, 0, "é").value(); });
    keystrokes(10, 3, [&](int i) { doc.splice(text, length(), 0, i % 2 ? "é" : "ab").value(); });
    keystrokes(8, 3, [&](int) { doc.splice(text, length(), 0, "𝄞").value(); });
    keystrokes(8, 7, [&](int) { doc.splice(text, 4, 0, "xyz").value(); });
    // Typing over a selection: a deletion and an insertion in one change.
    keystrokes(6, 1, [&](int) { doc.splice(text, 2, 1, "s").value(); });
    const auto middle = doc.heads();
    // Someone else's typing merged in: another author, and a change on two heads.
    other.merge(doc).value();
    for (int i = 0; i < 5; ++i)
        testutil::timed(other, time + i, [&] { other.splice(text, 0, 0, "o").value(); });
    keystrokes(5, 1, [&](int) { doc.splice(text, length(), 0, "z").value(); });
    doc.merge(other).value();
    keystrokes(20, 4, [&](int) { doc.splice(text, length(), 0, "e").value(); });

    const ByteString bytes = doc.save().value();
    const Document copy = loaded(bytes);
    EXPECT_EQ(snapshot(copy), snapshot(doc));
    EXPECT_EQ(copy.changesSince({}).value(), doc.changesSince({}).value());
    EXPECT_EQ(copy.save().value(), bytes);
    // Saved in two parts, the later one a chunk that starts in the middle of a stretch.
    const Document joined = loaded(loaded(doc.saveSince({}).value()).save().value() + doc.saveSince(middle).value());
    EXPECT_EQ(joined.changesSince({}).value(), doc.changesSince({}).value());
}

// A paper's text in one change, by length: the compression level changes with the body's
// size (its text is in it twice, in the change and in the state), and each level's save
// must be compressed and load back as the same document.
TEST(CrdtSave, LongTextsOfEveryCompressionLevelLoadBack)
{
    const char* const words[] = {"light", "growth", "of", "the", "seedlings", "under", "nitrogen", "é", "𝄞", "and"};
    std::uint32_t state = 7;
    std::string prose;
    for (const std::size_t length : {std::size_t{60'000}, std::size_t{300'000}, std::size_t{900'000}}) {
        SCOPED_TRACE(length);
        while (prose.size() < length) {
            state = state * 1'664'525u + 1'013'904'223u;
            prose += words[(state >> 16) % std::size(words)];
            prose += (state >> 8) % 13 == 0 ? ".\n\n" : " ";
        }
        Document doc(actorFromHex("a1"));
        const ObjId text = doc.putObject(root, "manuscript", ObjType::Text).value();
        doc.splice(text, 0, 0, prose).value();
        const ByteString bytes = doc.save().value();
        EXPECT_EQ(bytes[9], 1) << "stored compressed";
        EXPECT_LT(bytes.size(), prose.size() / 2);
        const Document copy = Document::load(bytes).value();
        EXPECT_EQ(copy.text(text).value(), prose);
        EXPECT_EQ(copy.heads(), doc.heads());
        EXPECT_EQ(copy.changesSince({}).value(), doc.changesSince({}).value());
    }
}

// ---- Damaged and foreign bytes ----

// Chunk layout (FORMAT.md): magic (4), version (1), checksum (4), flags (1), stored size
// (LEB128), [raw size], body.
constexpr std::size_t versionAt = 4;
constexpr std::size_t checksumAt = 5;
constexpr std::size_t flagsAt = 9;

// Where a one-chunk save's body starts: after the flags, the stored size and, for a
// compressed body, the raw size.
std::size_t bodyOffset(const ByteString& chunk)
{
    std::size_t at = flagsAt + 1;
    for (int sizes = (chunk[flagsAt] & 1) ? 2 : 1; sizes > 0; --sizes) {
        while (chunk[at++] & 0x80) { }
    }
    return at;
}

// Recomputes the checksum of a save's first chunk (the history, before the chunk of its
// ids), so that damage past it reaches the decoder.
ByteString resealed(ByteString chunk)
{
    const std::string_view checked(
        reinterpret_cast<const char*>(chunk.data()) + flagsAt, testutil::firstChunkEnd(chunk) - flagsAt);
    const ChangeHash checksum = internal::sha256(checked);
    std::memcpy(chunk.data() + checksumAt, checksum.bytes.data(), 4);
    return chunk;
}

// An uncompressed chunk around `body`, in the first format version unless told.
ByteString sealed(const ByteString& body, std::uint8_t version = 1)
{
    ByteString chunk{0x85, 0x6C, 0x76, 0x63, version, 0, 0, 0, 0, 0};
    appendLeb(chunk, body.size());
    return resealed(chunk + body);
}

ByteString smallSave()
{
    Document doc(actorFromHex("a1"));
    ObjId text = doc.putObject(root, "manuscript", ObjType::Text).value();
    EXPECT_TRUE(doc.splice(text, 0, 0, "small"));
    EXPECT_TRUE(doc.put(root, "k", std::int64_t{7}));
    return doc.save().value();
}

ByteString compressedSave()
{
    const ByteString bytes = testutil::sampleDocuments().back().build().save().value();
    EXPECT_EQ(bytes[flagsAt], 1) << "the long history is stored compressed";
    return bytes;
}

// A body: one actor "a1", `changes` changes, no external dependencies or heads, and the
// columns given (the rest empty).
ByteString body(std::uint64_t changes, const std::vector<std::pair<std::size_t, ByteString>>& columns)
{
    ByteString out{1, 1, 0xa1};
    appendLeb(out, changes);
    out.push_back(0); // external dependencies
    out.push_back(0); // heads
    for (std::size_t column = 0; column < 27; ++column) {
        ByteString data;
        for (const auto& [index, bytes] : columns) {
            if (index == column)
                data = bytes;
        }
        appendLeb(out, data.size());
        out.insert(out.end(), data.begin(), data.end());
    }
    return out;
}

struct Damage {
    const char* name;
    std::function<ByteString()> bytes;
    ErrorCode code;
};

class DamagedSave : public ::testing::TestWithParam<Damage> { };

TEST_P(DamagedSave, IsRefusedWithAClearError)
{
    auto result = Document::load(GetParam().bytes());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, GetParam().code) << result.error().message;
    EXPECT_FALSE(result.error().message.empty());
}

INSTANTIATE_TEST_SUITE_P(Faults, DamagedSave,
    ::testing::Values(Damage{"NoBytes", [] { return ByteString{}; }, ErrorCode::InvalidSave},
        Damage{"PlainText", [] { return bytesOf("# A paper\n\nNot a save."); }, ErrorCode::InvalidSave},
        Damage{"Json", [] { return bytesOf(R"({"manuscript": "text"})"); }, ErrorCode::InvalidSave},
        Damage{"TruncatedInTheHeader", [] { return prefix(smallSave(), 7); }, ErrorCode::InvalidSave},
        Damage{"TruncatedBody",
            [] {
                ByteString bytes = smallSave();
                bytes.pop_back();
                return bytes;
            },
            ErrorCode::InvalidSave},
        Damage{"WrongChecksum",
            [] {
                ByteString bytes = smallSave();
                bytes[checksumAt] ^= 0x01;
                return bytes;
            },
            ErrorCode::InvalidSave},
        Damage{"BitFlippedInTheBody",
            [] {
                ByteString bytes = compressedSave();
                bytes[bytes.size() / 2] ^= 0x10;
                return bytes;
            },
            ErrorCode::InvalidSave},
        Damage{"NewerVersion",
            [] {
                ByteString bytes = smallSave();
                bytes[versionAt] = internal::save::formatVersion + 1;
                return bytes;
            },
            ErrorCode::UnsupportedVersion},
        Damage{"VersionZero",
            [] {
                ByteString bytes = smallSave();
                bytes[versionAt] = 0;
                return bytes;
            },
            ErrorCode::InvalidSave},
        Damage{"UnknownFlags",
            [] {
                ByteString bytes = smallSave();
                bytes[flagsAt] |= 0x40;
                return resealed(bytes);
            },
            ErrorCode::InvalidSave},
        Damage{"GarbageAppended", [] { return smallSave() + bytesOf("garbage"); }, ErrorCode::InvalidSave},
        Damage{"AStrayMagicNumberAppended",
            [] {
                return smallSave() + ByteString{0x85, 0x6C, 0x76, 0x63};
            },
            ErrorCode::InvalidSave},
        Damage{"AbsurdBodyLength",
            [] {
                ByteString bytes = prefix(smallSave(), flagsAt + 1);
                appendLeb(bytes, std::uint64_t{1} << 62);
                return bytes + bytesOf("short");
            },
            ErrorCode::InvalidSave},
        Damage{"AbsurdLengthPastSixtyFourBits",
            [] {
                ByteString bytes = prefix(smallSave(), flagsAt + 1);
                return bytes + ByteString(11, 0xFF) + ByteString{0x01};
            },
            ErrorCode::InvalidSave},
        Damage{"CompressedBodyClaimingAHugeSize",
            [] {
                const ByteString original = compressedSave();
                ByteString bytes = prefix(original, flagsAt + 1);
                std::size_t at = flagsAt + 1;
                std::uint64_t stored = 0;
                for (int shift = 0;; shift += 7) {
                    stored |= std::uint64_t{original[at] & 0x7Fu} << shift;
                    if ((original[at++] & 0x80) == 0)
                        break;
                }
                while (original[at++] & 0x80) { } // the real raw size
                appendLeb(bytes, stored);
                appendLeb(bytes, std::uint64_t{1} << 40);
                return resealed(bytes + ByteString(original.begin() + static_cast<std::ptrdiff_t>(at), original.end()));
            },
            ErrorCode::InvalidSave},
        Damage{"MillionsOfChangesFromAFewBytes", [] { return sealed(body(std::uint64_t{1} << 40, {})); },
            ErrorCode::InvalidSave},
        Damage{"ARunOfBillionsOfOperations",
            [] {
                // One change of 2^33 operations, each column an endless run.
                ByteString opCount;
                appendLeb(opCount, 2);
                appendLeb(opCount, std::uint64_t{1} << 33);
                return sealed(body(1, {{3, opCount}, {1, {2, 1}}, {2, {2, 2}}}));
            },
            ErrorCode::InvalidSave},
        Damage{"ChangeNamingAnActorNotListed",
            [] {
                return sealed(body(1, {{0, {2, 5}}}));
            },
            ErrorCode::InvalidSave},
        // From version 2, dependencies name changes by their place or author: each must exist.
        Damage{"AFirstChangeOnTheRowBeforeIt",
            [] {
                return sealed(body(1, {{1, {2, 1}}, {7, {2, 1}}}), 2);
            },
            ErrorCode::InvalidSave},
        Damage{"AFirstChangeOnItsAuthorsPreviousOne",
            [] {
                return sealed(body(1, {{1, {2, 1}}, {7, {2, 2}}}), 2);
            },
            ErrorCode::InvalidSave},
        Damage{"AChangeOnTheLatestOfAnAuthorWithNone",
            [] {
                return sealed(body(1, {{1, {2, 1}}, {7, {2, 3}}, {8, {2, 0}}}), 2);
            },
            ErrorCode::InvalidSave}),
    [](const ::testing::TestParamInfo<Damage>& row) { return std::string(row.param.name); });

TEST(CrdtSave, EveryTruncationAndEveryBitFlipIsRefused)
{
    const ByteString bytes = smallSave();
    // Cut right after its first chunk, the save is whole but for the ids of its state.
    const std::size_t historyEnd = testutil::firstChunkEnd(bytes);
    ASSERT_LT(historyEnd, bytes.size());
    EXPECT_EQ(snapshot(loaded(prefix(bytes, historyEnd))), snapshot(loaded(bytes)));
    for (std::size_t size = 0; size < bytes.size(); ++size) {
        if (size == historyEnd)
            continue;
        auto result = Document::load(prefix(bytes, size));
        ASSERT_FALSE(result) << "cut to " << size << " bytes";
        EXPECT_EQ(result.error().code, ErrorCode::InvalidSave) << "cut to " << size << " bytes";
    }
    for (std::size_t bit = 0; bit < bytes.size() * 8; ++bit) {
        ByteString flipped = bytes;
        flipped[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
        auto result = Document::load(flipped);
        ASSERT_FALSE(result) << "bit " << bit;
        EXPECT_TRUE(
            result.error().code == ErrorCode::InvalidSave || result.error().code == ErrorCode::UnsupportedVersion)
            << "bit " << bit << ": " << result.error().message;
    }
}

TEST(CrdtSave, DamageBehindAValidChecksumIsCaughtByTheDecoder)
{
    // Someone rewrote the body and recomputed the checksum: each altered byte must still give
    // an error (or, where the change means nothing, the same document), never a crash.
    const ByteString bytes = smallSave();
    const std::string expected = snapshot(loaded(bytes));
    for (std::size_t at = bodyOffset(bytes); at < bytes.size(); ++at) {
        for (std::uint8_t mask : {0x01, 0x80, 0xFF}) {
            ByteString altered = bytes;
            altered[at] ^= mask;
            auto result = Document::load(resealed(altered));
            if (result && snapshot(*result) != expected) {
                // Loaded as something else: its hashes give it away before anything builds on it.
                auto history = result->changesSince({});
                ASSERT_FALSE(history) << "byte " << at << " mask " << int(mask);
                EXPECT_EQ(history.error().code, ErrorCode::InvalidSave);
            }
        }
    }
}

// Saves whose changes were altered and given a new checksum: the hashes are worked out only
// when first needed, and from then on nothing may build on the history.
ByteString replaced(ByteString bytes, std::string_view from, std::string_view to)
{
    const auto at = std::search(bytes.begin(), bytes.end(), from.begin(), from.end());
    EXPECT_NE(at, bytes.end()) << "no " << from << " in the save";
    std::copy(to.begin(), to.end(), at);
    return bytes;
}

struct Tampering {
    const char* name;
    std::function<ByteString()> bytes;
};

struct HistoryUse {
    const char* name;
    std::function<Result<void>(Document&)> use;
};

class TamperedSave : public ::testing::TestWithParam<std::tuple<Tampering, HistoryUse>> { };

TEST_P(TamperedSave, IsRefusedBeforeAnythingBuildsOnIt)
{
    const auto& [tampering, use] = GetParam();
    // Every part of it is well-formed: only the hashes tell.
    auto doc = Document::load(tampering.bytes());
    ASSERT_TRUE(doc) << doc.error().message;
    auto used = use.use(*doc);
    ASSERT_FALSE(used) << "the damage went unnoticed";
    EXPECT_EQ(used.error().code, ErrorCode::InvalidSave) << used.error().message;
    // And it stays refused.
    EXPECT_FALSE(doc->saveSince(doc->heads()));
    EXPECT_FALSE(doc->save());
}

// A save and a chunk appended to it, whose text " later" is altered and resealed.
ByteString tamperedSecondChunk()
{
    Document doc(actorFromHex("b2"));
    const ObjId text = doc.putObject(root, "manuscript", ObjType::Text).value();
    EXPECT_TRUE(doc.splice(text, 0, 0, "first"));
    ByteString bytes = doc.save().value();
    const std::vector<ChangeHash> saved = doc.heads();
    EXPECT_TRUE(doc.splice(text, 5, 0, " later"));
    return bytes + resealed(replaced(doc.saveSince(saved).value(), "later", "lat3r"));
}

INSTANTIATE_TEST_SUITE_P(Uses, TamperedSave,
    ::testing::Combine(
        ::testing::Values(Tampering{"RecordedHead",
                              [] {
                                  ByteString bytes = smallSave();
                                  // Stored as it is: one actor (3 bytes), three counts, then the head.
                                  bytes[bodyOffset(bytes) + 6] ^= 0x01;
                                  return resealed(bytes);
                              }},
            Tampering{"TextOfAChange", [] { return resealed(replaced(smallSave(), "small", "smell")); }},
            Tampering{"KeyOfAChange", [] { return resealed(replaced(smallSave(), "manuscript", "manuskript")); }},
            Tampering{"ChangeOfAnAppendedChunk", tamperedSecondChunk}),
        ::testing::Values(HistoryUse{"MergedIntoAnother",
                              [](Document& doc) {
                                  Document other;
                                  EXPECT_TRUE(other.put(root, "x", std::int64_t{1}));
                                  return other.merge(doc);
                              }},
            HistoryUse{"MergedIntoAnEmptyOne",
                [](Document& doc) {
                    Document empty;
                    return empty.merge(doc);
                }},
            HistoryUse{"MergingAnother",
                [](Document& doc) {
                    Document other;
                    EXPECT_TRUE(other.put(root, "x", std::int64_t{1}));
                    return doc.merge(other);
                }},
            HistoryUse{"SavedIncrementally",
                [](Document& doc) -> Result<void> {
                    EXPECT_TRUE(doc.put(root, "x", std::int64_t{1}));
                    auto bytes = doc.saveSince({});
                    if (!bytes)
                        return std::unexpected(bytes.error());
                    return {};
                }},
            HistoryUse{"SavedWhole",
                [](Document& doc) -> Result<void> {
                    // Written out whole, the damage would get hashes that hold.
                    EXPECT_TRUE(doc.put(root, "x", std::int64_t{1}));
                    auto bytes = doc.save();
                    if (!bytes)
                        return std::unexpected(bytes.error());
                    return {};
                }},
            HistoryUse{"HandedOff",
                [](Document& doc) -> Result<void> {
                    auto changes = doc.changesSince({});
                    if (!changes)
                        return std::unexpected(changes.error());
                    return {};
                }},
            HistoryUse{"TakingChanges",
                [](Document& doc) {
                    Document other;
                    EXPECT_TRUE(other.put(root, "x", std::int64_t{1}));
                    return doc.applyChanges(other.changesSince({}).value());
                }})),
    [](const auto& row) { return std::string(std::get<0>(row.param).name) + "_" + std::get<1>(row.param).name; });

} // namespace
