#pragma once

// Small documents of every kind, built the same way on every run (fixed actors and times),
// for tests of saving and loading and for the seeds of the load fuzzer's corpus.

#include "crdt/Document.h"
#include "crdt/internal/CanonicalEncoder.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumivarka::crdt::testutil {

inline ActorId actorFromHex(const char* hex)
{
    return ActorId::fromHex(hex).value();
}

// Saved documents one after the other, as a reader meets appended saves.
inline std::vector<std::uint8_t> operator+(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// `value` as an unsigned LEB128 number, the save format's integers.
inline void appendLeb(std::vector<std::uint8_t>& out, std::uint64_t value)
{
    do {
        const auto low = static_cast<std::uint8_t>(value & 0x7F);
        value >>= 7;
        out.push_back(value != 0 ? (low | 0x80) : low);
    } while (value != 0);
}

// Where the first chunk of a save ends: a full save is followed by the chunk of its ids.
inline std::size_t firstChunkEnd(const std::vector<std::uint8_t>& bytes)
{
    std::size_t at = 10;
    auto leb = [&]() {
        std::uint64_t value = 0;
        for (int shift = 0; at < bytes.size(); shift += 7) {
            value |= std::uint64_t{bytes[at] & 0x7Fu} << shift;
            if ((bytes[at++] & 0x80) == 0)
                break;
        }
        return value;
    };
    const std::uint64_t stored = leb();
    if (bytes.size() > 9 && (bytes[9] & 1) != 0)
        leb();
    return std::min<std::size_t>(bytes.size(), at + stored);
}

// A save stored uncompressed (a small one) with the last occurrence of `from`, which its
// state snapshot holds after the history's own copy, replaced by `to` of the same length and
// its checksum made to match again: a snapshot that lies about the document although the
// bytes look intact. Nothing when `from` is not there or the body is compressed.
inline std::optional<std::vector<std::uint8_t>> withLyingSnapshot(
    std::vector<std::uint8_t> bytes, std::string_view from, std::string_view to)
{
    auto found = std::find_end(bytes.begin(), bytes.end(), from.begin(), from.end());
    if (bytes.size() < 10 || bytes[9] != 0 || found == bytes.end() || from.size() != to.size())
        return std::nullopt;
    std::copy(to.begin(), to.end(), found);
    const std::size_t end = firstChunkEnd(bytes);
    if (found >= bytes.begin() + static_cast<std::ptrdiff_t>(end))
        return std::nullopt;
    const auto checksum = internal::sha256(std::string_view(reinterpret_cast<const char*>(bytes.data()) + 9, end - 9));
    std::memcpy(bytes.data() + 5, checksum.bytes.data(), 4);
    return bytes;
}

struct SampleDocument {
    const char* name;
    std::function<Document()> build;
};

// Every edit in its own change with a fixed time, so that hashes are the same on every run.
template <class Edit>
void timed(Document& doc, std::int64_t time, Edit&& edit, const char* message = "")
{
    auto scope = doc.beginChange({.message = message, .time = time});
    edit();
}

inline std::vector<SampleDocument> sampleDocuments()
{
    return {
        {"Empty", [] { return Document(actorFromHex("a1")); }},
        {"EveryScalarKind",
            [] {
                Document doc(actorFromHex("a1"));
                timed(
                    doc, 1000,
                    [&] {
                        doc.put(root, "null", Null{}).value();
                        doc.put(root, "bool", true).value();
                        doc.put(root, "int", std::int64_t{-42}).value();
                        doc.put(root, "float", 2.5).value();
                        doc.put(root, "string", std::string("Grüße 😀")).value();
                        doc.put(root, "time", Timestamp{1'700'000'000'000}).value();
                        doc.put(root, "bytes", Bytes{0, 255, 7}).value();
                        ObjId nested = doc.putObject(root, "nested", ObjType::Map).value();
                        doc.put(nested, "inner", std::int64_t{1} << 40).value();
                    },
                    "scalars");
                timed(doc, 2000, [&] { doc.put(root, "int", std::int64_t{43}).value(); });
                timed(doc, 2500, [&] { doc.deleteKey(root, "bool").value(); });
                return doc;
            }},
        {"TextWithMarksAndDeletions",
            [] {
                Document doc(actorFromHex("a1"));
                ObjId text;
                timed(doc, 10, [&] { text = doc.putObject(root, "manuscript", ObjType::Text).value(); });
                timed(doc, 20, [&] { doc.splice(text, 0, 0, "Hello, wörld 𝄞 and more").value(); });
                timed(doc, 30, [&] { doc.erase(text, 5, 2).value(); });
                timed(doc, 40, [&] { doc.mark(text, 0, 5, "bold", true, Expand::After).value(); });
                timed(doc, 50, [&] { doc.mark(text, 3, 9, "comment", std::string("c-1"), Expand::None).value(); });
                timed(doc, 60, [&] { doc.mark(text, 1, 2, "bold", Null{}, Expand::Both).value(); });
                timed(doc, 70, [&] { doc.updateText(text, "Hello wörld 𝄞, and less").value(); });
                return doc;
            }},
        {"ListsOfObjects",
            [] {
                Document doc(actorFromHex("a1"));
                timed(doc, 5, [&] {
                    ObjId list = doc.putObject(root, "list", ObjType::List).value();
                    doc.insert(list, 0, std::int64_t{1}).value();
                    doc.insert(list, 1, std::string("two")).value();
                    ObjId map = doc.insertObject(list, 0, ObjType::Map).value();
                    doc.put(map, "k", 3.25).value();
                    ObjId text = doc.insertObject(list, 3, ObjType::Text).value();
                    doc.splice(text, 0, 0, "in a list").value();
                    doc.erase(list, 1).value();
                });
                return doc;
            }},
        {"ConcurrentHistory",
            [] {
                Document alice(actorFromHex("a1"));
                ObjId text;
                timed(alice, 100, [&] { text = alice.putObject(root, "manuscript", ObjType::Text).value(); });
                timed(alice, 110, [&] { alice.splice(text, 0, 0, "shared base").value(); });
                Document bob = alice.fork(actorFromHex("b2"));
                timed(alice, 120, [&] { alice.splice(text, 6, 0, "alice ").value(); });
                timed(
                    bob, 121, [&] { bob.splice(text, 6, 0, "bob ").value(); }, "bob's words");
                timed(alice, 130, [&] { alice.put(root, "title", std::string("A")).value(); });
                timed(bob, 131, [&] { bob.put(root, "title", std::string("B")).value(); });
                timed(bob, 140, [&] { bob.erase(text, 0, 2).value(); });
                alice.merge(bob).value();
                timed(alice, 150, [&] { alice.splice(text, 0, 0, ">").value(); });
                return alice;
            }},
        {"LongTyping",
            [] {
                Document doc(actorFromHex("c3"));
                ObjId text;
                timed(doc, 0, [&] { text = doc.putObject(root, "manuscript", ObjType::Text).value(); });
                const std::string words = "the quick brown fox jumps over the lazy dog ";
                for (std::size_t i = 0; i < 1500; ++i) {
                    timed(doc, static_cast<std::int64_t>(i) * 170, [&] {
                        if (i % 7 == 6)
                            doc.erase(text, doc.length(text).value() - 1).value();
                        else
                            doc.splice(text, doc.length(text).value(), 0, words.substr(i % words.size(), 1)).value();
                    });
                }
                return doc;
            }},
    };
}

} // namespace lumivarka::crdt::testutil
