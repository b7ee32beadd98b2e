// The paper's brand colours: read from its kept `_brand.yml`, once per digest.

#include "document/PaperContent.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace lumivarka {
namespace {

using Colors = QList<BrandDefinition::NamedColor>;

// The digest ties the settings to the brand files; the brand's id is new at each call, so it
// cannot be what the colours are kept by.
PaperSettings brandedSettings(const QString& digest)
{
    PaperSettings settings;
    settings.brand = DocumentBrand{.id = QUuid::createUuid(), .name = u"House"_s, .digest = digest};
    return settings;
}

int criticalLines = 0;
// Qt takes a plain function pointer as its message handler, so the count lives outside the tests
// and is reset before use.
void countCritical(QtMsgType type, const QMessageLogContext&, const QString&)
{
    if (type == QtCriticalMsg)
        ++criticalLines;
}

TEST(BrandColorsTest, ReadOncePerDigestFromTheKeptBrandFile)
{
    const QString digest = u"3fa0c2e19b7d"_s;
    const BrandBundle bundle{{{u"_brand.yml"_s, "color:\n  primary: '#2f6fde'\n  palette:\n    sand: E4C590\n"}}};
    PaperContent paper(QString(), brandedSettings(digest), {}, {}, bundle.documentFiles(digest));
    // Colours come out in upper case and with a leading "#", which the file leaves out for sand.
    const Colors expected{{u"primary"_s, u"#2F6FDE"_s}, {u"sand"_s, u"#E4C590"_s}};
    EXPECT_EQ(paper.brandColors(), expected);

    // New bytes under the same digest are not read again.
    paper.setBrandFiles(BrandBundle{{{u"_brand.yml"_s, "color:\n  primary: '#000'\n"}}}.documentFiles(digest));
    // A second reading would give #000000 for primary and no sand.
    EXPECT_EQ(paper.brandColors(), expected);

    // Another digest is read anew.
    const QString other = u"000000000001"_s;
    paper.setBrandFiles(BrandBundle{{{u"_brand.yml"_s, "color:\n  primary: '#000'\n"}}}.documentFiles(other));
    paper.setSettings(brandedSettings(other));
    // The short form doubles each digit, so #000 becomes #000000.
    EXPECT_EQ(paper.brandColors(), (Colors{{u"primary"_s, u"#000000"_s}}));
}

TEST(BrandColorsTest, NoBrandOrNoFilesGiveNoColoursUntilTheFilesArrive)
{
    PaperContent plain;
    EXPECT_TRUE(plain.brandColors().isEmpty());

    const QString digest = u"3fa0c2e19b7d"_s;
    PaperContent paper(QString(), brandedSettings(digest), {}, {}, {});
    // This empty answer must not be kept for the digest, or the files arriving next would go
    // unnoticed.
    EXPECT_TRUE(paper.brandColors().isEmpty());
    paper.setBrandFiles(BrandBundle{{{u"_brand.yml"_s, "color:\n  primary: '#abc'\n"}}}.documentFiles(digest));
    EXPECT_EQ(paper.brandColors(), (Colors{{u"primary"_s, u"#AABBCC"_s}}));
}

TEST(BrandColorsTest, AnUnreadableBrandIsLoggedOnce)
{
    const QString digest = u"3fa0c2e19b7d"_s;
    PaperContent paper(QString(), brandedSettings(digest), {}, {},
        BrandBundle{{{u"_brand.yml"_s, "- not a brand\n"}}}.documentFiles(digest));
    criticalLines = 0;
    const QtMessageHandler previous = qInstallMessageHandler(countCritical);
    EXPECT_TRUE(paper.brandColors().isEmpty());
    // The failed reading is remembered as well: asking again logs nothing more.
    EXPECT_TRUE(paper.brandColors().isEmpty());
    qInstallMessageHandler(previous);
    EXPECT_EQ(criticalLines, 1);
}

} // namespace
} // namespace lumivarka
