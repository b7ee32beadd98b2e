// Saves kept as files. The format fixtures: every later version must read them to the same
// documents, because stored papers depend on it, and must write the uncompressed ones to
// the same bytes while the format version stays. The load fuzzer's corpus: every input it
// keeps, and every crash it found (once fixed), must load or be refused cleanly; the
// sanitizer build runs them all. CRDT_WRITE_SAVE_FILES=1 rewrites the fixtures and the
// corpus's seeds from the sample documents.

#include "DocumentSnapshot.h"
#include "SampleDocuments.h"
#include "crdt/Document.h"
#include "crdt/internal/CanonicalEncoder.h"
#include "crdt/internal/DocumentAccess.h"
#include "crdt/internal/SaveFormat.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

using namespace lumivarka::crdt;
using lumivarka::crdt::testutil::appendLeb;
using lumivarka::crdt::testutil::snapshot;

namespace {

using ByteString = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

// One folder of fixtures per format version, written by the version that wrote it; the
// last also per writer of that version that wrote other bytes (full saves followed by the
// chunk of their ids, which earlier readers take for an empty chunk).
const fs::path fixturesRoot = LUMIVARKA_TEST_FIXTURES;
const fs::path fixtures = fixturesRoot / "save-format-3-item-ids";
const fs::path olderFixtures[]
    = {fixturesRoot / "save-format-1", fixturesRoot / "save-format-2", fixturesRoot / "save-format-3"};
// The name the seeds of this writer keep in the fuzz corpus.
const std::string seedGeneration = "v" + std::to_string(lumivarka::crdt::internal::save::formatVersion) + "-ids";
const fs::path corpus = LUMIVARKA_CRDT_FUZZ_CORPUS;

bool writing()
{
    return std::getenv("CRDT_WRITE_SAVE_FILES") != nullptr;
}

ByteString readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const fs::path& path, const ByteString& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

ByteString concatenated(std::initializer_list<ByteString> parts)
{
    ByteString out;
    for (const ByteString& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

TEST(CrdtSaveFiles, TheFormatReadsTheSameForever)
{
    for (const testutil::SampleDocument& sample : testutil::sampleDocuments()) {
        SCOPED_TRACE(sample.name);
        const Document doc = sample.build();
        const fs::path path = fixtures / (std::string(sample.name) + ".bin");
        if (writing())
            writeFile(path, doc.save().value());
        ASSERT_TRUE(fs::exists(path)) << path;
        const ByteString bytes = readFile(path);
        auto loaded = Document::load(bytes);
        ASSERT_TRUE(loaded) << loaded.error().message;
        EXPECT_EQ(snapshot(*loaded), snapshot(doc));
        EXPECT_EQ(loaded->changesSince({}).value(), doc.changesSince({}).value());
        if (bytes.at(9) == 0) { // stored uncompressed: no compressor version can change these bytes
            EXPECT_EQ(doc.save().value(), bytes);
        }
    }
}

// Saves of earlier format versions load to the same documents, changes and hashes, and
// save again in the current version as the same document.
TEST(CrdtSaveFiles, EarlierFormatVersionsStillLoad)
{
    for (const fs::path& folder : olderFixtures) {
        for (const testutil::SampleDocument& sample : testutil::sampleDocuments()) {
            SCOPED_TRACE(folder.filename().string() + "/" + sample.name);
            const Document doc = sample.build();
            const ByteString bytes = readFile(folder / (std::string(sample.name) + ".bin"));
            ASSERT_FALSE(bytes.empty());
            auto loaded = Document::load(bytes);
            ASSERT_TRUE(loaded) << loaded.error().message;
            EXPECT_EQ(snapshot(*loaded), snapshot(doc));
            EXPECT_EQ(loaded->changesSince({}).value(), doc.changesSince({}).value());
            EXPECT_EQ(loaded->save().value(), doc.save().value());
        }
    }
}

// Seeds of each format version keep their own names (the first version's have none), so
// that writing them anew never drops the seeds of an earlier version.
fs::path seedPath(const std::string& kind, const std::string& name)
{
    return corpus / (kind + "-" + seedGeneration + "-" + name + ".bin");
}

// Real saves for the fuzzer to start from: whole saves, saves with chunks appended, a
// chunk on its own, a concatenation of unrelated saves (by different actors: two
// histories under one actor contradict each other) and a save whose snapshot lies.
void writeSeeds()
{
    const auto samples = testutil::sampleDocuments();
    for (const testutil::SampleDocument& sample : samples)
        writeFile(seedPath("save", std::string(sample.name)), sample.build().save().value());
    Document doc = samples[2].build();
    const ByteString base = doc.save().value();
    const auto heads = doc.heads();
    const ObjId text = std::get<ObjectRef>(doc.get(root, "manuscript").value().value()).id;
    testutil::timed(doc, 80, [&] { doc.splice(text, 0, 0, "Preface. ").value(); });
    testutil::timed(doc, 90, [&] { doc.mark(text, 0, 7, "comment", std::string("c-2"), Expand::None).value(); });
    const ByteString chunk = doc.saveSince(heads).value();
    writeFile(seedPath("save", "with-chunk"), concatenated({base, chunk}));
    writeFile(seedPath("chunk", "alone"), chunk);
    writeFile(seedPath("save", "concatenation"),
        concatenated({samples[1].build().save().value(), samples[5].build().save().value()}));

    // Changes loaded a second time: a chunk repeated, and a chunk after a save that holds it.
    Document typed;
    const ObjId typedText = typed.putObject(root, "manuscript", ObjType::Text).value();
    typed.splice(typedText, 0, 0, "Body text.").value();
    const ByteString typedBase = typed.save().value();
    const auto typedHeads = typed.heads();
    typed.splice(typedText, 0, 0, "Preface. ").value();
    typed.splice(typedText, 9, 0, "More. ").value();
    const ByteString typedChunk = typed.saveSince(typedHeads).value();
    writeFile(seedPath("chunk", "repeated"), concatenated({typedBase, typedChunk, typedChunk}));
    writeFile(seedPath("save", "then-chunk-it-holds"), concatenated({typed.save().value(), typedChunk}));

    // 70,000 one-character changes compress to a few hundred bytes, yet must load: the
    // record budget follows the body as it is read.
    Document keystrokes;
    const ObjId keystrokeText = keystrokes.putObject(root, "manuscript", ObjType::Text).value();
    for (std::size_t i = 0; i < 70'000; ++i)
        keystrokes.splice(keystrokeText, i, 0, "a").value();
    writeFile(seedPath("save", "70000-typed-changes"), keystrokes.save().value());

    // Intact bytes whose state snapshot shows another text than their history leaves.
    Document shown(testutil::actorFromHex("a1"));
    const ObjId shownText = shown.putObject(root, "manuscript", ObjType::Text).value();
    shown.splice(shownText, 0, 0, "Body text.").value();
    writeFile(
        seedPath("lying", "snapshot-text"), testutil::withLyingSnapshot(shown.save().value(), "text", "test").value());
}

// A chunk around `body` with a correct checksum, so that only what the body declares can
// refuse it. `rawSize` set: the body is marked compressed and claims that size.
ByteString craftedChunk(const ByteString& body, std::optional<std::uint64_t> rawSize = {})
{
    ByteString checked{static_cast<std::uint8_t>(rawSize ? 1 : 0)};
    appendLeb(checked, body.size());
    if (rawSize)
        appendLeb(checked, *rawSize);
    checked.insert(checked.end(), body.begin(), body.end());
    const auto hash = lumivarka::crdt::internal::sha256(
        std::string_view(reinterpret_cast<const char*>(checked.data()), checked.size()));
    ByteString chunk{0x85, 0x6C, 0x76, 0x63, 1};
    chunk.insert(chunk.end(), hash.bytes.begin(), hash.bytes.begin() + 4);
    chunk.insert(chunk.end(), checked.begin(), checked.end());
    return chunk;
}

// A body of one actor and `changeCount` changes whose columns are all empty except the
// op count column, which holds `opCount` once when given.
ByteString craftedBody(std::uint64_t changeCount, std::optional<std::uint64_t> opCount = {})
{
    ByteString body{1, 4, 'a', 'b', 'c', 'd'};
    appendLeb(body, changeCount);
    body.push_back(0); // external dependencies
    body.push_back(0); // heads
    for (std::size_t column = 0; column < 27; ++column) {
        ByteString bytes;
        if (column == 3 && opCount) { // op count: one run of one value
            bytes.push_back(2);
            appendLeb(bytes, *opCount);
        }
        appendLeb(body, bytes.size());
        body.insert(body.end(), bytes.begin(), bytes.end());
    }
    return body;
}

// Inputs of a few dozen bytes that declare far more than their size allows: a reader that
// believed them would allocate gigabytes or loop for hours before noticing anything.
struct OverBudgetSeed {
    const char* name;
    ByteString bytes;
    const char* refusal;
};

std::vector<OverBudgetSeed> overBudgetSeeds()
{
    return {
        {"over-budget-change-count.bin", craftedChunk(craftedBody(std::uint64_t{1} << 31)),
            "more records than its size allows"},
        {"over-budget-op-count.bin", craftedChunk(craftedBody(1, std::uint64_t{1} << 40)),
            "more records than its size allows"},
        {"over-budget-inflated-size.bin", craftedChunk(craftedBody(0), std::uint64_t{1} << 31), "implausible size"},
    };
}

TEST(CrdtSaveFiles, DeclaredSizesPastTheBudgetAreRefusedAtOnce)
{
    for (const OverBudgetSeed& seed : overBudgetSeeds()) {
        SCOPED_TRACE(seed.name);
        const fs::path path = corpus / seed.name;
        if (writing())
            writeFile(path, seed.bytes);
        ASSERT_TRUE(fs::exists(path)) << path;
        const ByteString bytes = readFile(path);
        const auto started = std::chrono::steady_clock::now();
        auto loaded = Document::load(bytes);
        const auto took = std::chrono::steady_clock::now() - started;
        ASSERT_FALSE(loaded);
        EXPECT_EQ(loaded.error().code, ErrorCode::InvalidSave);
        EXPECT_NE(loaded.error().message.find(seed.refusal), std::string::npos) << loaded.error().message;
        EXPECT_LT(took, std::chrono::seconds(1));
    }
}

TEST(CrdtSaveFiles, EveryFuzzCorpusInputLoadsOrIsRefused)
{
    if (writing())
        writeSeeds();
    ASSERT_TRUE(fs::is_directory(corpus)) << corpus;
    std::size_t inputs = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(corpus)) {
        if (!entry.is_regular_file())
            continue;
        ++inputs;
        const std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        auto loaded = Document::load(readFile(entry.path()));
        if (name.starts_with("save-")) {
            ASSERT_TRUE(loaded) << loaded.error().message;
        } else if (!loaded) {
            EXPECT_FALSE(loaded.error().message.empty());
            continue;
        }
        // Whatever loads is sound inside, and saves and loads again as the same document,
        // unless its history turns out damaged once replayed.
        auto sound = lumivarka::crdt::internal::DocumentAccess::checkInvariants(*loaded);
        EXPECT_TRUE(sound) << sound.error().message;
        if (name.starts_with("lying-")) {
            EXPECT_EQ(loaded->save().error().code, ErrorCode::InvalidSave);
            continue;
        }
        auto again = Document::load(loaded->save().value());
        ASSERT_TRUE(again) << again.error().message;
        EXPECT_EQ(snapshot(*again), snapshot(*loaded));
    }
    EXPECT_GT(inputs, 0u);
}

} // namespace
