// Replays real editing traces into one text and checks the exact result. Under the
// sanitizer (Debug) build only a prefix is replayed, checked edit by edit against a
// plain scalar-string model; optimised builds replay whole traces against endContent.

#include "EditTrace.h"
#include "crdt/Document.h"
#include "crdt/internal/Utf8.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace lumivarka;
using namespace lumivarka::crdt;

namespace {

#ifdef NDEBUG
constexpr bool fullReplay = true;
#else
constexpr bool fullReplay = false;
#endif
constexpr std::size_t checkedPrefix = 30'000;

std::u32string scalars(const std::string& utf8)
{
    std::u32string out;
    EXPECT_TRUE(internal::decodeUtf8(utf8, out));
    return out;
}

class TraceReplay : public ::testing::TestWithParam<const char*> { };

TEST_P(TraceReplay, ReachesTheTracesText)
{
    const std::string path = bench::editTraceDirectory() + "/" + GetParam() + ".json.gz";
    if (!std::filesystem::exists(path))
        GTEST_SKIP() << "trace not found: " << path;
    auto trace = bench::loadEditTrace(path);
    ASSERT_TRUE(trace) << trace.error();
    Document doc;
    ObjId text = doc.putObject(root, "text", ObjType::Text).value();
    ASSERT_TRUE(doc.splice(text, 0, 0, trace->startContent));

    const std::size_t count = fullReplay ? trace->patches.size() : std::min(checkedPrefix, trace->patches.size());
    std::u32string model = scalars(trace->startContent);
    std::size_t txn = 0;
    auto scope = std::make_optional(doc.beginChange());
    for (std::size_t i = 0; i < count; ++i) {
        const bench::EditPatch& patch = trace->patches[i];
        ASSERT_TRUE(doc.splice(text, patch.position, patch.deleted, patch.inserted)) << "patch " << i;
        if (!fullReplay) {
            model.replace(patch.position, patch.deleted, scalars(patch.inserted));
            if (i % 997 == 0) {
                std::string expected;
                internal::appendUtf8(model, expected);
                ASSERT_EQ(doc.text(text).value(), expected) << "after patch " << i;
            }
        }
        // Alternate between one change per transaction and long changes, so that both
        // paths of change bookkeeping run.
        if (i + 1 == trace->txnEnds[txn]) {
            ++txn;
            if ((txn / 1000) % 2 == 0) {
                scope.reset();
                scope.emplace(doc.beginChange());
            }
        }
    }
    scope.reset();
    if (fullReplay) {
        EXPECT_EQ(doc.text(text).value(), trace->endContent);
    } else {
        std::string expected;
        internal::appendUtf8(model, expected);
        EXPECT_EQ(doc.text(text).value(), expected);
    }
    EXPECT_EQ(doc.length(text).value(), fullReplay ? scalars(trace->endContent).size() : model.size());

    // A copy built from the changes alone reaches the same text, and so does one loaded from
    // a save.
    Document copy;
    ASSERT_TRUE(copy.merge(doc));
    EXPECT_EQ(copy.text(text).value(), doc.text(text).value());
    EXPECT_EQ(copy.heads(), doc.heads());
    auto loaded = Document::load(doc.save().value());
    ASSERT_TRUE(loaded) << loaded.error().message;
    EXPECT_EQ(loaded->text(text).value(), doc.text(text).value());
    EXPECT_EQ(loaded->heads(), doc.heads());
}

INSTANTIATE_TEST_SUITE_P(Traces, TraceReplay, ::testing::Values("automerge-paper", "seph-blog1"),
    [](const ::testing::TestParamInfo<const char*>& trace) {
        return std::string(trace.param) == "automerge-paper" ? "AutomergePaper" : "SephBlog1";
    });

} // namespace
