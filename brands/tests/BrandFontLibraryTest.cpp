// Brand fonts: registering a brand's own font files, the faces found for its
// families, embedding permissions, and the names the exports use.
//
// The brand fonts are made at run time from an installed font whose family
// name is rewritten (same length, so every table offset stays), so that the
// family exists only through the brand's files.

#include "brands/BrandFontLibrary.h"
#include "model/PDFStyleParameters.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFontDatabase>
#include <QTextLayout>
#include <QtEndian>

using namespace Qt::StringLiterals;

namespace lumivarka {
namespace {

// A fixed place in the file system. Where the font isn't installed there, the fixture class below
// skips its tests.
const QString sourceFont = u"/usr/share/fonts/truetype/liberation2/LiberationMono-Regular.ttf"_s;
// Has to match the family name stored in the font, as `brandFont` searches the file's bytes for
// it. Its 15 characters set the length of every replacement name.
const QString sourceFamily = u"Liberation Mono"_s;

// Writes the high byte first, the order in which font name tables store UTF-16. The letter L, for
// example, becomes 00 4C.
QByteArray utf16be(const QString& text)
{
    QByteArray bytes;
    for (const QChar c : text) {
        bytes.append(char(c.unicode() >> 8));
        bytes.append(char(c.unicode() & 0xFF));
    }
    return bytes;
}

// Walks the table directory at the start of the font. The number of tables is at byte 4 and the
// 16-byte records start at byte 12, each with its tag first and the table's offset 8 bytes in. The
// third record, for instance, starts at 44 and has its offset at 52. Gives -1 if no record has the
// tag.
qsizetype tableOffset(const QByteArray& font, const char* tag)
{
    const auto u16 = [&](qsizetype at) { return qFromBigEndian<quint16>(font.constData() + at); };
    const auto u32 = [&](qsizetype at) { return qFromBigEndian<quint32>(font.constData() + at); };
    for (quint16 i = 0; i < u16(4); ++i) {
        const qsizetype record = 12 + qsizetype{i} * 16;
        if (font.mid(record, 4) == tag)
            return u32(record + 8);
    }
    return -1;
}

// A copy of the source font whose family is `family` (15 characters) and
// whose OS/2 fsType is `fsType`.
QByteArray brandFont(const QString& family, quint16 fsType)
{
    QFile file(sourceFont);
    // A name of another length would shift what follows it and leave the offsets in the directory
    // wrong, so it gives an empty array, as does a font that can't be opened.
    if (family.size() != sourceFamily.size() || !file.open(QIODevice::ReadOnly))
        return {};
    QByteArray font = file.readAll();
    // A font can store its names both as UTF-16 and in a one-byte encoding, so both forms are
    // replaced. The PostScript name, LiberationMono, has no space and doesn't match, which is why
    // the tests still expect it.
    font.replace(utf16be(sourceFamily), utf16be(family));
    font.replace(sourceFamily.toLatin1(), family.toLatin1());
    const qsizetype os2 = tableOffset(font, "OS/2");
    if (os2 < 0)
        return {};
    // fsType is the fifth 16-bit field of the OS/2 table, hence 8 bytes in.
    qToBigEndian<quint16>(fsType, font.data() + os2 + 8);
    return font;
}

BrandBundle brandWith(const QByteArray& yaml, const QMap<QString, QByteArray>& fonts)
{
    BrandBundle bundle{fonts};
    bundle.files.insert(u"_brand.yml"_s, yaml);
    return bundle;
}

// The brand's id is new on each call, so a lookup with these settings can succeed only through the
// digest.
PaperSettings settingsFollowing(
    const QString& digest, EditorTypeface typeface = EditorTypeface::serif, PDFStyle style = PDFStyle::manuscript)
{
    PaperSettings settings;
    settings.typeface = typeface;
    settings.pdfStyle = style;
    settings.brand = DocumentBrand{.id = QUuid::createUuid(), .name = u"Brand"_s, .digest = digest};
    return settings;
}

class BrandFontLibraryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp also keeps the body of the test from running.
        if (!QFile::exists(sourceFont))
            GTEST_SKIP() << "needs the Liberation Mono font";
    }
};

TEST_F(BrandFontLibraryTest, BrandFontFilesRenderTextInTheirOwnGlyphs)
{
    const QString family = u"Nordlicht Codex"_s;
    // If the family were installed already, finding it later would prove nothing about the brand's
    // files.
    ASSERT_FALSE(QFontDatabase::families().contains(family));
    // The YAML lists a second file that the bundle doesn't hold. It must not keep the first one
    // from being registered.
    const BrandBundle bundle = brandWith("typography:\n  base: Nordlicht Codex\n  fonts:\n"
                                         "    - family: Nordlicht Codex\n      source: google\n"
                                         "      files: [fonts/codex.ttf, fonts/absent.ttf]\n",
        {{u"fonts/codex.ttf"_s, brandFont(family, 0)}});
    BrandFontLibrary library;
    const QString digest = bundle.digest();

    // Without the paper's own files only installed fonts count.
    EXPECT_EQ(library.register_(bundle.files, digest, false), BrandTypefaces{});
    EXPECT_FALSE(QFontDatabase::families().contains(family));

    // Allowed later: made again, with the files (whatever their source kind).
    const BrandTypefaces withFiles = library.register_(bundle.files, digest, true);
    ASSERT_TRUE(withFiles.body);
    EXPECT_EQ(*withFiles.body, (BrandFace{.family = family, .postScriptName = u"LiberationMono"_s, .mayEmbed = true}));
    EXPECT_EQ(library.typefaces(settingsFollowing(digest)), withFiles);
    // A later call without files keeps what was made with them.
    EXPECT_EQ(library.register_(bundle.files, digest, false), withFiles);

    // A paragraph set in the family takes its glyphs from the brand font.
    QTextLayout layout(u"Brand paragraph 123"_s, QFont(family, 14));
    // The calls have to come in this order, and glyph runs exist only once a line has been
    // created.
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    ASSERT_FALSE(runs.isEmpty());
    // Asks the font that really supplied the glyphs. If Qt had fallen back to another font, that
    // font's family would show up here although the layout asked for this one.
    for (const QGlyphRun& run : runs)
        EXPECT_EQ(run.rawFont().familyName(), family);
}

TEST_F(BrandFontLibraryTest, FacesAndEmbeddingFromTheRegisteredFonts)
{
    const BrandBundle bundle = brandWith("typography:\n  base: Nordlicht Sealx\n  headings: Nordlicht Opena\n"
                                         "  fonts:\n    - family: Nordlicht Sealx\n      files: [a.ttf]\n"
                                         "    - family: Nordlicht Opena\n      files: [b.ttf]\n",
        {{u"a.ttf"_s, brandFont(u"Nordlicht Sealx"_s, 0x0002)}, {u"b.ttf"_s, brandFont(u"Nordlicht Opena"_s, 0x0008)}});
    // The two families differ from the one in the test above because Qt's font database is shared
    // by the whole process.
    BrandFontLibrary library;
    const BrandTypefaces faces = library.register_(bundle.files, bundle.digest(), true);
    ASSERT_TRUE(faces.body && faces.heading);
    // Body and heading are judged separately: 0x0002 forbids embedding and 0x0008 allows it, so
    // the notice names just the body family.
    EXPECT_FALSE(faces.body->mayEmbed);
    EXPECT_TRUE(faces.heading->mayEmbed);
    EXPECT_EQ(
        embeddingNotice(faces), u"Nordlicht Sealx doesn't allow embedding, so PDFs use the design's own typeface."_s);
}

TEST(BrandFontEmbeddingTest, FsTypeDecidesEmbedding)
{
    struct Case {
        quint16 fsType;
        bool mayEmbed;
    };
    // The value 2 in the low bits forbids embedding, also beside 0x0100, as 0x0102 shows. With
    // another low bit set, as in 0x0003, it no longer does. 0x0200 refuses whatever else is set:
    // 0x020C is turned down although 0x0004 and 0x0008 on their own are allowed.
    const Case cases[] = {
        {0x0000, true},
        {0x0002, false},
        {0x0004, true},
        {0x0008, true},
        {0x0200, false},
        {0x0100, true},
        {0x0102, false},
        {0x0003, true},
        {0x020C, false},
    };
    for (const Case& c : cases) {
        QByteArray os2(78, '\0');
        qToBigEndian<quint16>(c.fsType, os2.data() + 8);
        EXPECT_EQ(fontMayEmbed(os2), c.mayEmbed) << std::hex << c.fsType;
    }
    EXPECT_TRUE(fontMayEmbed({})) << "no OS/2 table";
    // fsType takes up bytes 8 and 9, so nine bytes end in the middle of it. A table that can't
    // answer counts as allowing embedding.
    EXPECT_TRUE(fontMayEmbed(QByteArray(9, '\x02'))) << "a short table";
}

TEST(BrandFontEmbeddingTest, HeadingThatRepeatsTheBodyFamilyIsNoHeading)
{
    if (!QFontDatabase::families().contains(u"Liberation Serif"_s))
        GTEST_SKIP() << "needs Liberation Serif";
    // The two names differ in case alone, so they are one family and no separate heading face
    // results. The fonts come from the system, which is why the bundle has no font files and the
    // call passes false.
    const BrandBundle bundle = brandWith("typography:\n  base: Liberation Serif\n  headings: LIBERATION SERIF\n", {});
    BrandFontLibrary library;
    const BrandTypefaces faces = library.register_(bundle.files, bundle.digest(), false);
    ASSERT_TRUE(faces.body);
    EXPECT_EQ(faces.body->postScriptName, u"LiberationSerif"_s);
    EXPECT_FALSE(faces.heading);
    // A list at the top level is not a brand. The result is a set without faces, not an error.
    EXPECT_EQ(library.register_(brandWith("- broken\n", {}).files, u"000000000000"_s, true), BrandTypefaces{});
}

TEST(BrandFontEmbeddingTest, ExportFontNames)
{
    const BrandFace body{.family = u"Body Family"_s, .postScriptName = u"BodyPS"_s, .mayEmbed = true};
    const BrandFace heading{.family = u"Head Family"_s, .postScriptName = u"HeadPS"_s, .mayEmbed = true};
    BrandFace locked = heading;
    locked.mayEmbed = false;
    const PDFStyleParameters report = PDFStyleParameters::forStyle(PDFStyle::report);
    const PaperSettings serifReport = settingsFollowing(u"d"_s, EditorTypeface::serif, PDFStyle::report);
    const PaperSettings sansReport = settingsFollowing(u"d"_s, EditorTypeface::sans, PDFStyle::report);
    // The design's own heading font depends on the style's parameters, so the expectation is
    // derived from them and stays right if the report style changes.
    const std::optional<QString> designHeading
        = report.headingsLeanSans ? std::optional(report.sansFace) : std::nullopt;

    struct Case {
        const char* name;
        PaperSettings settings;
        std::optional<BrandTypefaces> brand;
        bool embedding;
        bool postScript;
        ExportFontNames expected;
    };
    // The last flag chooses between PostScript and family names. While embedding, a locked face
    // counts as absent. As soon as one brand face is usable, the design's heading font is no
    // longer filled in: "body only" expects no heading. If none is left, as in the last row, body
    // and heading both fall back to the design.
    const Case cases[] = {
        {"no brand faces", serifReport, std::nullopt, true, true, {report.serifFace, designHeading}},
        {"sans paper without brand", sansReport, std::nullopt, true, true, {report.sansFace, std::nullopt}},
        {"body only", serifReport, BrandTypefaces{body, std::nullopt}, true, true, {u"BodyPS"_s, std::nullopt}},
        {"heading only", sansReport, BrandTypefaces{std::nullopt, heading}, true, false,
            {report.sansFace, u"Head Family"_s}},
        {"both, family names", serifReport, BrandTypefaces{body, heading}, false, false,
            {u"Body Family"_s, u"Head Family"_s}},
        {"locked heading dropped when embedding", serifReport, BrandTypefaces{body, locked}, true, true,
            {u"BodyPS"_s, std::nullopt}},
        {"locked heading kept without embedding", serifReport, BrandTypefaces{body, locked}, false, false,
            {u"Body Family"_s, u"Head Family"_s}},
        {"no usable face", serifReport, BrandTypefaces{std::nullopt, locked}, true, true,
            {report.serifFace, designHeading}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(exportFontNames(c.settings, c.brand, c.embedding, c.postScript), c.expected) << c.name;

    BrandFace lockedBody = body;
    lockedBody.mayEmbed = false;
    // With two locked faces the notice joins both family names, body first.
    EXPECT_EQ(embeddingNotice(BrandTypefaces{lockedBody, locked}),
        u"Body Family and Head Family doesn't allow embedding, so PDFs use the design's own typeface."_s);
    EXPECT_EQ(embeddingNotice(BrandTypefaces{body, heading}), std::nullopt);
    EXPECT_EQ(embeddingNotice(std::nullopt), std::nullopt);

    PaperSettings plain;
    // Settings without a brand have no digest to look up.
    EXPECT_EQ(BrandFontLibrary().typefaces(plain), std::nullopt);
    EXPECT_EQ(BrandFontLibrary().typefaces(serifReport), std::nullopt) << "never registered";
}

} // namespace
} // namespace lumivarka
