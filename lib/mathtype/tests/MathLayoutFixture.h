#pragma once
// A formula laid out with the shared math font at 20 pt, and the glyphs it placed.

#include "mathtype/MathFont.h"
#include "mathtype/MathLayout.h"
#include "mathtype/MathParser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace lumivarka::mathtype::testing {

// Mathematical italic a, b and x, as the typesetter draws the letters.
constexpr char32_t italicA = 0x1D44E;
constexpr char32_t italicB = 0x1D44F;
constexpr char32_t italicX = 0x1D465;

class MathLayoutFixture : public ::testing::Test {
protected:
    static constexpr double size = 20;
    static constexpr double tolerance = 0.01;

    void SetUp() override
    {
        auto loaded = MathFont::shared();
        ASSERT_TRUE(loaded.has_value()) << loaded.error().text().toStdString();
        font = *loaded;
    }

    MathBox lay(const QString& latex, MathLevel level = MathLevel::Text) const
    {
        auto tree = parseMath(latex);
        EXPECT_TRUE(tree.has_value()) << latex.toStdString() << ": " << tree.error().text().toStdString();
        if (!tree)
            return {};
        auto box = layoutMath(**tree, *font, size, level, std::nullopt);
        EXPECT_TRUE(box.has_value()) << latex.toStdString() << ": " << box.error().text().toStdString();
        return box ? *box : MathBox{};
    }
    MathBox lay(const char* latex, MathLevel level = MathLevel::Text) const
    {
        return lay(QString::fromUtf8(latex), level);
    }

    uint32_t glyph(char32_t ch) const { return font->glyph(ch); }

    // Every placed glyph of the character, in any of its sizes.
    std::vector<const LayoutItem*> all(const MathBox& box, char32_t ch) const
    {
        const uint32_t forms[] = {glyph(ch), font->scriptGlyph(ch, 1), font->scriptGlyph(ch, 2)};
        std::vector<const LayoutItem*> found;
        for (const LayoutItem& item : box.items)
            if (item.kind == LayoutItem::Kind::Glyph
                && std::find(std::begin(forms), std::end(forms), item.glyph) != std::end(forms))
                found.push_back(&item);
        return found;
    }
    // The first glyph of the character, in any of its sizes.
    const LayoutItem* find(const MathBox& box, char32_t ch) const
    {
        const auto found = all(box, ch);
        return found.empty() ? nullptr : found.front();
    }

    std::shared_ptr<const MathFont> font;
};

} // namespace lumivarka::mathtype::testing
