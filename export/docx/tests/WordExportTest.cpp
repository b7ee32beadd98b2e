/*
 * Exports whole papers through exportWord and looks at the resulting package from the outside.
 * Some checks search the unpacked XML for links, ids and exact fragments; others hand the file to
 * unzip, python-docx or LibreOffice and compare what those read back. The large tests share the
 * crossrefs.md fixture and paperSettings, so a change to either shifts the expected counts,
 * captions and reading order. Where python-docx or LibreOffice is not installed, the part that
 * needs it is skipped.
 */
#include "export/docx/WordExport.h"
#include "ToolRunner.h"
#include "testing/ImageTesting.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>

using namespace lumivarka;
using namespace lumivarka::docx;
using namespace Qt::StringLiterals;

namespace {

using lumivarka::testing::imageBytes;
using lumivarka::testing::pngBytes;
using lumivarka::testing::pointPerPixel;

QString fixture(const char* name)
{
    // A fixture that can't be opened yields an empty string, so the trouble first shows in the
    // expectations of the calling test.
    QFile f(QStringLiteral(LUMIVARKA_TEST_FIXTURES "/") + QString::fromUtf8(name));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

PaperSettings paperSettings()
{
    PaperSettings settings;
    // The line feeds around the title must be trimmed and the ampersand escaped: the core
    // properties are later expected to hold exactly "Growth &amp; Decay" between the title tags.
    settings.titlePage.title = QStringLiteral("\nGrowth & Decay\n");
    AuthorEntry author;
    author.name = QStringLiteral("Ada Byron");
    settings.titlePage.structuredAuthors = {author};
    for (int i = 1; i <= 40; ++i) {
        Reference r;
        // The number is padded to two digits, so the keys run from ref01 to ref40 and have to
        // match the citations in the fixture.
        r.key = QStringLiteral("ref%1").arg(i, 2, 10, QLatin1Char('0'));
        r.author = QStringLiteral("Author%1, Ann").arg(i);
        r.year = 1980 + i;
        r.title = QStringLiteral("Study number %1 & more").arg(i);
        settings.references.append(r);
    }
    // The headings are compared below as bare words such as 'Introduction', with no section number
    // in front.
    settings.numberSections = false;
    settings.showsRunningHead = true;
    settings.preprint.showsStamp = true;
    settings.preprint.showsNotice = true;
    settings.preprint.showsLineNumbers = true;
    return settings;
}

QSet<QString> captures(const QString& text, const QString& pattern)
{
    // A set drops repeats. The uniqueness checks rely on this: if two elements shared an id, the
    // set would be smaller than the number of elements.
    QSet<QString> out;
    auto it = QRegularExpression(pattern).globalMatch(text);
    while (it.hasNext())
        out.insert(it.next().captured(1));
    return out;
}

} // namespace

TEST(WordExport, PaperWithCrossReferencedTablesEquationsAndLongReferenceListOpensClean)
{
    const QMap<QString, QByteArray> media
        = {{QStringLiteral("growth.png"), imageBytes("PNG", QSize(300, 150), QColor(30, 120, 200))},
            {QStringLiteral("mark.bmp"), imageBytes("BMP", QSize(20, 20), QColor(30, 120, 200))}};
    // The date is passed in so that the footer can be compared with "March 5, 2024" on whatever
    // day the test runs.
    const auto exported = exportWord({.manuscript = fixture("crossrefs.md"),
        .settings = paperSettings(),
        .media = media,
        .today = Date::fromDateTime(QDateTime(QDate(2024, 3, 5), QTime(12, 0)))});
    // Stops here on failure, because everything below dereferences the result.
    ASSERT_TRUE(exported.has_value()) << exported.error().text.toStdString();
    EXPECT_EQ(exported->contentType, ExportContentType::docx);
    const QByteArray docx = exported->data;
    testtools::TempFile file(docx, QStringLiteral("paper.docx"));

    // With -t unzip reads every entry and checks its CRC, so exit code 0 covers the archive itself
    // before the XML is looked at.
    EXPECT_EQ(testtools::run(QStringLiteral("unzip"), {QStringLiteral("-tq"), file.path()}).exitCode, 0);
    EXPECT_EQ(testtools::malformedParts(file.path()), QStringList());

    const auto parts = testtools::unpack(docx);
    const QString document = QString::fromUtf8(parts.value(QStringLiteral("word/document.xml")));
    const QString rels = QString::fromUtf8(parts.value(QStringLiteral("word/_rels/document.xml.rels")));

    // Every internal link lands on a bookmark, and every relationship a part
    // names exists: dangling ones are what makes a word processor offer repair.
    const QSet<QString> anchors = captures(document, QStringLiteral("w:anchor=\"([^\"]+)\""));
    const QSet<QString> bookmarks
        = captures(document, QStringLiteral("w:bookmarkStart w:id=\"\\d+\" w:name=\"([^\"]+)\""));
    // These three prove that links to a table, an equation and a section were written. Without
    // them the loop below would pass on an empty set.
    EXPECT_TRUE(anchors.contains(QStringLiteral("p_tbl1")));
    EXPECT_TRUE(anchors.contains(QStringLiteral("p_eq2")));
    EXPECT_TRUE(anchors.contains(QStringLiteral("p_methods")));
    for (const QString& anchor : anchors)
        EXPECT_TRUE(bookmarks.contains(anchor)) << anchor.toStdString();
    const QSet<QString> bookmarkIDs = captures(document, QStringLiteral("w:bookmarkStart w:id=\"(\\d+)\""));
    // Bookmark ids pair a start with its end, so each start needs an id of its own.
    EXPECT_EQ(bookmarkIDs.size(), document.count(QStringLiteral("<w:bookmarkStart ")));
    const QSet<QString> relIDs = captures(rels, QStringLiteral("Id=\"(rId\\d+)\""));
    // Links and header or footer references use r:id while pictures use r:embed, so both spellings
    // are collected before being looked up in the relationships.
    for (const QString& used : captures(document, QStringLiteral("r:(?:id|embed)=\"(rId\\d+)\"")))
        EXPECT_TRUE(relIDs.contains(used)) << used.toStdString();
    const QSet<QString> drawingIDs = captures(document, QStringLiteral("<wp:docPr id=\"(\\d+)\""));
    // Drawing ids have to be unique in the document too, including when equations and figures are
    // mixed.
    EXPECT_EQ(drawingIDs.size(), document.count(QStringLiteral("<wp:docPr ")));

    // Front matter leaves line numbering out; the body from the first heading on is numbered.
    EXPECT_TRUE(
        document.contains(QStringLiteral("<w:p><w:pPr><w:pStyle w:val=\"Notice\"/><w:suppressLineNumbers/></w:pPr>"
                                         "<w:r><w:t xml:space=\"preserve\">Preprint \u2014 not peer-reviewed</w:t>")));
    EXPECT_TRUE(
        document.contains(QStringLiteral("<w:p><w:pPr><w:pStyle w:val=\"Title\"/><w:suppressLineNumbers/></w:pPr>")));
    // The paragraph properties close straight after the style, which shows that this heading has
    // no suppressLineNumbers element.
    EXPECT_TRUE(
        document.contains(QStringLiteral("<w:p><w:pPr><w:pStyle w:val=\"Heading1\"/></w:pPr><w:bookmarkStart")));

    // Unresolved things degrade to text.
    EXPECT_TRUE(document.contains(QStringLiteral("Figure\u00A0?")));
    // A citation whose key is not in the reference list keeps the key visible with a question
    // mark.
    EXPECT_TRUE(document.contains(QStringLiteral("[nokey?]")));
    // A lone dollar sign must stay text and not open a formula.
    EXPECT_TRUE(document.contains(QStringLiteral("costs $5")));
    // The PNG passes through unchanged; the BMP and the equations are drawn as PNG.
    QStringList mediaNames;
    for (auto it = parts.cbegin(); it != parts.cend(); ++it) {
        if (it.key().startsWith(QStringLiteral("word/media/"))) {
            mediaNames << it.key();
            EXPECT_TRUE(it.value().startsWith("\x89PNG")) << it.key().toStdString();
        }
    }
    // Five parts for the five inline pictures counted by python-docx further down, so each picture
    // here has its own media part.
    EXPECT_EQ(mediaNames.size(), 5);
    EXPECT_TRUE(parts.values().contains(media.value(QStringLiteral("growth.png"))));
    EXPECT_TRUE(
        QString::fromUtf8(parts.value(QStringLiteral("word/footer1.xml"))).contains(QStringLiteral("March 5, 2024")));
    EXPECT_TRUE(QString::fromUtf8(parts.value(QStringLiteral("docProps/core.xml")))
                    .contains(QStringLiteral("<dc:title>Growth &amp; Decay</dc:title>")));

    // The skip comes this late so that all the checks above still run on a machine without
    // python-docx.
    if (testtools::pythonWithDocx().isEmpty())
        GTEST_SKIP() << "python-docx is not installed";
    // The script prints one line per fact, in the order in which the lines are indexed below.
    // Lists are printed in Python's repr form, so a non-breaking space inside a caption arrives as
    // the four characters \xa0.
    const auto r = testtools::run(testtools::pythonWithDocx(),
        {QStringLiteral("-c"), QStringLiteral(R"(
import sys, docx
from docx.oxml.ns import qn
d = docx.Document(sys.argv[1])
# Cross-references sit in w:hyperlink, which Paragraph.text leaves out.
def text(element):
    return ''.join('|' if e.tag == qn('w:br') else (e.text or '') for e in element.iter(qn('w:t'), qn('w:br')))
styles = [p.style.name for p in d.paragraphs]
print('title', [p.text for p in d.paragraphs if p.style.name == 'Title'])
print('headings', [p.text for p in d.paragraphs if p.style.name.startswith('Heading')])
print('captions', [text(p._p) for p in d.paragraphs if p.style.name.lower() == 'caption'])
print('tables', len(d.tables), [len(t.columns) for t in d.tables])
print('pictures', len(d.inline_shapes))
print('bibliography', styles.count('Bibliography'))
print('cell', text(d.tables[2].cell(1, 2)._tc))
)"),
            file.path()});
    ASSERT_EQ(r.exitCode, 0) << r.output.toStdString();
    const QStringList lines = QString::fromUtf8(r.output).split(u'\n', Qt::SkipEmptyParts);
    // One line for each print call. It is an assertion because the indexes up to lines[6] would
    // otherwise run past the end.
    ASSERT_EQ(lines.size(), 7) << r.output.toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("title ['Growth & Decay']"));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("headings ['Introduction', 'Methods'"))) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].contains(QStringLiteral("'References'"))) << lines[1].toStdString();
    // The default labels stack the caption text under the bold label and number.
    EXPECT_EQ(lines[2],
        QStringLiteral("captions ['The model', 'Figure 1|Growth over time', 'Figure 2|A drawn mark', "
                       "'Table 1|Results by group, see Equation\\xa01', 'Table 2|Sizes']"));
    // Two equation tables of three columns around the data tables.
    EXPECT_EQ(lines[3], QStringLiteral("tables 4 [3, 3, 3, 1]"));
    // Two display equations, one inline formula, the figure and the drawn mark.
    EXPECT_EQ(lines[4], QStringLiteral("pictures 5"));
    // Forty entries and the one for the key the library lacks.
    EXPECT_EQ(lines[5], QStringLiteral("bibliography 41"));
    // Reads the third table, second row, third column, as indexes start at zero. This line prints
    // a plain string, not a list, so the non-breaking space arrives as the character itself.
    EXPECT_EQ(lines[6], QStringLiteral("cell as Figure\u00A01"));
}

TEST(WordExport, LogoFitsTwoHundredByThirtySixPointsAndIsNeverEnlarged)
{
    // One pixel counts as one point here and a point is 12700 EMU. 400 x 40 is limited by width:
    // 200/400 gives 200 x 20 pt, or 2540000 x 254000. 50 x 72 is limited by height: 36/72 gives 25
    // x 36 pt. 100 x 20 already fits and keeps its size.
    const struct {
        int width, height;
        const char* extent; // in EMU; null: no logo paragraph
    } cases[] = {
        {400, 40, "cx=\"2540000\" cy=\"254000\""},
        {100, 20, "cx=\"1270000\" cy=\"254000\""},
        {50, 72, "cx=\"317500\" cy=\"457200\""},
    };
    for (const auto& c : cases) {
        const QByteArray bytes = pngBytes(QSize(c.width, c.height), Qt::red, pointPerPixel);
        PaperSettings settings;
        MetadataField logo;
        logo.label = QStringLiteral("Logo");
        // The field holds a path with a folder while the media map is keyed by the bare file name,
        // so the lookup has to work without the folder.
        logo.value = QStringLiteral("media/logo.png");
        settings.titlePage.customFields = {logo};
        const auto docx = exportWord({.manuscript = QStringLiteral("Text.\n"),
            .settings = settings,
            .media = {{QStringLiteral("logo.png"), bytes}}});
        ASSERT_TRUE(docx.has_value());
        const QString document
            = QString::fromUtf8(testtools::unpack(docx->data).value(QStringLiteral("word/document.xml")));
        // The needle starts at the body tag, which also proves that the logo is the very first
        // paragraph.
        EXPECT_TRUE(document.contains(u"<w:body><w:p><w:r><w:drawing><wp:inline distT=\"0\" distB=\"0\" distL=\"0\" "
                                      u"distR=\"0\"><wp:extent "_s
            + QString::fromUtf8(c.extent)))
            << c.width << "x" << c.height;
    }

    PaperSettings settings;
    MetadataField logo;
    logo.label = QStringLiteral("Logo");
    // No media is supplied, so the logo can't be found. The export must still succeed and simply
    // write no drawing.
    logo.value = QStringLiteral("media/absent.png");
    settings.titlePage.customFields = {logo};
    const auto docx = exportWord({.manuscript = QStringLiteral("Text.\n"), .settings = settings});
    ASSERT_TRUE(docx.has_value());
    EXPECT_FALSE(testtools::unpack(docx->data).value(QStringLiteral("word/document.xml")).contains("<w:drawing>"));
}

TEST(WordExport, LibreOfficeConvertsTheDocumentWithTextInOrder)
{
    if (!testtools::haveTool(QStringLiteral("soffice")))
        GTEST_SKIP() << "LibreOffice is not installed";
    const QMap<QString, QByteArray> media
        = {{QStringLiteral("growth.png"), imageBytes("PNG", QSize(300, 150), QColor(30, 120, 200))}};
    // The media map holds only growth.png, so mark.bmp can't be found. The conversion has to work
    // all the same, and the caption of the drawn mark is not among the texts expected below.
    const auto docx = exportWord({.manuscript = fixture("crossrefs.md"), .settings = paperSettings(), .media = media});
    ASSERT_TRUE(docx.has_value());
    testtools::TempFile file(docx->data, QStringLiteral("paper.docx"));
    const auto convert = testtools::run(QStringLiteral("soffice"),
        {QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("pdf"),
            QStringLiteral("--outdir"), file.dir(), file.path()},
        300000);
    ASSERT_EQ(convert.exitCode, 0) << convert.output.toStdString();
    const QString pdf = file.dir() + QStringLiteral("/paper.pdf");
    // LibreOffice can exit with 0 without having written anything, so the output file is checked
    // as well. It takes its base name from paper.docx.
    ASSERT_TRUE(QFile::exists(pdf)) << convert.output.toStdString();
    // By now the conversion itself has been proved, so a missing pdftotext ends the test as
    // passed, not skipped.
    if (!testtools::haveTool(QStringLiteral("pdftotext")))
        return;
    // simplified() folds line breaks and non-breaking spaces into single plain spaces, so the
    // phrases below match wherever the PDF wraps its lines.
    const QString text
        = QString::fromUtf8(testtools::run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}).output)
              .simplified();
    // Cross-references, a citation, the captions and the reference list, in reading order.
    const QStringList inOrder = {QStringLiteral("summarised in Table 1 and Table 2"), QStringLiteral("Author1"),
        QStringLiteral("The model"), QStringLiteral("Growth over time"), QStringLiteral("Results by group"),
        QStringLiteral("Sizes"), QStringLiteral("References"), QStringLiteral("Study number 40")};
    // Each piece is searched for only after the end of the last one found, which is what checks
    // the order. A piece that is missing leaves the position alone, so the remaining ones are
    // still tested.
    qsizetype from = 0;
    for (const QString& piece : inOrder) {
        const qsizetype at = text.indexOf(piece, from);
        EXPECT_GE(at, 0) << piece.toStdString() << " in " << text.toStdString();
        if (at >= 0)
            from = at + piece.size();
    }
}

TEST(WordExport, FailureMessageLeadsWithTheSheetsSentence)
{
    // A classic ZIP end record counts entries in 16 bits, so 65535 is the most it can hold and
    // 65536 is the first count to fail. The message puts the general sentence first and the cause
    // after the colon.
    EXPECT_EQ(wordExportFailureMessage({ZipWriteError::Kind::TooManyEntries, {}, 65536}),
        QStringLiteral("The Word document couldn't be written: The Word file would hold 65536 parts; it can hold "
                       "at most 65535."));
}
