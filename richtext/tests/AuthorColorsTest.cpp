/*
 * Pins the author palette to a fixed list of opaque colors, compared by position, so that a
 * reordered or altered entry fails.
 */
#include "richtext/AuthorColors.h"

#include <gtest/gtest.h>

#include <array>

using namespace Qt::StringLiterals;
using namespace lumivarka;

TEST(AuthorColorsTest, PaletteInItsOrder)
{
    const QList<std::array<double, 3>> expected{
        {1.0, 0.392, 0.51},
        {0.369, 0.36, 0.902},
        {0.188, 0.69, 0.78},
        {1.0, 0.584, 0.0},
        {0.204, 0.78, 0.349},
        {0.0, 0.478, 1.0},
    };
    const QList<QColor>& palette = authorColorPalette();
    // Stops the test on a size mismatch, because the loop below uses the palette's indexes to read
    // `expected`.
    ASSERT_EQ(palette.size(), expected.size());
    for (qsizetype i = 0; i < palette.size(); ++i) {
        // QColor keeps a channel as a 16-bit integer, so 0.392 comes back as the nearest step of
        // 1/65535 and needs a tolerance. Full alpha is exact.
        EXPECT_NEAR(palette[i].redF(), expected[i][0], 1e-4) << i;
        EXPECT_NEAR(palette[i].greenF(), expected[i][1], 1e-4) << i;
        EXPECT_NEAR(palette[i].blueF(), expected[i][2], 1e-4) << i;
        EXPECT_EQ(palette[i].alphaF(), 1.0) << i;
    }
    // Compares addresses, not contents: a second call must hand back the same list object.
    EXPECT_EQ(&authorColorPalette(), &palette) << "made once";
}

TEST(AuthorColorsTest, IndexIsTheFnv1aHashOfTheUtf8Bytes)
{
    struct Case {
        const char* name;
        QString text;
        int index;
    };
    // The hashes as published: 2166136261, 440920331 (0x1A47E90B), ...
    const QList<Case> cases{
        {"empty text: the offset basis", QString(), 1},
        {"abc", u"abc"_s, 5},
        {"one letter", u"a"_s, 4},
        {"a name", u"Jane Doe"_s, 3},
        {"letters beyond ASCII", u"Zo\u00eb M\u00fcller"_s, 5},
        {"a character outside the basic plane", u"\U0001F600"_s, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fnv1aHash32(c.text), c.index) << c.name;
}
