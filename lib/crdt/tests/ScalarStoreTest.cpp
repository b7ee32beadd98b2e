// A text's content store keeps each block of scalars at the narrowest width that holds them:
// whatever mix of widths arrives, in whatever pieces, it must read back exactly, and plain
// text must cost about a byte a scalar.

#include "crdt/internal/ScalarStore.h"
#include "crdt/internal/Utf8.h"

#include <gtest/gtest.h>

#include <string>

using lumivarka::crdt::internal::ScalarStore;

namespace {

constexpr std::size_t block = ScalarStore::blockSize;

// `count` scalars cycling through `alphabet`.
std::u32string cycle(std::u32string_view alphabet, std::size_t count)
{
    std::u32string out;
    for (std::size_t i = 0; i < count; ++i)
        out.push_back(alphabet[i % alphabet.size()]);
    return out;
}

void expectHolds(const ScalarStore& store, const std::u32string& expected)
{
    ASSERT_EQ(store.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(store[i], expected[i]) << "at " << i;
    std::u32string copied;
    store.copyTo(0, store.size(), copied);
    EXPECT_EQ(copied, expected);
    // As UTF-8, whole and from inside a block to inside another.
    for (const auto& [from, count] : {std::pair<std::size_t, std::size_t>{0, expected.size()},
             {std::min<std::size_t>(1, expected.size()), expected.size() > 2 ? expected.size() - 2 : 0}}) {
        std::string utf8;
        store.appendUtf8To(from, count, utf8);
        std::string wanted;
        lumivarka::crdt::internal::appendUtf8(std::u32string_view(expected).substr(from, count), wanted);
        EXPECT_EQ(utf8, wanted) << "from " << from;
    }
}

TEST(CrdtScalarStore, ReadsBackEveryWidthInAnyPieces)
{
    struct Case {
        const char* name;
        std::vector<std::u32string> pieces;
    };
    const std::u32string ascii = cycle(U"abc ", block + 10);
    const Case cases[] = {
        {"ascii across blocks", {ascii}},
        {"latin-1", {cycle(U"é ü", 3 * block)}},
        {"a BMP scalar in the middle of an ascii block", {cycle(U"ab", 100), U"—", cycle(U"cd", 100)}},
        {"an astral scalar widens only its block",
            {cycle(U"ab", block - 1), U"\U0001D465", cycle(U"x", block + 5), U"\u2014"}},
        {"a piece spanning a block boundary with a wide scalar after it",
            {cycle(U"a", block - 3), cycle(U"bcd\u03B1\U0001F600", 11)}},
        {"scalars at the width limits",
            {std::u32string{U'\x7F', U'\x80', U'\xFF', U'\u0100', U'\uFFFF', U'\U00010000', U'\U0010FFFF'}}},
        {"one scalar at a time", {U"a", U"\u00E9", U"\u4E2D", U"\U0001F600", U"b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScalarStore store;
        std::u32string expected;
        for (const std::u32string& piece : c.pieces) {
            store.append(piece);
            expected += piece;
        }
        expectHolds(store, expected);
    }
}

TEST(CrdtScalarStore, Utf8InAndOut)
{
    ScalarStore store;
    ASSERT_TRUE(store.appendUtf8("plain "));
    ASSERT_TRUE(store.appendUtf8("na\xC3\xAFve \xE2\x80\x94 \xF0\x9D\x91\xA5"));
    EXPECT_EQ(store.size(), 15u);
    std::string out;
    store.appendUtf8To(0, store.size(), out);
    EXPECT_EQ(out, "plain na\xC3\xAFve \xE2\x80\x94 \xF0\x9D\x91\xA5");
    EXPECT_EQ(store.utf8Length(6, 9), out.size() - 6);
    out.clear();
    store.appendUtf8To(8, 1, out);
    EXPECT_EQ(out, "\xC3\xAF");

    // Ill-formed UTF-8 (a surrogate, a cut sequence, an overlong form) appends nothing,
    // also after a well-formed start.
    for (std::string_view bad : {"ok\xED\xA0\x80", "ok\xE2\x80", "\xC0\xAF"}) {
        EXPECT_FALSE(store.appendUtf8(bad));
        EXPECT_EQ(store.size(), 15u);
    }
}

TEST(CrdtScalarStore, TruncateThenAppendAgain)
{
    // Cut inside a widened block, at a block boundary and to nothing; what is appended
    // afterwards lands right after what was kept.
    const std::u32string text = cycle(U"ab\u4E2Dcd", 2 * block + 7);
    for (std::size_t keep : {std::size_t{0}, std::size_t{1}, block - 1, block, block + 1, 2 * block + 6}) {
        SCOPED_TRACE(keep);
        ScalarStore store;
        store.append(text);
        store.truncate(keep);
        store.append(U"xyz\U0001F600");
        expectHolds(store, text.substr(0, keep) + U"xyz\U0001F600");
    }
}

TEST(CrdtScalarStore, PlainTextTakesAboutAByteAScalar)
{
    ScalarStore store;
    const std::string words = "the manuscript shows a method of measured results ";
    for (int i = 0; i < 20000; ++i)
        ASSERT_TRUE(store.appendUtf8(words));
    const std::size_t scalars = store.size();
    EXPECT_LE(store.bytesHeld(), scalars + scalars / 8);

    // One wide scalar widens its own block only.
    store.append(U"\U0001F600");
    EXPECT_LE(store.bytesHeld(), scalars + scalars / 8 + 4 * block);
}

} // namespace
