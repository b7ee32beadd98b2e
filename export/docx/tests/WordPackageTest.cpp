/*
 * Writes small Word packages and reads them back to check which parts they hold, in what order,
 * with which compression and under which relationship ids. The parts helper supplies a body, real
 * styles and properties. Pictures, links and ordered lists are registered on the WordPackage
 * before write is called. Ids come from one running counter, so the order of those calls decides
 * the numbers, and write gives the following ones to the parts it adds itself.
 */
#include "export/docx/WordPackage.h"
#include "ToolRunner.h"
#include "export/docx/WordDesign.h"

#include <gtest/gtest.h>

using namespace lumivarka;
using namespace lumivarka::docx;

namespace {

// Prints the entries in the order of the ZIP directory, each with its compression method: 8 is
// deflated, 0 is stored.
const char* const kEntries = R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    for i in z.infolist():
        print('%s|%d' % (i.filename, i.compress_type))
)";

// Only the leading signature is real and the rest is filler, so these pass as PNG and JPEG by
// their first bytes but can't be decoded.
const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(200, 'p');
const QByteArray jpeg = QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray(200, 'j');

// Header and footer stay unset, so a test that wants them has to fill them in before calling
// write.
WordPackage::Parts parts(const QString& body)
{
    PaperSettings settings;
    WordPackage::Parts p;
    p.body = body;
    p.styles = WordDesign::fromSettings(settings, 0, QStringLiteral("Times New Roman"), std::nullopt).stylesXML();
    // The ampersand tests escaping in the core properties, and the two authors show how several
    // names are joined into one creator.
    p.properties = {QStringLiteral("Salt & Pepper"), {QStringLiteral("Ada Byron"), QStringLiteral("Alan Turing")},
        QStringLiteral("en")};
    return p;
}

QStringList list(std::initializer_list<const char*> items)
{
    QStringList out;
    for (const char* item : items)
        out << QString::fromUtf8(item);
    return out;
}

QStringList entries(const QByteArray& docx)
{
    testtools::TempFile file(docx, QStringLiteral("p.docx"));
    // The script's output keeps the archive order, so the callers compare positions as well as
    // names.
    const auto r = testtools::python(QString::fromUtf8(kEntries), {file.path()});
    return QString::fromUtf8(r.output).split(u'\n', Qt::SkipEmptyParts);
}

QByteArray entry(const QByteArray& docx, const QString& name)
{
    return testtools::unpack(docx).value(name);
}

} // namespace

TEST(WordPackage, APlainPaperHasNinePartsAndThreeDocumentRelationships)
{
    WordPackage package;
    const auto docx = package.write(parts(QStringLiteral("<w:p><w:r><w:t>Hi</w:t></w:r></w:p>")), WordPageSetup{});
    ASSERT_TRUE(docx.has_value());
    // The content types come first and the document's relationships last, after all the parts
    // without media. Every entry is deflated.
    EXPECT_EQ(entries(*docx),
        (list({"[Content_Types].xml|8", "_rels/.rels|8", "docProps/core.xml|8", "docProps/app.xml|8",
            "word/document.xml|8", "word/styles.xml|8", "word/numbering.xml|8", "word/settings.xml|8",
            "word/_rels/document.xml.rels|8"})));
    const QByteArray rels = entry(*docx, QStringLiteral("word/_rels/document.xml.rels"));
    EXPECT_TRUE(rels.contains("Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                              "styles\" Target=\"styles.xml\""));
    EXPECT_TRUE(rels.contains("Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                              "settings\""));
    // With no picture, link, header or footer, the three fixed relationships use up rId1 to rId3
    // and nothing follows.
    EXPECT_FALSE(rels.contains("rId4"));
    EXPECT_FALSE(entry(*docx, QStringLiteral("[Content_Types].xml")).contains("header"));

    const QByteArray core = entry(*docx, QStringLiteral("docProps/core.xml"));
    EXPECT_TRUE(core.contains("<dc:title>Salt &amp; Pepper</dc:title><dc:creator>Ada Byron; Alan Turing</dc:creator>"
                              "<dc:language>en</dc:language></cp:coreProperties>"));
    EXPECT_TRUE(core.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<"));
    // The single line feed is the one after the XML declaration, so the rest of the part has to be
    // on one line.
    EXPECT_EQ(core.count('\n'), 1);

    // Both abstract numberings with nine levels, and the bullet instance, always.
    const QByteArray numbering = entry(*docx, QStringLiteral("word/numbering.xml"));
    // Two abstract numberings of nine levels each make 18.
    EXPECT_EQ(numbering.count("<w:lvl "), 18);
    // Without ordered lists the bullet instance is the only one, which is why the closing tag of
    // the part follows it directly.
    EXPECT_TRUE(numbering.contains("<w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num></w:numbering>"));
    // Levels count from zero, so level 8 is the ninth: its placeholder is %9 and its indent is 360
    // * (8 + 2) = 3600.
    EXPECT_TRUE(numbering.contains("<w:lvl w:ilvl=\"8\"><w:start w:val=\"1\"/><w:numFmt w:val=\"decimal\"/>"
                                   "<w:lvlText w:val=\"%9.\"/><w:lvlJc w:val=\"left\"/><w:pPr><w:ind w:left=\"3600\""));
}

// Word reads "%1." as "the number of level 1, then a full stop"; a level text
// that was filled in by our own formatting numbers every item alike.
TEST(WordPackage, EveryListLevelHasItsPlaceholderAndIndent)
{
    // Reads the part with a real XML parser and prints five fields for each level: numbering,
    // level, format, text and left indent.
    const char* const levels = R"(
import sys, zipfile, xml.etree.ElementTree as ET
w = '{http://schemas.openxmlformats.org/wordprocessingml/2006/main}'
with zipfile.ZipFile(sys.argv[1]) as z:
    root = ET.fromstring(z.read('word/numbering.xml'))
for a in root.iter(w + 'abstractNum'):
    for l in a.iter(w + 'lvl'):
        print('%s|%s|%s|%s|%s' % (a.get(w + 'abstractNumId'), l.get(w + 'ilvl'),
            l.find(w + 'numFmt').get(w + 'val'), l.find(w + 'lvlText').get(w + 'val'),
            l.find(w + 'pPr/' + w + 'ind').get(w + 'left')))
)";
    WordPackage package;
    package.orderedLists = {{1, 0}};
    const auto docx = package.write(parts(QStringLiteral("<w:p/>")), WordPageSetup{});
    ASSERT_TRUE(docx.has_value());
    testtools::TempFile file(*docx, QStringLiteral("p.docx"));
    const auto read = testtools::python(QString::fromUtf8(levels), {file.path()});
    ASSERT_EQ(read.exitCode, 0) << read.output.constData();
    QStringList expected;
    // The three bullets repeat by level modulo 3, so level 4 gets the second one again.
    const QString bullets[] = {QStringLiteral("\u2022"), QStringLiteral("\u25E6"), QStringLiteral("\u25AA")};
    for (int abstract = 0; abstract < 2; ++abstract) {
        for (int level = 0; level < 9; ++level) {
            // All five values go into a single arg call, which replaces the markers in one pass.
            // With chained calls, a level text such as "%4." inserted early would itself be taken
            // for a marker. Level 3 of the decimal numbering gives "1|3|decimal|%4.|1800".
            expected << QStringLiteral("%1|%2|%3|%4|%5")
                            .arg(QString::number(abstract), QString::number(level),
                                abstract == 0 ? QStringLiteral("bullet") : QStringLiteral("decimal"),
                                abstract == 0 ? bullets[level % 3]
                                              : QStringLiteral("%") + QString::number(level + 1) + u'.',
                                QString::number(360 * (level + 2)));
        }
    }
    EXPECT_EQ(QString::fromUtf8(read.output).split(u'\n', Qt::SkipEmptyParts), expected);
    // A quoted %4 without the full stop would be a template marker that was never filled in; the
    // proper level text is "%4." and does not match.
    EXPECT_FALSE(entry(*docx, QStringLiteral("word/numbering.xml")).contains("\"%4\""));
}

TEST(WordPackage, PicturesListsHeaderAndFooterAreRegisteredInOrder)
{
    WordPackage package;
    const WordPicture first{png, QStringLiteral("png"), 10, 10, 0};
    const WordPicture second{jpeg, QStringLiteral("jpeg"), 10, 10, 0};
    // Has the bytes of the first picture but another size. It must get rId1 again, so pictures are
    // recognised by their bytes and a repeat uses up no id.
    const WordPicture sameBytes{png, QStringLiteral("png"), 99, 99, 0};
    // Declared as PNG but without the signature. It is deflated below while the other two are
    // stored, so the declared format alone does not decide the compression.
    const WordPicture other{QByteArray(300, 'z'), QStringLiteral("png"), 1, 1, 0};
    EXPECT_EQ(package.pictureRelationshipID(first), QStringLiteral("rId1"));
    // Links draw from the same counter as pictures, which is why the next new picture gets rId3.
    EXPECT_EQ(package.addRelationship(QStringLiteral("hyperlink"), QStringLiteral("https://x.org/?a=1&b=2"), true),
        QStringLiteral("rId2"));
    EXPECT_EQ(package.pictureRelationshipID(second), QStringLiteral("rId3"));
    EXPECT_EQ(package.pictureRelationshipID(sameBytes), QStringLiteral("rId1"));
    EXPECT_EQ(package.pictureRelationshipID(other), QStringLiteral("rId4"));
    package.orderedLists = {{3, 0}, {1, 2}};

    auto p = parts(QStringLiteral("<w:p/>"));
    WordPageSetup setup;
    setup.runningHead = QStringLiteral("Head");
    setup.showsPageNumbers = true;
    // The header and footer text goes in through the parts, while the setup is also handed to
    // write, which places the references in the section.
    p.header = setup.headerXML();
    p.footer = setup.footerXML();
    const auto docx = package.write(p, setup);
    ASSERT_TRUE(docx.has_value());

    const QStringList names = entries(*docx);
    // Skips the first seven entries, the same kind as in a plain paper. Header and footer come
    // between the settings and the relationships, and the media follow last, numbered by distinct
    // picture: the repeated one adds no file.
    EXPECT_EQ(names.mid(7),
        (list({"word/settings.xml|8", "word/header1.xml|8", "word/footer1.xml|8", "word/_rels/document.xml.rels|8",
            "word/media/image1.png|0", "word/media/image2.jpeg|0", "word/media/image3.png|8"})));
    const QByteArray rels = entry(*docx, QStringLiteral("word/_rels/document.xml.rels"));
    EXPECT_TRUE(rels.contains("Target=\"https://x.org/?a=1&amp;b=2\" TargetMode=\"External\"/>"));
    // rId1 to rId4 were given out before write, the three fixed parts take the next three, and so
    // the header gets rId8 and the footer rId9.
    EXPECT_TRUE(rels.contains("Id=\"rId8\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                              "header\" Target=\"header1.xml\""));
    EXPECT_TRUE(rels.contains("Id=\"rId9\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                              "footer\" Target=\"footer1.xml\""));
    const QByteArray document = entry(*docx, QStringLiteral("word/document.xml"));
    // The footer part is referenced twice, for ordinary pages and for the first page, whereas the
    // header is referenced for ordinary pages only.
    EXPECT_TRUE(
        document.contains("<w:headerReference w:type=\"default\" r:id=\"rId8\"/><w:footerReference "
                          "w:type=\"default\" r:id=\"rId9\"/><w:footerReference w:type=\"first\" r:id=\"rId9\"/>"));
    const QByteArray numbering = entry(*docx, QStringLiteral("word/numbering.xml"));
    // Ordered lists start at numId 2 because 1 is the bullet instance. Each entry holds the start
    // value and then the level: {3, 0} restarts level 0 at 3, and {1, 2} restarts level 2 at 1.
    // Both share abstract numbering 1 and differ only in the override.
    EXPECT_TRUE(numbering.contains("<w:num w:numId=\"2\"><w:abstractNumId w:val=\"1\"/><w:lvlOverride w:ilvl=\"0\">"
                                   "<w:startOverride w:val=\"3\"/></w:lvlOverride></w:num><w:num w:numId=\"3\">"
                                   "<w:abstractNumId w:val=\"1\"/><w:lvlOverride w:ilvl=\"2\"><w:startOverride "
                                   "w:val=\"1\"/></w:lvlOverride></w:num>"));
    const QByteArray types = entry(*docx, QStringLiteral("[Content_Types].xml"));
    EXPECT_LT(types.indexOf("/word/header1.xml"), types.indexOf("/word/footer1.xml"));

    testtools::TempFile file(*docx, QStringLiteral("p.docx"));
    EXPECT_EQ(testtools::malformedParts(file.path()), QStringList());
}

TEST(WordPackage, PythonDocxReadsTheHandBuiltBody)
{
    // One styled paragraph and one single-cell table, written by hand so that only the package is
    // tested and not the conversion of a manuscript.
    const QString body = QStringLiteral(
        "<w:p><w:pPr><w:pStyle w:val=\"Heading1\"/></w:pPr><w:r><w:t>Methods</w:t></w:r></w:p>"
        "<w:tbl><w:tblPr><w:tblW w:w=\"0\" w:type=\"auto\"/></w:tblPr><w:tblGrid><w:gridCol w:w=\"2000\"/></w:tblGrid>"
        "<w:tr><w:tc><w:p><w:r><w:t>cell</w:t></w:r></w:p></w:tc></w:tr></w:tbl>");
    WordPackage package;
    const auto docx = package.write(parts(body), WordPageSetup{});
    ASSERT_TRUE(docx.has_value());
    // Writing the package has been checked by now, so only the reading back is skipped.
    if (testtools::pythonWithDocx().isEmpty())
        GTEST_SKIP() << "python-docx is not installed";
    testtools::TempFile file(*docx, QStringLiteral("p.docx"));
    const auto r = testtools::run(testtools::pythonWithDocx(),
        {QStringLiteral("-c"), QStringLiteral(R"(
import sys, docx
d = docx.Document(sys.argv[1])
print([(p.style.name, p.text) for p in d.paragraphs])
print(d.tables[0].cell(0, 0).text, d.core_properties.title, d.core_properties.author)
)"),
            file.path()});
    ASSERT_EQ(r.exitCode, 0) << r.output.toStdString();
    // The cell text is missing from the first line because python-docx lists only paragraphs
    // directly in the body. It reports the style as 'Heading 1', found through the id Heading1,
    // and gives the title with its ampersand unescaped.
    EXPECT_EQ(QString::fromUtf8(r.output),
        QStringLiteral("[('Heading 1', 'Methods')]\ncell Salt & Pepper Ada Byron; Alan Turing\n"));
}
