/*
 * Exercises maps, nested objects and lists of a Document through its public calls, on one copy and
 * across copies that fork and merge. Values go in by key or index, come back as a variant of
 * scalar or object reference, and are compared with what a second copy reads after a merge.
 * Concurrent edits come from forking first, editing both copies unseen by each other, then merging
 * both ways. Refused calls are checked by their error code and by the heads staying as they were.
 */
#include "SampleDocuments.h"
#include "crdt/Document.h"

#include <gtest/gtest.h>

using namespace lumivarka::crdt;
using lumivarka::crdt::testutil::actorFromHex;

namespace {

// Unwraps three layers: the call's result, the optional that is empty for an absent key, and the
// variant of scalar or ObjectRef. Use it only where a scalar must be there, since std::get throws
// when the key holds an object.
ScalarValue scalarAt(const Document& doc, const ObjId& map, std::string_view key)
{
    return std::get<ScalarValue>(doc.get(map, key).value().value());
}

TEST(CrdtMap, HoldsEveryScalarKind)
{
    Document doc;
    // The spelled-out types pick the variant's alternative. The string mixes one-, two- and
    // four-byte UTF-8 characters, and the bytes include 0 and 255, so a zero byte must not end the
    // value.
    const std::vector<std::pair<std::string, ScalarValue>> values{
        {"null", Null{}},
        {"bool", true},
        {"int", std::int64_t{-42}},
        {"float", 2.5},
        {"string", std::string("Grüße 😀")},
        {"time", Timestamp{1'700'000'000'000}},
        {"bytes", Bytes{0, 255, 7}},
    };
    for (const auto& [key, value] : values)
        ASSERT_TRUE(doc.put(root, key, value));
    // Reading starts only after all the puts, so a put that disturbed another key would show here
    // too.
    for (const auto& [key, value] : values)
        EXPECT_EQ(scalarAt(doc, root, key), value) << key;
    // The copy made from changes holds the same values.
    Document copy;
    ASSERT_TRUE(copy.merge(doc));
    EXPECT_EQ(copy.entries(root).value(), doc.entries(root).value());
}

TEST(CrdtMap, EntriesInKeyOrderWithoutDeletedKeys)
{
    Document doc;
    ASSERT_TRUE(doc.put(root, "b", std::int64_t{2}));
    ASSERT_TRUE(doc.put(root, "a", std::int64_t{1}));
    ASSERT_TRUE(doc.put(root, "c", std::int64_t{3}));
    ASSERT_TRUE(doc.deleteKey(root, "b"));
    // Deleting a key that was never set succeeds; it is not an error.
    ASSERT_TRUE(doc.deleteKey(root, "absent"));
    auto entries = doc.entries(root).value();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].key, "a");
    EXPECT_EQ(entries[1].key, "c");
    // A deleted key gives a successful read with an empty optional, not an error code.
    EXPECT_FALSE(doc.get(root, "b").value().has_value());
}

TEST(CrdtMap, ConcurrentPutsConflictAndEveryCopyPicksTheSameWinner)
{
    Document alice(actorFromHex("aa"));
    ASSERT_TRUE(alice.put(root, "title", std::string("base")));
    // Forking after the base put makes both copies replace the same value next, so their two puts
    // carry the same counter.
    Document bob = alice.fork(actorFromHex("bb"));
    ASSERT_TRUE(alice.put(root, "title", std::string("Alice")));
    ASSERT_TRUE(bob.put(root, "title", std::string("Bob")));
    ASSERT_TRUE(alice.merge(bob));
    ASSERT_TRUE(bob.merge(alice));
    // Same counter: the greater actor id wins.
    EXPECT_EQ(scalarAt(alice, root, "title"), ScalarValue(std::string("Bob")));
    EXPECT_EQ(scalarAt(bob, root, "title"), ScalarValue(std::string("Bob")));
    const auto conflicts = alice.conflicts(root, "title").value();
    // Both puts replaced "base", so it is no longer among the values; the two that did not see
    // each other remain, winner first.
    ASSERT_EQ(conflicts.size(), 2u);
    EXPECT_EQ(std::get<ScalarValue>(conflicts[0]), ScalarValue(std::string("Bob")));
    EXPECT_EQ(std::get<ScalarValue>(conflicts[1]), ScalarValue(std::string("Alice")));
    EXPECT_EQ(bob.conflicts(root, "title").value(), conflicts);
    // A put made after seeing both settles the conflict.
    ASSERT_TRUE(alice.put(root, "title", std::string("Agreed")));
    ASSERT_TRUE(bob.merge(alice));
    // The list counts the current value too, so a settled key has one entry, not none.
    EXPECT_EQ(bob.conflicts(root, "title").value().size(), 1u);
    EXPECT_EQ(scalarAt(bob, root, "title"), ScalarValue(std::string("Agreed")));
}

TEST(CrdtMap, ConcurrentDeleteAndPutKeepsThePut)
{
    Document alice(actorFromHex("aa"));
    ASSERT_TRUE(alice.put(root, "k", std::int64_t{1}));
    Document bob = alice.fork(actorFromHex("bb"));
    // The delete covers just the value alice had seen, 1. Bob's 2 was unknown to her, so it
    // outlives the delete in both copies.
    ASSERT_TRUE(alice.deleteKey(root, "k"));
    ASSERT_TRUE(bob.put(root, "k", std::int64_t{2}));
    ASSERT_TRUE(alice.merge(bob));
    ASSERT_TRUE(bob.merge(alice));
    EXPECT_EQ(scalarAt(alice, root, "k"), ScalarValue(std::int64_t{2}));
    EXPECT_EQ(scalarAt(bob, root, "k"), ScalarValue(std::int64_t{2}));
}

TEST(CrdtMap, NestedObjects)
{
    Document doc;
    ObjId comments = doc.putObject(root, "comments", ObjType::Map).value();
    ObjId comment = doc.putObject(comments, "c1", ObjType::Map).value();
    ASSERT_TRUE(doc.put(comment, "body", std::string("Check this")));
    ObjId replies = doc.putObject(comment, "replies", ObjType::List).value();
    ObjId reply = doc.insertObject(replies, 0, ObjType::Map).value();
    ASSERT_TRUE(doc.put(reply, "body", std::string("Done")));
    // Index 1 equals the list's length at this point, so this appends after the reply map.
    ASSERT_TRUE(doc.insert(replies, 1, std::string("plain")));

    EXPECT_EQ(doc.objectType(replies).value(), ObjType::List);
    // A key holding an object reads back as its type and the same id that putObject returned.
    EXPECT_EQ(std::get<ObjectRef>(doc.get(comments, "c1").value().value()), (ObjectRef{ObjType::Map, comment}));
    EXPECT_EQ(doc.length(replies).value(), 2u);
    EXPECT_EQ(std::get<ObjectRef>(doc.getAt(replies, 0).value()), (ObjectRef{ObjType::Map, reply}));
    EXPECT_EQ(std::get<ScalarValue>(doc.getAt(replies, 1).value()), ScalarValue(std::string("plain")));

    // Ids name the same objects in a copy built from the changes.
    Document copy;
    ASSERT_TRUE(copy.merge(doc));
    EXPECT_EQ(scalarAt(copy, reply, "body"), ScalarValue(std::string("Done")));

    // Replacing an object drops it from view; the key then holds the new value.
    ASSERT_TRUE(doc.put(comments, "c1", std::string("gone")));
    EXPECT_EQ(scalarAt(doc, comments, "c1"), ScalarValue(std::string("gone")));
}

TEST(CrdtList, InsertReadEraseAndLength)
{
    Document doc;
    ObjId list = doc.putObject(root, "list", ObjType::List).value();
    // Each index equals the current length, so the loop appends 0, 1, 2, 3, 4.
    for (std::int64_t i = 0; i < 5; ++i)
        ASSERT_TRUE(doc.insert(list, static_cast<std::size_t>(i), i));
    ASSERT_TRUE(doc.insert(list, 0, std::string("first")));
    // The arguments are a position and a count: from first, 0, 1, 2, 3, 4 this takes out the 1 and
    // the 2, leaving four elements.
    ASSERT_TRUE(doc.erase(list, 2, 2));
    std::vector<ScalarValue> values;
    for (std::size_t i = 0; i < doc.length(list).value(); ++i)
        values.push_back(std::get<ScalarValue>(doc.getAt(list, i).value()));
    EXPECT_EQ(
        values, (std::vector<ScalarValue>{std::string("first"), std::int64_t{0}, std::int64_t{3}, std::int64_t{4}}));
    EXPECT_EQ(doc.getAt(list, 4).error().code, ErrorCode::OutOfRange);
    // With four elements, reads go up to index 3, while an insert may also go at 4, the end; 5
    // would leave a gap.
    EXPECT_EQ(doc.insert(list, 5, true).error().code, ErrorCode::OutOfRange);
}

TEST(CrdtMap, OperationsOnTheWrongKindOfObjectAreRefused)
{
    Document doc;
    ObjId text = doc.putObject(root, "text", ObjType::Text).value();
    ObjId list = doc.putObject(root, "list", ObjType::List).value();
    // Taken after both objects exist, so that any change recorded by a refused call below would
    // move the heads.
    const auto heads = doc.heads();
    EXPECT_EQ(doc.put(text, "k", true).error().code, ErrorCode::WrongObjectType);
    EXPECT_EQ(doc.get(list, "k").error().code, ErrorCode::WrongObjectType);
    EXPECT_EQ(doc.splice(list, 0, 0, "x").error().code, ErrorCode::WrongObjectType);
    EXPECT_EQ(doc.insert(text, 0, true).error().code, ErrorCode::WrongObjectType);
    EXPECT_EQ(doc.length(root).error().code, ErrorCode::WrongObjectType);
    // The id is well formed but its counter is far beyond the few operations made here, so it
    // names no object, which is a different error from naming one of the wrong type.
    EXPECT_EQ(doc.text(ObjId{99, doc.actor()}).error().code, ErrorCode::ObjectNotFound);
    EXPECT_EQ(doc.heads(), heads);
}

} // namespace
