/*
 * Checks the one-line summary and accent colour that a brand's row shows, first from YAML text
 * alone and then from an imported brand's folder.
 */
#include "settings/BrandRowSummary.h"

#include "settings/tests/BrandsTestFixture.h"

#include <QDir>

using namespace Qt::StringLiterals;

namespace lumivarka {
namespace {

// The parts come in a fixed order, colours, font, logo, designs, joined by a middle dot, and parts
// the brand doesn't set are left out. With none of them the text is "Figures only". In the last
// case the base family Inter is named, not the heading family Lora, and having both logo variants
// adds "light & dark".
TEST(BrandRowSummaryTest, DescribesWhatTheBrandFileSets)
{
    struct Case {
        const char* yaml;
        QString summary;
    };
    const QList<Case> cases{
        {"meta:\n  name: Bare\n", u"Figures only"_s},
        {"color:\n  palette:\n    blue: \"#2F6FDE\"\n", u"1 colour"_s},
        {"color:\n  palette:\n    a: \"#000001\"\n    b: \"#000002\"\n    c: \"#000003\"\n    d: \"#000004\"\n"
         "    e: \"#000005\"\n    f: \"#000006\"\n    g: \"#000007\"\n    h: \"#000008\"\n    i: \"#000009\"\n"
         "    j: \"#00000A\"\n    k: \"#00000B\"\n    l: \"#00000C\"\n",
            u"12 colours"_s},
        // A scheme alone is no design the row names.
        {"defaults:\n  varkel:\n    scheme: dark\n", u"Figures only"_s},
        {"logo:\n  medium:\n    light: l.png\n", u"logo"_s},
        {"color:\n  palette:\n    a: \"#111111\"\n    b: \"#222222\"\n    c: \"#333333\"\ntypography:\n  base:\n"
         "    family: Inter\n  headings: Lora\nlogo:\n  medium:\n    light: l.png\n    dark: d.png\n"
         "defaults:\n  varkel:\n    pdf: journal\n",
            u"3 colours \u00B7 Inter \u00B7 logo, light & dark \u00B7 designs"_s},
    };
    for (const Case& test : cases) {
        const auto definition = BrandDefinition::fromYaml(QString::fromUtf8(test.yaml));
        // Ends the test when the YAML doesn't parse, before the definition is dereferenced.
        ASSERT_TRUE(definition) << test.yaml;
        EXPECT_EQ(BrandRowSummary::describe(*definition), test.summary) << test.yaml;
    }
}

class BrandRowSummaryFolderTest : public testing::BrandsTestFixture { };

TEST_F(BrandRowSummaryFolderTest, ReadsTheAccentAndFallsBackWhenTheFolderIsGone)
{
    const BrandLibraryEntry lab = importLab();
    const BrandRowSummary summary = BrandRowSummary::read(store().root(), lab);
    EXPECT_EQ(summary.accent, QColor(0x2F, 0x6F, 0xDE));
    EXPECT_EQ(summary.summary, u"2 colours \u00B7 DejaVu Serif \u00B7 logo"_s);

    // The library entry outlives its folder here, so read() must cope with missing files: no
    // accent, and the fixed unreadable text as summary.
    ASSERT_TRUE(QDir(BrandLibrary::brandFolder(store().root(), lab.id)).removeRecursively());
    EXPECT_EQ(BrandRowSummary::read(store().root(), lab), (BrandRowSummary{std::nullopt, BrandRowSummary::unreadable}));
}

} // namespace
} // namespace lumivarka
