// Edits on a document loaded from a full save go on top of its contents while the loaded
// changes stay in the save; whatever then needs those changes (hand-off, save, merge, an
// older version) must find the history exactly as if it had been decoded all along.

#include "DocumentSnapshot.h"
#include "SampleDocuments.h"
#include "crdt/Document.h"
#include "crdt/internal/DocumentAccess.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>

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
using lumivarka::crdt::testutil::snapshot;
using lumivarka::crdt::testutil::operator+;
using LoadedBytes = std::vector<std::uint8_t>;

// A few changes of every kind on a loaded document, at fixed times: a key, and on its
// manuscript (when it has one) typing, a deletion and a mark.
void editLoadedDocument(Document& doc)
{
    lumivarka::crdt::testutil::timed(doc, 5000, [&] { doc.put(root, "edited", std::int64_t{1}).value(); });
    const auto manuscript = doc.get(root, "manuscript").value();
    if (!manuscript || !std::holds_alternative<ObjectRef>(*manuscript))
        return;
    const ObjId text = std::get<ObjectRef>(*manuscript).id;
    lumivarka::crdt::testutil::timed(doc, 5001, [&] { doc.splice(text, 1, 0, "Ω new").value(); });
    lumivarka::crdt::testutil::timed(doc, 5002, [&] { doc.erase(text, 0, 1).value(); });
    lumivarka::crdt::testutil::timed(
        doc, 5003, [&] { doc.mark(text, 0, 3, "bold", true, Expand::After).value(); }, "marked");
}

TEST(CrdtLoadedHistoryEdits, HistoryBroughtBackHoldsTheEditsAsIfItHadBeenDecodedAllAlong)
{
    // Under a new actor, and under one of the history's own, whose changes go on from its
    // last seq there.
    for (const char* actor : {"c3", "a1"}) {
        for (const auto& sample : lumivarka::crdt::testutil::sampleDocuments()) {
            SCOPED_TRACE(std::string(sample.name) + " as " + actor);
            const LoadedBytes saved = sample.build().save().value();
            Document decoded = Document::load(saved).value();
            ASSERT_TRUE(decoded.changesSince({})); // decodes the whole history before the edits
            Document edited = Document::load(saved).value();
            for (Document* doc : {&decoded, &edited}) {
                ASSERT_TRUE(doc->setActor(actorFromHex(actor)));
                editLoadedDocument(*doc);
            }
            EXPECT_EQ(snapshot(edited), snapshot(decoded));
            EXPECT_EQ(edited.changeCount(), decoded.changeCount());
            // Left out whenever there is a loaded history to leave out.
            EXPECT_EQ(DocumentAccess::historyReplayed(edited), Document::load(saved)->changeCount() == 0);
            auto sound = DocumentAccess::checkInvariants(edited);
            EXPECT_TRUE(sound) << sound.error().message;

            EXPECT_EQ(edited.changesSince({}).value(), decoded.changesSince({}).value());
            EXPECT_TRUE(DocumentAccess::historyReplayed(edited));
            EXPECT_EQ(edited.save().value(), decoded.save().value());
            sound = DocumentAccess::checkInvariants(edited);
            EXPECT_TRUE(sound) << sound.error().message;
        }
    }
}

// One more change on a document, at a fixed time: a key, and a word typed into its
// manuscript when it has one.
void editAgain(Document& doc, std::int64_t round)
{
    lumivarka::crdt::testutil::timed(doc, 6000 + round, [&] {
        doc.put(root, "round", round).value();
        const auto manuscript = doc.get(root, "manuscript").value();
        if (manuscript && std::holds_alternative<ObjectRef>(*manuscript))
            doc.splice(std::get<ObjectRef>(*manuscript).id, 0, 0, "again ").value();
    });
}

TEST(CrdtLoadedHistoryEdits, SavesPutTheHistoryBackAndWriteWhatTheWholeHistoryWrites)
{
    auto samples = lumivarka::crdt::testutil::sampleDocuments();
    // A history of two authors left with two heads: a change on both starts after the
    // greater of their counters.
    samples.push_back({"TwoHeads", [] {
                           Document alice(actorFromHex("a1"));
                           ObjId text;
                           lumivarka::crdt::testutil::timed(alice, 100, [&] {
                               text = alice.putObject(root, "manuscript", ObjType::Text).value();
                               alice.splice(text, 0, 0, "base").value();
                           });
                           Document bob = alice.fork(actorFromHex("b2"));
                           lumivarka::crdt::testutil::timed(
                               bob, 110, [&] { bob.splice(text, 4, 0, " of bob, who types more").value(); });
                           lumivarka::crdt::testutil::timed(alice, 120, [&] { alice.put(root, "k", true).value(); });
                           alice.merge(bob).value();
                           return alice;
                       }});
    for (const char* actor : {"c3", "a1"}) {
        for (const auto& sample : samples) {
            SCOPED_TRACE(std::string(sample.name) + " as " + actor);
            const LoadedBytes saved = sample.build().save().value();
            const bool hasHistory = Document::load(saved)->changeCount() > 0;
            // The reference has its history brought back and keeps it, so that each save writes
            // from the whole log; of the others, one is saved whole, one in chunks.
            Document whole = Document::load(saved).value();
            Document full = Document::load(saved).value();
            Document chunked = Document::load(saved).value();
            for (Document* doc : {&whole, &full, &chunked}) {
                ASSERT_TRUE(doc->setActor(actorFromHex(actor)));
                editLoadedDocument(*doc);
            }
            ASSERT_TRUE(whole.changesSince({}));
            ASSERT_TRUE(DocumentAccess::historyReplayed(whole));
            auto expectSound = [&](const Document& doc) {
                EXPECT_EQ(DocumentAccess::historyReplayed(doc), !hasHistory);
                auto sound = DocumentAccess::checkInvariants(doc);
                EXPECT_TRUE(sound) << sound.error().message;
                EXPECT_EQ(doc.heads(), whole.heads());
                EXPECT_EQ(doc.changeCount(), whole.changeCount());
            };

            // The first chunk brings the loaded history back to check its hashes; the later ones
            // are of changes made on what the chunks before hold.
            auto chunkedHeads = Document::load(saved)->heads();
            LoadedBytes appended = saved;
            for (std::int64_t round = 0; round < 3; ++round) {
                SCOPED_TRACE("round " + std::to_string(round));
                EXPECT_EQ(full.save().value(), whole.save().value());
                expectSound(full);
                const auto before = whole.heads();
                const LoadedBytes chunk = chunked.saveSince(chunkedHeads).value();
                EXPECT_EQ(chunk, whole.saveSince(chunkedHeads).value());
                EXPECT_FALSE(chunk.empty());
                chunkedHeads = before;
                appended = appended + chunk;
                expectSound(chunked);
                for (Document* doc : {&whole, &full, &chunked})
                    editAgain(*doc, round);
                // The changes since the last save are the document's own: written as they are.
                EXPECT_EQ(full.saveSince(before).value(), whole.saveSince(before).value());
                expectSound(full);
            }
            EXPECT_EQ(
                snapshot(Document::load(appended + chunked.saveSince(chunkedHeads).value()).value()), snapshot(whole));
            // Since an earlier change than those the saves hold: the history comes back for it.
            const auto first = whole.changesSince({}).value();
            if (!first.empty()) {
                const std::vector<lumivarka::crdt::ChangeHash> early{first.front().hash};
                EXPECT_EQ(chunked.saveSince(early).value(), whole.saveSince(early).value());
            }
            EXPECT_EQ(chunked.save().value(), whole.save().value());
            EXPECT_EQ(full.changesSince({}).value(), whole.changesSince({}).value());
        }
    }
}

TEST(CrdtLoadedHistoryEdits, EachCallThatBuildsOnTheHistoryBringsItBack)
{
    Document author(actorFromHex("a1"));
    const ObjId text = author.putObject(root, "manuscript", ObjType::Text).value();
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(author.splice(text, author.length(text).value(), 0, "word "));
    const LoadedBytes saved = author.save().value();
    const auto savedHeads = author.heads();

    struct Builder {
        const char* name;
        std::function<void(Document&)> use; // checks what the call gives
    };
    const Builder builders[] = {
        {"saveSince",
            [&](Document& doc) {
                EXPECT_EQ(snapshot(Document::load(saved + doc.saveSince(savedHeads).value()).value()), snapshot(doc));
            }},
        {"textAt", [&](Document& doc) { EXPECT_EQ(doc.textAt(text, savedHeads).value(), author.text(text).value()); }},
        {"change", [&](Document& doc) { EXPECT_TRUE(doc.change(savedHeads.front())); }},
        {"applyChanges",
            [&](Document& doc) {
                Document other = author.fork(actorFromHex("b2"));
                ASSERT_TRUE(other.splice(text, 0, 0, "B "));
                ASSERT_TRUE(doc.applyChanges(other.changesSince(savedHeads).value()));
                EXPECT_NE(doc.text(text).value().find("B "), std::string::npos);
            }},
        {"merge into it",
            [&](Document& doc) {
                Document other = author.fork(actorFromHex("b2"));
                ASSERT_TRUE(other.splice(text, 0, 0, "B "));
                ASSERT_TRUE(doc.merge(other));
                EXPECT_NE(doc.text(text).value().find("B "), std::string::npos);
            }},
        {"merged from it",
            [&](Document& doc) {
                Document other = author.fork(actorFromHex("b2"));
                ASSERT_TRUE(other.merge(doc));
                EXPECT_EQ(snapshot(other), snapshot(doc));
            }},
        {"a fork of it saved",
            [&](Document& doc) {
                Document fork = doc.fork(actorFromHex("d4"));
                EXPECT_FALSE(DocumentAccess::historyReplayed(fork));
                EXPECT_EQ(snapshot(Document::load(fork.save().value()).value()), snapshot(doc));
                EXPECT_FALSE(DocumentAccess::historyReplayed(doc));
            }},
    };
    for (const Builder& builder : builders) {
        SCOPED_TRACE(builder.name);
        Document doc = Document::load(saved).value();
        ASSERT_TRUE(doc.splice(text, 0, 0, "Local. "));
        ASSERT_FALSE(DocumentAccess::historyReplayed(doc));
        builder.use(doc);
        EXPECT_TRUE(doc.text(text).value().find("Local. ") != std::string::npos);
        EXPECT_EQ(doc.changeCount(), Document::load(doc.save().value()).value().changeCount());
        auto sound = DocumentAccess::checkInvariants(doc);
        EXPECT_TRUE(sound) << sound.error().message;
    }
}

TEST(CrdtLoadedHistoryEdits, AnOpenChangeGoesOnWhileTheHistoryComesBack)
{
    Document author(actorFromHex("a1"));
    const ObjId text = author.putObject(root, "manuscript", ObjType::Text).value();
    ASSERT_TRUE(author.splice(text, 0, 0, "Saved text."));
    ASSERT_TRUE(author.splice(text, 0, 0, "Our "));
    const LoadedBytes saved = author.save().value();

    Document doc = Document::load(saved).value();
    Document plain = Document::load(saved).value();
    for (Document* each : {&doc, &plain})
        ASSERT_TRUE(each->setActor(actorFromHex("c3")));
    {
        auto scope = doc.beginChange({.message = "one change", .time = 77});
        ASSERT_TRUE(doc.splice(text, 0, 0, "A"));
        // The save inside the scope brings the history back and holds committed changes only
        // (the state it shows included).
        const Document reloaded = Document::load(doc.save().value()).value();
        EXPECT_EQ(snapshot(reloaded), snapshot(author));
        EXPECT_EQ(doc.changeCount(), author.changeCount());
        ASSERT_TRUE(doc.splice(text, 1, 0, "B"));
        ASSERT_TRUE(scope.commit());
    }
    {
        auto scope = plain.beginChange({.message = "one change", .time = 77});
        ASSERT_TRUE(plain.splice(text, 0, 0, "AB"));
    }
    EXPECT_EQ(doc.text(text).value(), "ABOur Saved text.");
    EXPECT_EQ(doc.changeCount(), author.changeCount() + 1);
    EXPECT_EQ(doc.heads(), plain.heads());
    auto sound = DocumentAccess::checkInvariants(doc);
    EXPECT_TRUE(sound) << sound.error().message;
}

TEST(CrdtLoadedHistoryEdits, EditsOnASaveWhoseHashesDoNotHoldStayButNothingBuildsOnThem)
{
    Document author(actorFromHex("a1"));
    const ObjId text = author.putObject(root, "manuscript", ObjType::Text).value();
    ASSERT_TRUE(author.splice(text, 0, 0, "Body text."));
    ASSERT_TRUE(author.put(root, "status", std::string("draft")));
    // Both copies of the word altered, the snapshot's and the history's, and resealed: the
    // snapshot agrees with the history, whose changes no longer hash to the recorded heads.
    const LoadedBytes once
        = lumivarka::crdt::testutil::withLyingSnapshot(author.save().value(), "text.", "test.").value();
    const LoadedBytes altered = lumivarka::crdt::testutil::withLyingSnapshot(once, "text.", "test.").value();

    Document doc = Document::load(altered).value();
    ASSERT_TRUE(doc.splice(text, 0, 0, "New. "));
    EXPECT_EQ(doc.save().error().code, ErrorCode::InvalidSave);
    EXPECT_EQ(doc.changesSince({}).error().code, ErrorCode::InvalidSave);
    Document other(actorFromHex("b2"));
    EXPECT_EQ(other.merge(doc).error().code, ErrorCode::InvalidSave);
    // The writer's edit is still what the document reads.
    EXPECT_EQ(doc.text(text).value(), "New. Body test.");
    ASSERT_TRUE(doc.splice(text, 0, 0, "More. "));
    EXPECT_EQ(doc.saveSince(author.heads()).error().code, ErrorCode::InvalidSave);
    EXPECT_EQ(doc.text(text).value(), "More. New. Body test.");
}

} // namespace

// The replay a program runs on another thread after a load must leave the document as the
// first edit's own replay would, whichever comes first, and the actor set meanwhile holds.
TEST(CrdtLoadedHistoryEdits, AHistoryReplayedAwayIsTheOneTheFirstEditWouldHaveReplayed)
{
    int putOff = 0;
    for (const auto& sample : lumivarka::crdt::testutil::sampleDocuments()) {
        SCOPED_TRACE(sample.name);
        const LoadedBytes saved = sample.build().save().value();
        if (!Document::load(saved).value().historyReplay())
            continue; // nothing put off
        ++putOff;
        Document own = Document::load(saved).value();
        Document away = Document::load(saved).value();
        auto replay = away.historyReplay();
        ASSERT_TRUE(replay.has_value());
        std::thread thread([&] { replay->run(); });
        // Read and given an actor while the replay runs.
        EXPECT_EQ(snapshot(away), snapshot(own));
        for (Document* doc : {&own, &away})
            ASSERT_TRUE(doc->setActor(actorFromHex("c3")));
        thread.join();
        EXPECT_TRUE(away.adoptHistoryReplay(std::move(*replay)));
        EXPECT_FALSE(away.historyReplay().has_value()) << "nothing left to replay";

        for (Document* doc : {&own, &away})
            editLoadedDocument(*doc);
        EXPECT_EQ(snapshot(away), snapshot(own));
        EXPECT_EQ(away.save().value(), own.save().value());
        const auto sound = DocumentAccess::checkInvariants(away);
        EXPECT_TRUE(sound) << sound.error().message;

        // An edit that came first replayed for itself: a late replay is not taken. An edit
        // that built its state from the save's ids left the history unchecked: a late check
        // is.
        Document first = Document::load(saved).value();
        auto late = first.historyReplay();
        ASSERT_TRUE(late.has_value());
        late->run();
        ASSERT_TRUE(first.setActor(actorFromHex("c3")));
        editLoadedDocument(first);
        EXPECT_EQ(first.adoptHistoryReplay(std::move(*late)), DocumentAccess::editedOnItemIds(first));
        EXPECT_EQ(first.save().value(), own.save().value());
    }
    EXPECT_GT(putOff, 0);
}

// The check of a loaded history's hashes, run away from the document before a save needs
// it, lets the first save after an edit write the edits without replaying that history
// (bytes as the replay would write); damage it finds is not taken, and that save refuses
// the history as it would unchecked.
TEST(CrdtLoadedHistoryEdits, AHistoryCheckedAwayIsSavedAsOneCheckedBySaving)
{
    int checked = 0;
    for (const auto& sample : lumivarka::crdt::testutil::sampleDocuments()) {
        SCOPED_TRACE(sample.name);
        const LoadedBytes saved = sample.build().save().value();
        const auto loadedHeads = Document::load(saved).value().heads();
        Document away = Document::load(saved).value();
        auto check = away.historyReplay();
        if (!check)
            continue; // nothing loaded to check
        ++checked;
        std::thread thread([&] { check->run(); });
        ASSERT_TRUE(away.setActor(actorFromHex("c3")));
        thread.join();
        EXPECT_TRUE(away.adoptHistoryReplay(std::move(*check)));
        EXPECT_FALSE(away.historyReplay().has_value()) << "nothing left to check";
        Document own = Document::load(saved).value();
        ASSERT_TRUE(own.setActor(actorFromHex("c3")));
        for (Document* doc : {&own, &away})
            editLoadedDocument(*doc);
        const bool onIds = DocumentAccess::editedOnItemIds(away);
        EXPECT_EQ(away.saveSince(loadedHeads).value(), own.saveSince(loadedHeads).value());
        EXPECT_EQ(DocumentAccess::editedOnItemIds(away), onIds) << "the history stays in the save";
        for (Document* doc : {&own, &away})
            editAgain(*doc, 0);
        EXPECT_EQ(away.saveSince(loadedHeads).value(), own.saveSince(loadedHeads).value());
        EXPECT_EQ(away.save().value(), own.save().value());
        const auto sound = DocumentAccess::checkInvariants(away);
        EXPECT_TRUE(sound) << sound.error().message;
    }
    EXPECT_GT(checked, 0);

    // A history whose changes do not hash to the heads recorded (snapshot altered alike).
    Document author(actorFromHex("a1"));
    const ObjId text = author.putObject(root, "manuscript", ObjType::Text).value();
    ASSERT_TRUE(author.splice(text, 0, 0, "Body text."));
    const LoadedBytes once
        = lumivarka::crdt::testutil::withLyingSnapshot(author.save().value(), "text.", "test.").value();
    const LoadedBytes altered = lumivarka::crdt::testutil::withLyingSnapshot(once, "text.", "test.").value();
    Document damaged = Document::load(altered).value();
    auto check = damaged.historyReplay();
    ASSERT_TRUE(check.has_value());
    check->run();
    EXPECT_FALSE(damaged.adoptHistoryReplay(std::move(*check)));
    ASSERT_TRUE(damaged.splice(text, 0, 0, "New. "));
    EXPECT_EQ(damaged.saveSince(author.heads()).error().code, ErrorCode::InvalidSave);
    EXPECT_EQ(damaged.save().error().code, ErrorCode::InvalidSave);
    EXPECT_EQ(damaged.text(text).value(), "New. Body test.");
}

// A history kept in bytes its caller lends (at the load, or for the save a save left it
// in) stays in them, alive for as long as the document needs them, and builds what one
// kept in a copy of them builds. Bytes that are not that save are not taken.
TEST(CrdtLoadedHistoryEdits, AHistoryKeptInLentBytesBuildsWhatACopyBuilds)
{
    int putOff = 0;
    for (const auto& sample : lumivarka::crdt::testutil::sampleDocuments()) {
        SCOPED_TRACE(sample.name);
        const LoadedBytes saved = sample.build().save().value();
        const Document loaded = Document::load(saved).value();
        if (DocumentAccess::historyReplayed(loaded) || loaded.changeCount() == 0)
            continue; // no history kept in the save
        ++putOff;
        Document own = Document::load(saved).value();
        auto lent = std::make_shared<const LoadedBytes>(saved);
        const std::weak_ptr<const LoadedBytes> lentWatch = lent;
        Document onLent = Document::load(*lent, lent).value();
        lent.reset();
        EXPECT_FALSE(lentWatch.expired()) << "the document keeps the bytes it was lent";
        // Not taken while the loaded history waits for its replay.
        auto early = std::make_shared<const LoadedBytes>(saved);
        EXPECT_FALSE(onLent.shareKeptSave(*early, early));

        for (Document* doc : {&own, &onLent}) {
            ASSERT_TRUE(doc->setActor(actorFromHex("c3")));
            editLoadedDocument(*doc);
        }
        EXPECT_EQ(snapshot(onLent), snapshot(own));
        const auto loadedHeads = Document::load(saved).value().heads();
        EXPECT_EQ(onLent.saveSince(loadedHeads).value(), own.saveSince(loadedHeads).value());
        const LoadedBytes resaved = own.save().value();
        EXPECT_EQ(onLent.save().value(), resaved);

        // The save left the history in bytes of the document's own: lent ones in their place.
        LoadedBytes other = resaved;
        other.back() ^= 1;
        auto otherBytes = std::make_shared<const LoadedBytes>(std::move(other));
        EXPECT_FALSE(onLent.shareKeptSave(*otherBytes, otherBytes));
        auto cutShort = std::make_shared<const LoadedBytes>(resaved.begin(), resaved.end() - 1);
        EXPECT_FALSE(onLent.shareKeptSave(*cutShort, cutShort));
        // The save with more appended to it, as a caller keeps the base of its appends.
        auto appended = std::make_shared<LoadedBytes>(resaved);
        appended->insert(appended->end(), {1, 2, 3});
        EXPECT_TRUE(onLent.shareKeptSave(*appended, appended));
        auto again = std::make_shared<const LoadedBytes>(resaved);
        const std::weak_ptr<const LoadedBytes> againWatch = again;
        EXPECT_TRUE(onLent.shareKeptSave(*again, again));
        again.reset();
        EXPECT_FALSE(againWatch.expired());
        for (Document* doc : {&own, &onLent})
            editAgain(*doc, 0);
        EXPECT_EQ(onLent.changesSince({}).value(), own.changesSince({}).value());
        EXPECT_EQ(onLent.save().value(), own.save().value());
        const auto sound = DocumentAccess::checkInvariants(onLent);
        EXPECT_TRUE(sound) << sound.error().message;
    }
    EXPECT_GT(putOff, 0);
}
