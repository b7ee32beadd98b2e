/*
 * Checks how a paper's text and comments survive editing, saving, reopening and merging in a store
 * built on a CRDT document. Most tests follow one path: a store gets text, gives out a blob
 * through an incremental or full save, and a second store is loaded from that blob to compare
 * text, heads, comments or change counts. Incremental saves depend on order, because each one
 * extends the blob last saved or loaded until its tail outgrows a limit. Merges are checked for
 * two results: edits joined over shared history, or the remote text handed back while the local
 * copy stays as it was. Further tests feed in damaged, foreign or wrongly shaped blobs and check
 * that the local state holds.
 */
#include "document/PaperCRDTStore.h"
#include "platform/Unicode.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <thread>

using namespace Qt::StringLiterals;

namespace lumivarka {

// Reaches the rebuild, which only a CRDT refusing an edit would start.
class PaperCRDTStoreTestAccess {
public:
    static void rebuild(PaperCRDTStore& store, const QString& text) { store.rebuild(text); }
};

} // namespace lumivarka

using namespace lumivarka;

namespace {

// The span only borrows the array's memory, so the array has to outlive every use of it. A
// temporary passed in a call, such as two blobs joined on the spot, lives until that full
// expression ends, which covers a load made in it.
std::span<const std::uint8_t> bytesOf(const QByteArray& data)
{
    return {reinterpret_cast<const std::uint8_t*>(data.constData()), static_cast<std::size_t>(data.size())};
}

// Copies the bytes, so the result stays valid after the vector is gone. The explicit size keeps
// zero bytes inside a binary save from ending the array early.
QByteArray toByteArray(const std::vector<std::uint8_t>& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

// The text goes in as an edit on top of the empty manuscript a new store starts with. Nothing is
// saved here, so the caller's first saveIncremental has no earlier blob to extend.
PaperCRDTStore storeWith(const QString& text)
{
    PaperCRDTStore store;
    store.updateText(text);
    return store;
}

PaperCRDTStore storeLoadedFrom(const QByteArray& blob)
{
    auto store = PaperCRDTStore::fromBlob(blob);
    // The streamed message is evaluated only when the expectation fails, so the error is read only
    // when there is one.
    EXPECT_TRUE(store.has_value()) << qPrintable(describe(store.error()));
    return std::move(*store);
}

bool isMissingManuscript(const PaperCRDTFailure& failure)
{
    // The failure is a variant that can also hold a crdt::Error. get_if gives null for that, so a
    // blob the CRDT itself could not read counts as false here.
    const auto* error = std::get_if<PaperCRDTError>(&failure);
    return error && *error == PaperCRDTError::missingManuscriptObject;
}

// Runs the replay the paper starts away from the main thread once it has opened, and hands
// it to the store's document; whether the document took it.
bool replayAhead(PaperCRDTStore& store)
{
    // An empty optional means there is nothing to check ahead, for example because an earlier
    // replay was already adopted. That counts as not taken.
    std::optional<crdt::Document::HistoryReplay> replay = store.doc().historyReplay();
    if (!replay)
        return false;
    // The thread works on the local replay by reference, so it must be joined before the replay is
    // moved into the document. The join also means the document is not touched while the check
    // runs.
    std::thread away([&] { replay->run(); });
    away.join();
    return store.doc().adoptHistoryReplay(std::move(*replay));
}

// Other tests rely on positions in this text: 2 to 7 is "Title" and 9 to 14 is "First", with the
// end not included. "Second" must occur once, because saveOverTime inserts in front of it.
const QString storedPaperText = u"# Title\n\nFirst paragraph of the paper.\n\nSecond paragraph of the paper.\n"_s;

// What a paper saved over time leaves of `writer`'s saves: its full save first, then the save
// that three edits of `text` (the writer's text) each appended to it; `text` is left edited.
struct SavedOverTime {
    QByteArray full;
    // The whole blob after the last edit, not just the tails: it begins with the bytes of `full`.
    QByteArray appended;
};

// The writer must not have been saved yet, or `full` would not be its first save. `text` must
// equal the writer's text and contain "Second", since indexOf would otherwise give -1 as the
// insert position.
SavedOverTime saveOverTime(PaperCRDTStore& writer, QString& text)
{
    SavedOverTime saved{writer.saveIncremental(), {}};
    for (int save = 0; save < 3; ++save) {
        // Each insert lands directly before "Second", so the sentences end up in order: after
        // three rounds the paragraph reads "Added 0. Added 1. Added 2. Second paragraph of the
        // paper."
        text.insert(text.indexOf(u"Second"_s), u"Added %1. "_s.arg(save));
        writer.updateText(text);
        (void)writer.saveIncremental();
    }
    // The loop has already saved the third edit, so this call adds nothing and returns the blob as
    // it stands.
    saved.appended = writer.saveIncremental();
    return saved;
}

} // namespace

TEST(PaperCRDTStoreTest, NewStoreHoldsAnEmptyManuscriptAndRecordsUnderItsOwnActor)
{
    PaperCRDTStore first;
    PaperCRDTStore second;
    EXPECT_EQ(first.text(), u""_s);
    EXPECT_EQ(first.localActorID(), QString::fromStdString(first.doc().actor().toHex()));
    // The ID is 16 bytes written as hex, two digits a byte.
    EXPECT_EQ(first.localActorID().size(), 32);
    EXPECT_EQ(first.localActorID(), first.localActorID().toUpper());
    EXPECT_NE(first.localActorID(), second.localActorID());
    EXPECT_EQ(first.headsBytes(), second.headsBytes()) << "every store starts from the same base change";
    // Stores made apart must name the same text object. Otherwise merging two of them would set
    // two rival manuscripts side by side instead of joining edits in one text.
    EXPECT_EQ(first.textObject(), second.textObject());
}

TEST(PaperCRDTStoreTest, SavingTwiceWithoutAnEditReturnsTheSameBytes)
{
    PaperCRDTStore store = storeWith(storedPaperText);
    const QByteArray first = store.saveIncremental();
    EXPECT_EQ(store.saveIncremental(), first);

    store.updateText(storedPaperText + u"More.\n"_s);
    const QByteArray appended = store.saveIncremental();
    EXPECT_TRUE(appended.startsWith(first)) << "a small change is appended";
    EXPECT_GT(appended.size(), first.size());
    EXPECT_EQ(store.saveIncremental(), appended);
    // A long paper's blob is kept while it is open: a doubled buffer would be held for nothing.
    EXPECT_EQ(first.capacity(), first.size());
    EXPECT_EQ(appended.capacity(), appended.size());

    // The loaded blob becomes the base for later saves, just as if this store had written it. That
    // is why an untouched store returns it byte for byte and an edited one only adds to its end.
    PaperCRDTStore loaded = storeLoadedFrom(appended);
    EXPECT_EQ(loaded.text(), storedPaperText + u"More.\n"_s);
    EXPECT_EQ(loaded.saveIncremental(), appended) << "a store read and not edited gives back what it read";
    loaded.updateText(storedPaperText + u"More, and more.\n"_s);
    const QByteArray edited = loaded.saveIncremental();
    EXPECT_TRUE(edited.startsWith(appended)) << "an edit after the load is appended";
    EXPECT_EQ(storeLoadedFrom(edited).text(), storedPaperText + u"More, and more.\n"_s);
}

TEST(PaperCRDTStoreTest, HistoryThatDoesNotHashToItsHeadsIsNeverWrittenOutAsSound)
{
    // One word of a change altered and the blob's checksum made to fit: it loads, but its
    // changes no longer hash to the heads it records. The check run ahead of the first save
    // finds it out as that save does.
    QByteArray blob = storeWith(u"A small paper.\n"_s).saveFull();
    const qsizetype at = blob.indexOf("small");
    ASSERT_GE(at, 0) << "the text is stored as it is";
    // The replacement has the same length, so the stored sizes and all offsets after it still
    // hold. Only the content, and with it the change's hash, is different.
    blob.replace(at, 5, "smell");
    const qsizetype checked = 9; // magic, version and checksum come first
    // The checksum covers the first chunk (the history; its state's ids follow in a chunk of
    // their own): flags, the stored size, then the body, stored as it is.
    qsizetype end = 10;
    // The size is a variable-length number, seven bits a byte with the lowest bits first, and a
    // set top bit means another byte follows. For example 0x96 0x01 gives 22 + (1 << 7) = 150.
    // Reading starts at offset 10, past the flags byte at 9.
    qsizetype stored = 0;
    for (int shift = 0;; shift += 7) {
        const auto byte = static_cast<unsigned char>(blob.at(end++));
        stored |= qsizetype(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0)
            break;
    }
    // `end` stood just past the size bytes and now stands just past the body. With a two-byte size
    // of 150 it goes from 12 to 162.
    end += stored;
    // The checksum is the first four bytes of the SHA-256 over flags, size and body, and sits at
    // offsets 5 to 8. It has to be computed after the word was altered, or the load would refuse
    // the blob before the hashes of its changes came into play.
    blob.replace(5, 4, QCryptographicHash::hash(blob.mid(checked, end - checked), QCryptographicHash::Sha256).left(4));
    // Each pass loads a fresh store, because the outcome of a check stays with the document it ran
    // on.
    for (const bool checkedAhead : {false, true}) {
        SCOPED_TRACE(checkedAhead ? "checked ahead" : "checked by the save");
        PaperCRDTStore store = storeLoadedFrom(blob);
        if (checkedAhead) {
            EXPECT_FALSE(replayAhead(store)) << "a check that finds damage is not taken";
        }

        store.updateText(u"A smell paper, edited.\n"_s);
        EXPECT_EQ(store.text(), u"A smell paper, edited.\n"_s) << "editing goes on";
        // The edit lives on in the open store but does not reach the blob. Both kinds of save
        // return the bytes that were read, so history that fails its check is not rewritten with
        // new, matching hashes.
        EXPECT_EQ(store.saveIncremental(), blob) << "the blob stays as it was read";
        EXPECT_EQ(store.saveFull(), blob);
    }
}

// The first save after a key typed into an opened paper appends what a save that checked the
// loaded history itself appends (the bytes are compared where the times are fixed, in the
// CRDT's own tests), whether the check ran ahead of it or not, for a paper saved once and one
// saved over time.
TEST(PaperCRDTStoreTest, AHistoryCheckedAheadOfTheFirstSaveIsAppendedToAlike)
{
    PaperCRDTStore writer = storeWith(storedPaperText);
    QString text = storedPaperText;
    const auto [full, appended] = saveOverTime(writer, text);
    for (const QByteArray& blob : {full, appended}) {
        // The two blobs differ in length because the second has tails appended, so the size is
        // enough to tell which case is running.
        SCOPED_TRACE(blob.size() == full.size() ? "saved once" : "saved over time");
        PaperCRDTStore ahead = storeLoadedFrom(blob);
        PaperCRDTStore unchecked = storeLoadedFrom(blob);
        EXPECT_TRUE(replayAhead(ahead));
        EXPECT_FALSE(ahead.doc().historyReplay().has_value()) << "nothing left to run ahead";
        QString typed;
        for (PaperCRDTStore* store : {&ahead, &unchecked}) {
            const QString opened = store->readText().value();
            typed = opened + u"Typed.\n"_s;
            // A splice gives a position, a number of characters to remove and the text to insert,
            // next to the full text before and after. The position counts Unicode scalars rather
            // than UTF-16 units, hence scalarCount and not size(). Here nothing is removed and the
            // insert goes at the very end.
            store->spliceText(opened, {{unicode::scalarCount(opened), 0, u"Typed.\n"_s}}, typed);
        }
        // The first round saves straight after the load, when the history check matters. The
        // second saves an edit made on top of a save from this same session.
        for (int save = 0; save < 2; ++save) {
            SCOPED_TRACE(save == 0 ? "first save" : "second save");
            const QByteArray saved = ahead.saveIncremental();
            const QByteArray savedUnchecked = unchecked.saveIncremental();
            EXPECT_TRUE(saved.startsWith(blob) && saved.size() > blob.size());
            PaperCRDTStore reopened = storeLoadedFrom(saved);
            EXPECT_EQ(reopened.text(), typed);
            EXPECT_EQ(reopened.headsBytes(), ahead.headsBytes()) << "the save holds every change";
            // The counts are compared instead of the bytes, since the two stores write under
            // different actors and their changes cannot be identical.
            EXPECT_EQ(reopened.doc().changeCount(), storeLoadedFrom(savedUnchecked).doc().changeCount());
            // And on from there.
            for (PaperCRDTStore* store : {&ahead, &unchecked})
                store->spliceText(typed, {{0, 0, u"More. "_s}}, u"More. "_s + typed);
            // Updated only after both stores have spliced, because each splice needs the same text
            // from before the edit.
            typed = u"More. "_s + typed;
        }
        // The last round's "More. " has not been saved incrementally, so this also shows that a
        // full save picks up pending edits.
        EXPECT_EQ(storeLoadedFrom(ahead.saveFull()).text(), typed);
    }
}

// The tail may grow to the larger of the base and the floor, and only a tail strictly past that is
// rewritten. With a base of 10'000 the limit is the floor, so 65'536 stays and 65'537 is
// rewritten. With a base of 200'000 the limit is the base, so 200'000 stays and 200'001 is
// rewritten.
TEST(PaperCRDTStoreTest, CompactionRuleLetsTheTailGrowToTheBaseButNeverBelowTheFloor)
{
    struct Case {
        const char* name;
        qsizetype base;
        qsizetype tail;
        bool recompact;
    };
    const Case cases[] = {
        {"small base keeps a tail at the floor", 10'000, 65'536, false},
        {"small base rewrites a tail past the floor", 10'000, 65'537, true},
        {"large base keeps a tail of its own size", 200'000, 200'000, false},
        {"large base rewrites a tail past its size", 200'000, 200'001, true},
        {"large base keeps a tail past the floor", 200'000, 100'000, false},
        {"empty tail", 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PaperCRDTStore::shouldRecompact(c.base, c.tail, PaperCRDTStore::defaultRecompactionFloorBytes),
            c.recompact);
    }
}

TEST(PaperCRDTStoreTest, IncrementalSavesAppendUntilTheTailOutgrowsTheFloorThenRewriteCompactly)
{
    PaperCRDTStore store = storeWith(storedPaperText);
    QByteArray previous = store.saveIncremental();
    // The first save has no tail, so its whole size is the base that later tails are measured
    // against.
    qsizetype base = previous.size();
    QString text = storedPaperText;
    int rewrites = 0;
    // The edit count is only a bound that keeps the loop finite; it normally ends at the first
    // rewrite.
    for (int edit = 0; edit < 4000 && rewrites < 1; ++edit) {
        text += u"Sentence number %1 with a little more to say.\n"_s.arg(edit);
        store.updateText(text);
        const QByteArray saved = store.saveIncremental();
        // A save counts as appended when it extends the previous blob and its tail is within the
        // larger of base and floor. Anything else is taken for a rewrite and must pass the checks
        // below.
        if (saved.startsWith(previous) && saved.size() - base <= qMax(base, store.recompactionFloorBytes())) {
            previous = saved;
            continue;
        }
        // The appended form would have passed the limit: a compact rewrite instead.
        ++rewrites;
        // `previous` is still the last appended blob here, so this measures the largest tail that
        // was kept. Each edit adds one short sentence, so that tail must have come close to the
        // limit.
        EXPECT_GT(previous.size() - base, 60'000) << "rewritten only near the 64 KiB floor";
        EXPECT_LT(saved.size(), previous.size());
        EXPECT_EQ(storeLoadedFrom(saved).text(), text);
        base = saved.size();
        previous = saved;
        store.updateText(text + u"!"_s);
        EXPECT_TRUE(store.saveIncremental().startsWith(saved)) << "the rewrite is the new base";
    }
    // Fails if the edits ran out before a rewrite took place, in which case none of the checks in
    // the loop body's second half would have run.
    EXPECT_EQ(rewrites, 1);
}

TEST(PaperCRDTStoreTest, BlobWithoutAManuscriptTextIsRefused)
{
    struct Case {
        const char* name;
        std::function<void(crdt::Document&)> build;
    };
    const Case cases[] = {
        {"manuscript is a map",
            [](crdt::Document& d) { (void)d.putObject(crdt::root, "manuscript", crdt::ObjType::Map); }},
        {"manuscript is a string", [](crdt::Document& d) { (void)d.put(crdt::root, "manuscript", std::string("x")); }},
        {"no manuscript", [](crdt::Document& d) { (void)d.putObject(crdt::root, "comments", crdt::ObjType::Map); }},
    };
    // Each document saves and loads without trouble as a CRDT. The refusal must therefore come
    // from the store's own demand for a text object under "manuscript", and the error has to say
    // so.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        crdt::Document document;
        c.build(document);
        auto store = PaperCRDTStore::fromBlob(toByteArray(document.save().value()));
        ASSERT_FALSE(store.has_value());
        EXPECT_TRUE(isMissingManuscript(store.error()));
    }
    auto garbage = PaperCRDTStore::fromBlob("not a save"_ba);
    ASSERT_FALSE(garbage.has_value());
    // Bytes that are no save at all fail earlier, in the CRDT's loader, and so carry the other
    // kind of error.
    EXPECT_TRUE(std::holds_alternative<crdt::Error>(garbage.error()));

    PaperCRDTStore store = storeWith(storedPaperText);
    crdt::Document noText;
    (void)noText.putObject(crdt::root, "manuscript", crdt::ObjType::List);
    // Taken before the failed adopt, to show that a refused document leaves the store's history
    // and text in place even though it was moved in.
    const QByteArray heads = store.headsBytes();
    auto adopted = store.adopt(std::move(noText));
    ASSERT_FALSE(adopted.has_value());
    EXPECT_TRUE(isMissingManuscript(adopted.error()));
    EXPECT_EQ(store.headsBytes(), heads);
    EXPECT_EQ(store.text(), storedPaperText);
}

TEST(PaperCRDTStoreTest, LoadedBlobKeepsTextAndAppendsToItself)
{
    PaperCRDTStore original = storeWith(storedPaperText);
    const QByteArray blob = original.saveFull();
    PaperCRDTStore reopened = storeLoadedFrom(blob);
    EXPECT_EQ(reopened.text(), storedPaperText);
    EXPECT_EQ(reopened.headsBytes(), original.headsBytes());
    // Two openings of one blob may be edited apart. Under a shared actor both would give the same
    // sequence numbers to different changes, and the copies could no longer be merged.
    EXPECT_NE(reopened.localActorID(), original.localActorID()) << "each opening writes under a new actor";
    EXPECT_EQ(reopened.saveIncremental(), blob) << "nothing new: the loaded blob as it is";
    reopened.updateText(storedPaperText + u"x"_s);
    EXPECT_TRUE(reopened.saveIncremental().startsWith(blob));
}

TEST(PaperCRDTStoreTest, UnreadableRemoteBlobChangesNothing)
{
    PaperCRDTStore store = storeWith(storedPaperText);
    auto id = store.addComment(u"A"_s, store.localActorID(), u"Note"_s, Date::fromUnixSeconds(1e9), u"Title"_s);
    ASSERT_TRUE(id.has_value());
    // The mark covers positions 2 to 7 of the text, the word "Title" that the comment was given as
    // its quote.
    ASSERT_TRUE(store.setCommentMark({2, 7}, *id));
    const QByteArray heads = store.headsBytes();
    const QList<PaperComment> comments = store.comments().value();
    const QByteArray saved = store.saveFull();

    QByteArray damaged = saved;
    // XOR with a value other than zero is sure to change the byte, whatever it held before.
    damaged[damaged.size() / 2] = char(damaged[damaged.size() / 2] ^ 0x5a);
    // Three ways to be unreadable: bytes in another format, a real save with one byte altered, and
    // no bytes at all. The store is shared by all three rounds, so a trace left by one would also
    // show in the next.
    for (const QByteArray& remote : {"junk"_ba, damaged, QByteArray()}) {
        EXPECT_FALSE(store.merge(remote).has_value());
        EXPECT_EQ(store.headsBytes(), heads);
        EXPECT_EQ(store.text(), storedPaperText);
        EXPECT_EQ(store.comments().value(), comments);
    }
}

TEST(PaperCRDTStoreTest, TextAtHeads)
{
    PaperCRDTStore store = storeWith(u"first"_s);
    // Must be taken before the next edit, which moves the heads on.
    const QByteArray firstHeads = store.headsBytes();
    store.updateText(u"first, then second"_s);
    PaperCRDTStore unrelated = storeWith(u"elsewhere"_s);

    struct Case {
        const char* name;
        QByteArray heads;
        std::optional<QString> text;
    };
    const Case cases[] = {
        {"earlier heads", firstHeads, u"first"_s},
        {"current heads", store.headsBytes(), u"first, then second"_s},
        {"no bytes", QByteArray(), std::nullopt},
        {"33 bytes", QByteArray(33, '\x01'), std::nullopt},
        {"heads of an unrelated copy", unrelated.headsBytes(), std::nullopt},
        {"one known and one foreign head", firstHeads + unrelated.headsBytes(), std::nullopt},
    };
    // Heads come as 32-byte hashes placed end to end, so 33 bytes cannot be split into whole ones.
    // A single hash that this history lacks voids the request: the known head next to a foreign
    // one does not yield a partial answer.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(store.textAtHeads(c.heads), c.text);
    }
}

TEST(PaperCRDTStoreTest, HeadsBytesAreSortedHashesAndReadAsASet)
{
    // `b` is loaded from `a`'s save, so both share the same history. The edits that follow are
    // made without knowledge of each other and leave two heads after the merge.
    PaperCRDTStore a = storeLoadedFrom(storeWith(storedPaperText).saveFull());
    PaperCRDTStore b = storeLoadedFrom(a.saveFull());
    a.updateText(storedPaperText + u"a"_s);
    b.updateText(u"b"_s + storedPaperText);
    ASSERT_TRUE(a.merge(b.saveFull()).has_value());
    const QByteArray heads = a.headsBytes();
    // Two hashes of 32 bytes each. The merge adds no change of its own that would join them into
    // one head.
    ASSERT_EQ(heads.size(), 64) << "two concurrent heads";
    const auto hashes = PaperCRDTStore::headsFromBytes(heads);
    ASSERT_EQ(hashes.size(), 2u);
    EXPECT_LT(hashes[0], hashes[1]);
    // The hashes go in the wrong way round and the bytes still come out sorted, so equal sets of
    // heads give equal bytes and can be compared directly.
    EXPECT_EQ(PaperCRDTStore::headsToBytes({hashes[1], hashes[0]}), heads);
    EXPECT_EQ(PaperCRDTStore::headsFromBytes(heads.mid(32) + heads.first(32)), hashes);
    // 40 bytes are one full hash and 8 left over. The result is empty rather than the one hash
    // that could be read.
    EXPECT_TRUE(PaperCRDTStore::headsFromBytes(heads.first(40)).empty());
}

TEST(PaperCRDTStoreTest, CopiesThatShareHistoryMergeBothEdits)
{
    PaperCRDTStore local = storeWith(storedPaperText);
    PaperCRDTStore remote = storeLoadedFrom(local.saveFull());
    QString localText = storedPaperText;
    localText.replace(u"First paragraph"_s, u"First, local paragraph"_s);
    QString remoteText = storedPaperText;
    remoteText.replace(u"Second paragraph"_s, u"Second, remote paragraph"_s);
    local.updateText(localText);
    remote.updateText(remoteText);

    // Saved before the merge so that there is a blob holding only local changes. The save after
    // the merge must then extend it.
    const QByteArray persisted = local.saveIncremental();
    auto outcome = local.merge(remote.saveIncremental());
    ASSERT_TRUE(outcome.has_value()) << qPrintable(describe(outcome.error()));
    EXPECT_EQ(*outcome, PaperCRDTMergeOutcome{});
    EXPECT_EQ(
        local.text(), u"# Title\n\nFirst, local paragraph of the paper.\n\nSecond, remote paragraph of the paper.\n"_s);
    EXPECT_EQ(local.doc().actor(), local.localActor()) << "the merged document records under the local actor";

    const QByteArray next = local.saveIncremental();
    EXPECT_TRUE(next.startsWith(persisted)) << "the remote changes are appended to the last blob";
    EXPECT_EQ(storeLoadedFrom(next).text(), local.text());

    // The remote has not been edited since, so it sends the same bytes and the local store already
    // holds all its changes. The merge still reports success, and the next save is unchanged.
    auto again = local.merge(remote.saveIncremental());
    ASSERT_TRUE(again.has_value());
    EXPECT_TRUE(again->historyMerged);
    EXPECT_EQ(local.saveIncremental(), next) << "merging what is already here changes nothing";
}

TEST(PaperCRDTStoreTest, CopiesSavedWithoutHistoryKeepBothTexts)
{
    // One paper saved without history, opened on two machines, edited apart and
    // saved without history again: the two blobs share only the common base.
    const QByteArray shared = PaperCRDTStore::historyFreeBlob(storedPaperText, {}).blob;
    PaperCRDTStore machineA = storeLoadedFrom(shared);
    PaperCRDTStore machineB = storeLoadedFrom(shared);
    const QString textA = storedPaperText + u"Written on A.\n"_s;
    const QString textB = storedPaperText + u"Written on B.\n"_s;
    machineA.updateText(textA);
    machineB.updateText(textB);
    const HistoryFreeBlob blobA = PaperCRDTStore::historyFreeBlob(*machineA.text(), *machineA.comments());
    const HistoryFreeBlob blobB = PaperCRDTStore::historyFreeBlob(*machineB.text(), *machineB.comments());
    // Each blob without history is written under an actor of its own. The two sets of changes
    // would otherwise clash over sequence numbers when they are merged.
    EXPECT_NE(blobA.actorID, blobB.actorID);

    // Both blobs name one and the same manuscript object.
    auto loadedA = crdt::Document::load(bytesOf(blobA.blob));
    auto loadedB = crdt::Document::load(bytesOf(blobB.blob));
    ASSERT_TRUE(loadedA && loadedB);
    ASSERT_TRUE(loadedA->merge(*loadedB));
    // One value under the key means both blobs fill the same object. Had each created its own, the
    // merge would leave two values in conflict.
    EXPECT_EQ(loadedA->conflicts(crdt::root, "manuscript")->size(), 1u);

    struct Case {
        const char* name;
        std::function<PaperCRDTStore()> local;
    };
    // The first entry moves machineA out, so it can be called only once, and machineA must not be
    // used after that.
    const Case cases[] = {
        {"the open copy with its history", [&] { return std::move(machineA); }},
        {"the copy reopened from its history-free blob", [&] { return storeLoadedFrom(blobA.blob); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PaperCRDTStore local = c.local();
        // Compared after the merge to show that none of the remote's changes stayed behind.
        // Joining them would have put the shared paragraphs in the text twice, since each blob
        // inserted the full text anew.
        const QByteArray heads = local.headsBytes();
        auto outcome = local.merge(blobB.blob);
        ASSERT_TRUE(outcome.has_value());
        EXPECT_FALSE(outcome->historyMerged);
        EXPECT_EQ(outcome->recoveredText, textB) << "the remote text is handed back, not dropped";
        EXPECT_EQ(local.text(), textA);
        EXPECT_EQ(local.headsBytes(), heads);
    }

    // Identical texts leave nothing to recover.
    PaperCRDTStore same = storeLoadedFrom(PaperCRDTStore::historyFreeBlob(textB, {}).blob);
    auto outcome = same.merge(blobB.blob);
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(*outcome, (PaperCRDTMergeOutcome{.historyMerged = false, .recoveredText = std::nullopt}));
    EXPECT_EQ(same.text(), textB);

    // A copy that only holds the base (an empty paper) merges as usual.
    PaperCRDTStore empty;
    auto intoEmpty = empty.merge(blobB.blob);
    ASSERT_TRUE(intoEmpty.has_value());
    EXPECT_TRUE(intoEmpty->historyMerged);
    EXPECT_EQ(empty.text(), textB);
}

TEST(PaperCRDTStoreTest, ForeignCopyWithAManuscriptOfItsOwnIsHandedBack)
{
    crdt::Document foreign;
    // This document does not start from the stores' common base, so its manuscript is a different
    // object under the same key.
    auto text = foreign.putObject(crdt::root, "manuscript", crdt::ObjType::Text);
    ASSERT_TRUE(text && foreign.updateText(*text, "Foreign text."));

    PaperCRDTStore local = storeWith(storedPaperText);
    auto outcome = local.merge(toByteArray(foreign.save().value()));
    ASSERT_TRUE(outcome.has_value());
    EXPECT_FALSE(outcome->historyMerged);
    EXPECT_EQ(outcome->recoveredText, u"Foreign text."_s);
    EXPECT_EQ(local.text(), storedPaperText);
    // The foreign object must not linger as a second value under the key, where it could compete
    // with the local manuscript.
    EXPECT_EQ(local.doc().conflicts(crdt::root, "manuscript")->size(), 1u);
}

TEST(PaperCRDTStoreTest, RebuildFromTheSavedBlobKeepsItsActorAndSavedComments)
{
    PaperCRDTStore store = storeWith(storedPaperText);
    const QString actor = store.localActorID();
    auto id = store.addComment(u"A"_s, actor, u"Saved note"_s, Date::fromUnixSeconds(1e9), u"Title"_s);
    ASSERT_TRUE(id && store.setCommentMark({2, 7}, *id));
    const QByteArray saved = store.saveIncremental();
    // Added after the last save, so it is in the open document but not in the blob that the
    // rebuild starts from. It is what separates "saved" from "open" in the checks below.
    ASSERT_TRUE(store.addComment(u"A"_s, actor, u"Unsaved note"_s, Date::fromUnixSeconds(1e9), u"x"_s));

    PaperCRDTStoreTestAccess::rebuild(store, storedPaperText + u"After.\n"_s);
    EXPECT_EQ(store.text(), storedPaperText + u"After.\n"_s);
    EXPECT_EQ(store.localActorID(), actor);
    const auto comments = store.comments();
    // Only the comment in the saved blob comes back. The text, by contrast, is the one passed to
    // the rebuild and not the saved one.
    ASSERT_TRUE(comments && comments->size() == 1);
    EXPECT_EQ(comments->front().body, u"Saved note"_s);
    const QByteArray next = store.saveIncremental();
    EXPECT_FALSE(next.startsWith(saved)) << "after a rebuild the next save is full";
    EXPECT_EQ(storeLoadedFrom(next).text(), storedPaperText + u"After.\n"_s);
}

TEST(PaperCRDTStoreTest, RebuildFromNothingWritesUnderANewActorAndLosesNoText)
{
    // Never saved, so there is no blob to rebuild from; its changes went out
    // another way (a copy of the document as it was).
    PaperCRDTStore store = storeWith(storedPaperText);
    const QString oldActor = store.localActorID();
    store.updateText(storedPaperText + u"Typed before the failure.\n"_s);
    // Saves the document directly and not through the store, so the store still has no blob of its
    // own while a copy of its changes exists elsewhere.
    const QByteArray oldCopy = toByteArray(store.doc().save().value());

    PaperCRDTStoreTestAccess::rebuild(store, storedPaperText + u"Rebuilt.\n"_s); // no saved blob: from nothing
    EXPECT_NE(store.localActorID(), oldActor);
    EXPECT_EQ(store.doc().actor(), store.localActor());
    EXPECT_EQ(store.text(), storedPaperText + u"Rebuilt.\n"_s);
    store.updateText(storedPaperText + u"Rebuilt, and edited.\n"_s);
    const QByteArray rebuilt = store.saveIncremental();

    // Under the old actor the rebuilt changes would reuse sequence numbers of
    // changes the old copy holds, and the two saves could not be read together.
    auto both = crdt::Document::load(bytesOf(oldCopy + rebuilt));
    EXPECT_TRUE(both.has_value()) << (both ? "" : both.error().message);

    // The old copy merging the rebuilt one keeps its text and gets the other back.
    PaperCRDTStore old = storeLoadedFrom(oldCopy);
    // The two copies have only the base in common and each holds text beyond it, so the merge
    // keeps the local text and hands back the remote one.
    auto outcome = old.merge(rebuilt);
    ASSERT_TRUE(outcome.has_value());
    EXPECT_FALSE(outcome->historyMerged);
    EXPECT_EQ(old.text(), storedPaperText + u"Typed before the failure.\n"_s);
    EXPECT_EQ(outcome->recoveredText, storedPaperText + u"Rebuilt, and edited.\n"_s);
}

// A paper saved over time is a full save with what later saves appended: reopened, it reads,
// edits, merges and saves as the copy that wrote it, with its comments or without.
TEST(PaperCRDTStoreTest, APaperSavedOverTimeReopensAsTheCopyThatSavedIt)
{
    struct Case {
        const char* name;
        bool comment;
    };
    for (const Case& c : {Case{"text only", false}, Case{"with a comment", true}}) {
        SCOPED_TRACE(c.name);
        PaperCRDTStore writer = storeWith(storedPaperText);
        if (c.comment) {
            const QString id
                = writer.addComment(u"A"_s, writer.localActorID(), u"Note"_s, Date::fromUnixSeconds(1e9), u"First"_s)
                      .value();
            // Positions 9 to 14 are the word "First". The later inserts all fall after it, so the
            // mark stays on the same word.
            ASSERT_TRUE(writer.setCommentMark({9, 14}, id));
        }
        QString text = storedPaperText;
        const auto [full, appended] = saveOverTime(writer, text);
        ASSERT_TRUE(appended.startsWith(full) && appended.size() > full.size()) << "saved as appended tails";
        PaperCRDTStore remote = storeLoadedFrom(appended);
        // The remote edit goes at the front and the later local one at the end, so the merged text
        // has only one possible order and can be spelled out in full.
        remote.updateText(u"Remote. "_s + text);

        PaperCRDTStore reopened = storeLoadedFrom(appended);
        const QString opened = reopened.readText().value();
        EXPECT_EQ(opened, writer.text());
        EXPECT_EQ(reopened.headsBytes(), writer.headsBytes());
        EXPECT_EQ(reopened.comments().value(), writer.comments().value());
        EXPECT_EQ(reopened.saveIncremental(), appended) << "nothing new: the blob as it was read";

        // The first edit splices against the text read.
        text.append(u"Typed later.\n"_s);
        reopened.spliceText(opened, {{unicode::scalarCount(opened), 0, u"Typed later.\n"_s}}, text);
        // The writer gets the same edit by another route, a comparison of whole texts instead of a
        // splice. The two stores are not merged with each other, so "Typed later." appears once in
        // each.
        writer.updateText(text);
        EXPECT_EQ(reopened.text(), text);
        // Both take the same remote blob: the second saveIncremental finds nothing new and returns
        // the first one's bytes.
        for (PaperCRDTStore* store : {&reopened, &writer})
            ASSERT_TRUE(store->merge(remote.saveIncremental()).has_value());
        EXPECT_EQ(reopened.text(), writer.text());
        EXPECT_EQ(reopened.text(), u"Remote. "_s + text);
        EXPECT_EQ(reopened.comments().value(), writer.comments().value());
        const QByteArray saved = reopened.saveIncremental();
        EXPECT_TRUE(saved.startsWith(appended));
        PaperCRDTStore again = storeLoadedFrom(saved);
        EXPECT_EQ(again.text(), writer.text());
        EXPECT_EQ(again.comments().value(), writer.comments().value());
        // Equal counts show that the reopened copy's appended save lost no change and stored none
        // twice, which equal text alone would not prove.
        EXPECT_EQ(again.doc().changeCount(), writer.doc().changeCount());
    }
}
