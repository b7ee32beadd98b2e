// A full save shows its document without replaying its history, and the history it replays
// later must leave exactly the state the save showed: a save whose shown state lies is
// refused as damaged.

#include "DocumentSnapshot.h"
#include "SampleDocuments.h"
#include "crdt/Document.h"
#include "crdt/internal/DocumentAccess.h"

#include <gtest/gtest.h>

#include <functional>
#include <string_view>

using namespace lumivarka::crdt;
using lumivarka::crdt::internal::DocumentAccess;
using lumivarka::crdt::testutil::actorFromHex;
using lumivarka::crdt::testutil::snapshot;
using lumivarka::crdt::testutil::operator+;

namespace {

using ByteString = std::vector<std::uint8_t>;

TEST(CrdtStateSnapshot, ALoadedSaveReadsAsItsDocumentBeforeAndAfterReplaying)
{
    for (const testutil::SampleDocument& sample : testutil::sampleDocuments()) {
        SCOPED_TRACE(sample.name);
        const Document doc = sample.build();
        auto loaded = Document::load(doc.save().value());
        ASSERT_TRUE(loaded) << loaded.error().message;
        // Everything a reader sees, the heads included, comes without the replay.
        EXPECT_EQ(snapshot(*loaded), snapshot(doc));
        EXPECT_EQ(loaded->changeCount(), doc.changeCount());
        EXPECT_FALSE(DocumentAccess::historyReplayed(*loaded));
        EXPECT_EQ(loaded->changesSince({}).value(), doc.changesSince({}).value());
        EXPECT_TRUE(DocumentAccess::historyReplayed(*loaded));
        EXPECT_EQ(snapshot(*loaded), snapshot(doc));
        auto sound = DocumentAccess::checkInvariants(*loaded);
        EXPECT_TRUE(sound) << sound.error().message;
    }
}

TEST(CrdtStateSnapshot, EditsForksAndMergesOfADocumentNotReplayedYetKeepItsHistory)
{
    Document alice(actorFromHex("a1"));
    const ObjId text = alice.putObject(root, "manuscript", ObjType::Text).value();
    ASSERT_TRUE(alice.splice(text, 0, 0, "Shared draft."));
    ASSERT_TRUE(alice.mark(text, 0, 6, "comment", std::string("c-1"), Expand::After));
    const ByteString saved = alice.save().value();

    // An edit replays first and lands on the saved history.
    Document typed = Document::load(saved).value();
    ASSERT_TRUE(typed.splice(text, 13, 0, " More."));
    EXPECT_EQ(typed.text(text).value(), "Shared draft. More.");
    EXPECT_EQ(typed.changeCount(), alice.changeCount() + 1);

    // A fork is as unreplayed as its source, under its own actor; both merge either way.
    const Document loaded = Document::load(saved).value();
    Document fork = loaded.fork(actorFromHex("b1"));
    EXPECT_FALSE(DocumentAccess::historyReplayed(fork));
    EXPECT_EQ(fork.actor(), actorFromHex("b1"));
    ASSERT_TRUE(fork.splice(text, 0, 0, "Our "));
    ASSERT_TRUE(typed.merge(fork));
    ASSERT_TRUE(alice.merge(Document::load(saved).value()));
    ASSERT_TRUE(alice.merge(typed));
    EXPECT_EQ(alice.text(text).value(), "Our Shared draft. More.");
    EXPECT_EQ(snapshot(alice), snapshot(typed));

    // Appending the changes since the loaded heads gives a save that loads to the same.
    Document appended = Document::load(saved).value();
    const auto heads = appended.heads();
    ASSERT_TRUE(appended.put(root, "title", std::string("Draft")));
    const ByteString both = saved + appended.saveSince(heads).value();
    EXPECT_EQ(snapshot(Document::load(both).value()), snapshot(appended));
}

TEST(CrdtStateSnapshot, ASnapshotThatDisagreesWithItsHistoryIsRefusedAsDamaged)
{
    Document doc(actorFromHex("a1"));
    const ObjId text = doc.putObject(root, "manuscript", ObjType::Text).value();
    ASSERT_TRUE(doc.splice(text, 0, 0, "Body text."));
    ASSERT_TRUE(doc.put(root, "status", std::string("draft")));
    const ByteString saved = doc.save().value();

    struct Lie {
        const char* what;
        const char* from;
        const char* to;
    };
    for (const Lie& lie :
        {Lie{"a letter of the text", "Body text.", "Body test."}, Lie{"a map value", "draft", "final"}}) {
        SCOPED_TRACE(lie.what);
        const ByteString damaged = testutil::withLyingSnapshot(saved, lie.from, lie.to).value();
        // Shown at once, it is found out by the first call that needs the history, and
        // nothing builds on it from then on.
        auto loaded = Document::load(damaged);
        ASSERT_TRUE(loaded) << loaded.error().message;
        const std::vector<std::function<ErrorCode(Document&)>> builders = {
            [](Document& d) { return d.changesSince({}).error().code; },
            [](Document& d) { return d.save().error().code; },
            [&](Document& d) { return d.saveSince(doc.heads()).error().code; },
            [&](Document& d) {
                Document other(actorFromHex("b1"));
                return other.merge(d).error().code;
            },
        };
        for (const auto& build : builders)
            EXPECT_EQ(build(*loaded), ErrorCode::InvalidSave);
        // Editing goes on from the history's state, not the lie.
        EXPECT_EQ(snapshot(*loaded), snapshot(doc));
        ASSERT_TRUE(loaded->splice(text, 0, 0, "New. "));
        EXPECT_EQ(loaded->save().error().code, ErrorCode::InvalidSave);

        // Read with more changes after it, the lie is shown with them on top, and found out
        // the same way; once the history is back, the document reads what it holds.
        Document later = Document::load(saved).value();
        ASSERT_TRUE(later.splice(text, 0, 0, "A "));
        const ByteString tail = later.saveSince(doc.heads()).value();
        for (const auto& build : builders) {
            auto appended = Document::load(damaged + tail);
            ASSERT_TRUE(appended) << appended.error().message;
            EXPECT_EQ(build(*appended), ErrorCode::InvalidSave);
            EXPECT_EQ(snapshot(*appended), snapshot(later));
        }
        auto appended = Document::load(damaged + tail).value();
        const auto found = appended.save();
        ASSERT_FALSE(found);
        EXPECT_NE(found.error().message.find("snapshot"), std::string::npos) << found.error().message;
    }
}

} // namespace
