// Saves kept as files. The format fixtures: every later version must read them to the same
// documents, because stored papers depend on it, and must write the uncompressed ones to
// the same bytes while the format version stays. The load fuzzer's corpus: every input it
// keeps, and every crash it found (once fixed), must load or be refused cleanly; the
// sanitizer build runs them all. CRDT_WRITE_SAVE_FILES=1 rewrites the fixtures and the
// corpus's seeds from the sample documents.

#include "DocumentSnapshot.h"
#include "SampleDocuments.h"
#include "crdt/Document.h"
#include "crdt/internal/DocumentAccess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace lumivarka::crdt;
using lumivarka::crdt::testutil::snapshot;

namespace {

using ByteString = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

const fs::path fixtures = fs::path(LUMIVARKA_TEST_FIXTURES) / "save-format-1";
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
            writeFile(path, doc.save());
        ASSERT_TRUE(fs::exists(path)) << path;
        const ByteString bytes = readFile(path);
        auto loaded = Document::load(bytes);
        ASSERT_TRUE(loaded) << loaded.error().message;
        EXPECT_EQ(snapshot(*loaded), snapshot(doc));
        EXPECT_EQ(loaded->changesSince({}).value(), doc.changesSince({}).value());
        if (bytes.at(9) == 0) { // stored uncompressed: no compressor version can change these bytes
            EXPECT_EQ(doc.save(), bytes);
        }
    }
}

// Real saves for the fuzzer to start from: whole saves, saves with chunks appended, a
// chunk on its own and a concatenation of unrelated saves (by different actors: two
// histories under one actor contradict each other).
void writeSeeds()
{
    const auto samples = testutil::sampleDocuments();
    for (const testutil::SampleDocument& sample : samples)
        writeFile(corpus / ("save-" + std::string(sample.name) + ".bin"), sample.build().save());
    Document doc = samples[2].build();
    const ByteString base = doc.save();
    const auto heads = doc.heads();
    const ObjId text = std::get<ObjectRef>(doc.get(root, "manuscript").value().value()).id;
    testutil::timed(doc, 80, [&] { doc.splice(text, 0, 0, "Preface. ").value(); });
    testutil::timed(doc, 90, [&] { doc.mark(text, 0, 7, "comment", std::string("c-2"), Expand::None).value(); });
    const ByteString chunk = doc.saveSince(heads).value();
    writeFile(corpus / "save-with-chunk.bin", concatenated({base, chunk}));
    writeFile(corpus / "chunk-alone.bin", chunk);
    writeFile(corpus / "save-concatenation.bin", concatenated({samples[1].build().save(), samples[5].build().save()}));

    // Changes loaded a second time: a chunk repeated, and a chunk after a save that holds it.
    Document typed;
    const ObjId typedText = typed.putObject(root, "manuscript", ObjType::Text).value();
    typed.splice(typedText, 0, 0, "Body text.").value();
    const ByteString typedBase = typed.save();
    const auto typedHeads = typed.heads();
    typed.splice(typedText, 0, 0, "Preface. ").value();
    typed.splice(typedText, 9, 0, "More. ").value();
    const ByteString typedChunk = typed.saveSince(typedHeads).value();
    writeFile(corpus / "chunk-repeated.bin", concatenated({typedBase, typedChunk, typedChunk}));
    writeFile(corpus / "save-then-chunk-it-holds.bin", concatenated({typed.save(), typedChunk}));

    // 70,000 one-character changes compress to a few hundred bytes, yet must load: the
    // record budget follows the body as it is read.
    Document keystrokes;
    const ObjId keystrokeText = keystrokes.putObject(root, "manuscript", ObjType::Text).value();
    for (std::size_t i = 0; i < 70'000; ++i)
        keystrokes.splice(keystrokeText, i, 0, "a").value();
    writeFile(corpus / "save-70000-typed-changes.bin", keystrokes.save());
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
        // Whatever loads is sound inside, and saves and loads again as the same document.
        auto sound = lumivarka::crdt::internal::DocumentAccess::checkInvariants(*loaded);
        EXPECT_TRUE(sound) << sound.error().message;
        auto again = Document::load(loaded->save());
        ASSERT_TRUE(again) << again.error().message;
        EXPECT_EQ(snapshot(*again), snapshot(*loaded));
    }
    EXPECT_GT(inputs, 0u);
}

} // namespace
