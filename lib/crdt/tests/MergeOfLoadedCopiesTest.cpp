// Two copies of one loaded document merge by what each did since the load, without bringing
// the loaded history back; the result must be the one the whole histories give, whatever
// the two did.

#include "SampleDocuments.h"
#include "crdt/Document.h"
#include "crdt/internal/DocumentAccess.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

namespace {

using lumivarka::crdt::ChangeHash;
using lumivarka::crdt::Document;
using lumivarka::crdt::Expand;
using lumivarka::crdt::ObjectRef;
using lumivarka::crdt::ObjId;
using lumivarka::crdt::ObjType;
using lumivarka::crdt::root;
using lumivarka::crdt::internal::DocumentAccess;
using lumivarka::crdt::testutil::actorFromHex;
using LoadedBytes = std::vector<std::uint8_t>;

// Every change at a fixed time, so that both ways of merging see the same hashes.
struct Writer {
    Document& doc;
    ObjId text;
    std::int64_t time;

    void type(std::size_t at, const std::string& words)
    {
        auto scope = doc.beginChange({.time = time++});
        doc.splice(text, std::min(at, doc.length(text).value()), 0, words).value();
    }
    void erase(std::size_t at, std::size_t count)
    {
        const std::size_t length = doc.length(text).value();
        at = std::min(at, length);
        if (at == length || count == 0)
            return;
        auto scope = doc.beginChange({.time = time++});
        doc.erase(text, at, std::min(count, length - at)).value();
    }
    void bold(std::size_t from, std::size_t to)
    {
        if (from >= to)
            return;
        auto scope = doc.beginChange({.time = time++});
        doc.mark(text, from, to, "bold", true, Expand::After).value();
    }
};

using Script = std::function<void(Writer&)>;

// A few changes by two authors, saved.
LoadedBytes savedBase()
{
    Document doc(actorFromHex("a1"));
    const ObjId text = doc.putObject(root, "manuscript", ObjType::Text).value();
    Writer author{doc, text, 1000};
    author.type(0, "The first paragraph of a paper.\n\nA second one, longer than the first, with a few more words.");
    author.erase(4, 6);
    Document second = doc.fork(actorFromHex("a2"));
    Writer other{second, text, 2000};
    other.type(10, " (and more)");
    doc.merge(second).value();
    author.bold(0, 9);
    return doc.save().value();
}

struct Merged {
    std::string text;
    std::vector<ChangeHash> heads;
    std::string reloaded;
};

Merged merged(Document& target, const Document& source, const ObjId& text)
{
    EXPECT_TRUE(target.merge(source));
    auto sound = DocumentAccess::checkInvariants(target);
    EXPECT_TRUE(sound) << sound.error().message;
    const std::string read = target.text(text).value();
    const auto heads = target.heads();
    // The merged changes go into a save with the history they were made on; saved from a
    // copy, so that the target goes on without its loaded history.
    auto again = Document::load(target.fork().save().value());
    EXPECT_TRUE(again);
    EXPECT_EQ(target.text(text).value(), read);
    return {read, heads, again ? again->text(text).value() : std::string()};
}

// Both copies edited by their scripts in `rounds`, the right one merged into the left after
// each round and, after the last, the left into the right; from a loaded history kept in
// its save (`whole` false) or decoded whole before the copies were made.
std::vector<Merged> mergedCopies(
    const LoadedBytes& saved, bool whole, const std::vector<std::pair<Script, Script>>& rounds, const char* rightActor)
{
    Document base = Document::load(saved).value();
    if (whole) {
        EXPECT_TRUE(base.changesSince({}));
    }
    const ObjId text = std::get<ObjectRef>(*base.get(root, "manuscript").value()).id;
    Document left = base.fork(actorFromHex("b1"));
    Document right = base.fork(actorFromHex(rightActor));
    Writer leftWriter{left, text, 5000};
    Writer rightWriter{right, text, 7000};
    std::vector<Merged> out;
    for (const auto& [leftScript, rightScript] : rounds) {
        leftScript(leftWriter);
        rightScript(rightWriter);
        out.push_back(merged(left, right, text));
    }
    out.push_back(merged(right, left, text));
    EXPECT_EQ(out.back().text, out[out.size() - 2].text);
    EXPECT_EQ(out.back().heads, out[out.size() - 2].heads);
    return out;
}

void expectSameAsWholeHistories(
    const LoadedBytes& saved, const std::vector<std::pair<Script, Script>>& rounds, const char* rightActor = "c2")
{
    const std::vector<Merged> fast = mergedCopies(saved, false, rounds, rightActor);
    const std::vector<Merged> whole = mergedCopies(saved, true, rounds, rightActor);
    ASSERT_EQ(fast.size(), whole.size());
    for (std::size_t i = 0; i < fast.size(); ++i) {
        SCOPED_TRACE("merge " + std::to_string(i));
        EXPECT_EQ(fast[i].text, whole[i].text);
        EXPECT_EQ(fast[i].heads, whole[i].heads);
        EXPECT_EQ(fast[i].reloaded, whole[i].text);
    }
}

TEST(CrdtMergeOfLoadedCopies, EachForkShapeMergesAsTheWholeHistoriesDo)
{
    const LoadedBytes saved = savedBase();
    const Script nothing = [](Writer&) {};
    struct Shape {
        const char* name;
        Script left;
        Script right;
        const char* rightActor = "c2";
    };
    const Shape shapes[] = {
        {"Disjoint", [](Writer& w) { w.type(5, "left "); }, [](Writer& w) { w.type(60, " right"); }},
        {"SamePlace", [](Writer& w) { w.type(20, "LLL"); }, [](Writer& w) { w.type(20, "RRR"); }},
        {"OneEmpty", [](Writer& w) { w.type(3, "only this"); }, nothing},
        {"BothEmpty", nothing, nothing},
        {"DeletionAcrossTheOthersTyping", [](Writer& w) { w.erase(10, 40); },
            [](Writer& w) {
                w.type(30, "inside");
                w.erase(25, 2);
            }},
        {"OverlappingDeletions", [](Writer& w) { w.erase(10, 20); }, [](Writer& w) { w.erase(20, 20); }},
        {"MarksOverTheOthersText", [](Writer& w) { w.bold(2, 50); }, [](Writer& w) { w.type(30, "new words"); }},
        // An author of the loaded history goes on in one copy: its next change follows one
        // that is only in the save.
        {"AnAuthorOfTheHistoryGoesOn", [](Writer& w) { w.type(1, "b"); }, [](Writer& w) { w.type(40, "a1 again"); },
            "a1"},
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        expectSameAsWholeHistories(saved, {{shape.left, shape.right}}, shape.rightActor);
    }
}

TEST(CrdtMergeOfLoadedCopies, RoundsOfEditsAndMergesMatchTheWholeHistories)
{
    const LoadedBytes saved = savedBase();
    for (unsigned seed : {1u, 2u, 3u, 5u, 8u, 13u, 21u, 34u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        // The scripts must do the same in both runs: each draws from its own copy of the
        // generator state it was made with.
        auto script = [&random] {
            const unsigned start = random();
            return Script([start](Writer& w) {
                std::mt19937 own(start);
                const int edits = 1 + int(own() % 12);
                for (int i = 0; i < edits; ++i) {
                    const std::size_t length = w.doc.length(w.text).value();
                    const std::size_t at = own() % (length + 1);
                    switch (own() % 4) {
                    case 0:
                        w.erase(at, 1 + own() % 8);
                        break;
                    case 1:
                        w.bold(at, std::min(length, at + 1 + own() % 10));
                        break;
                    default:
                        w.type(at, std::string(1 + own() % 5, char('a' + own() % 26)));
                    }
                }
            });
        };
        std::vector<std::pair<Script, Script>> rounds;
        for (int round = 0; round < 3; ++round)
            rounds.emplace_back(script(), script());
        expectSameAsWholeHistories(saved, rounds);
    }
}

} // namespace
