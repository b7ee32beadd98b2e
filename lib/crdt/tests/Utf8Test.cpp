// Counting the scalars of UTF-8 text, which also tells whether it is well-formed: stretches of
// ASCII are taken several bytes at a time, so what follows or cuts into them must be read as
// it is wherever it falls.

#include "crdt/internal/Utf8.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using lumivarka::crdt::internal::utf8ScalarCount;

TEST(CrdtUtf8, ScalarsAreCountedAndFaultsFoundWhereverTheyFallAmongAscii)
{
    const std::string a7(7, 'a');
    const std::string a8(8, 'a');
    const std::string a16(16, 'a');
    struct Case {
        std::string text;
        std::optional<std::size_t> scalars;
    };
    const Case cases[] = {
        {"", 0}, {a7, 7}, {a8, 8}, {a8 + "a", 9}, {a16 + "a", 17},
        {a8 + "\xC3\xA9" + a8, 17}, // é between two blocks of eight
        {a7 + "\xE2\x82\xAC", 8}, // € across the end of the first eight bytes
        {a7 + "\xE2\x82\xAC" + a16, 24},
        {std::string(12, 'a') + "\xF0\x9F\x98\x80" + std::string(5, 'a'), 18}, // an emoji
        {a16 + "\x80", std::nullopt}, // a stray continuation byte right after sixteen
        {a8 + "\x80" + a7, std::nullopt}, // one that starts eight bytes otherwise ASCII
        {a8 + "a\xC3", std::nullopt}, // cut off at the end
        {a8 + "\xED\xA0\x80" + a8, std::nullopt}, // an encoded surrogate
        {a7 + "\xC0\xAF" + a8, std::nullopt}, // an overlong encoding of '/'
        {a16 + std::string("\0", 1) + a7, 24}, // NUL is a scalar like any other
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        EXPECT_EQ(utf8ScalarCount(c.text), c.scalars);
    }
}
