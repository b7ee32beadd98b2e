/*
 * Builds small papers and supplements in memory, joins them through the appendix code and reads
 * the result back with command-line PDF tools, so page count, text, geometry and pixels are
 * checked from outside. Each supplement in the settings is paired with its bytes through its
 * stored name, the key of the map handed to appendingAppendix() and appendixPDF(). The fixture
 * writes those bytes to a temporary directory because the tools take paths. A test whose tool is
 * absent skips instead of failing, but expectations checked before that point still count.
 */
#include "export/pdf/SupplementAppendix.h"

#include "export/pdf/PDFExporter.h"
#include "export/pdf/PDFPages.h"
#include "model/Supplement.h"
#include "testing/ImageTesting.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextDocument>

using namespace Qt::StringLiterals;

namespace lumivarka::SupplementExport {
namespace {

using lumivarka::testing::pngBytes;

// What is kept of one tool run. Standard error is not captured, so failure messages built from
// `output` show standard output alone.
struct AppendixTool {
    int exitCode = -1;
    QString output;
};

// Empty only when the program is not found on the search path. Callers can therefore tell an
// absent tool, which skips the test, from one that ran and reported a problem through its exit
// code.
std::optional<AppendixTool> runAppendixTool(const QString& program, const QStringList& arguments)
{
    if (QStandardPaths::findExecutable(program).isEmpty())
        return std::nullopt;
    QProcess process;
    process.start(program, arguments);
    // Blocks for up to 60 seconds; the exit code and the output are read only after this wait.
    process.waitForFinished(60000);
    return AppendixTool{process.exitCode(), QString::fromUtf8(process.readAllStandardOutput())};
}

// A PDF of `pages` A4 pages, each saying "Sheet <n>".
QByteArray sheets(int pages)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // At 72 dots per inch one painter unit is one point. With the margins at zero, (60, 100) below
    // is measured from the corner of the sheet itself.
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF());
    QPainter painter(&writer);
    QFont font(u"Liberation Sans"_s);
    font.setPointSize(30);
    painter.setFont(font);
    for (int i = 1; i <= pages; ++i) {
        // The writer already starts on a first page, so a break before sheet 1 would put a blank
        // page in front.
        if (i > 1)
            writer.newPage();
        painter.drawText(QPointF(60, 100), u"Sheet %1"_s.arg(i));
    }
    // Ending the painter completes the PDF in the buffer; returning the bytes before this would
    // hand back an unfinished document.
    painter.end();
    return bytes;
}

// `storedName` must equal the key under which a test supplies the bytes. `fileName` is the name
// readers see, as in the note "see big.csv".
Supplement supplement(const QString& title, const QString& fileName, const QString& storedName)
{
    Supplement s;
    s.title = title;
    s.fileName = fileName;
    s.storedName = storedName;
    return s;
}

// The exported paper the appendix is appended to: one page.
QByteArray paper(PaperSize size = PaperSize::a4)
{
    QTextDocument text(u"The paper itself."_s);
    return pdf::renderPages(nullptr, text, size, {}, {});
}

// A new fixture object is made for each test, so each has its own directory, removed with its
// contents when the test ends.
class Appendix : public ::testing::Test {
protected:
    // Overwrites a file of the same name. pages() uses the default name, so a file needed after a
    // later pages() call has to be given another one. The file is closed, and so flushed, when the
    // function returns, before a tool opens the path.
    QString write(const QByteArray& bytes, const QString& name = u"out.pdf"_s)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // The page count and the text of each page.
    std::optional<QStringList> pages(const QByteArray& bytes)
    {
        // Both tools have to be present; if either is absent the result is empty and the caller
        // skips.
        const QString path = write(bytes);
        const auto check = runAppendixTool(u"qpdf"_s, {u"--check"_s, path});
        const auto text = runAppendixTool(u"pdftotext"_s, {u"-layout"_s, path, u"-"_s});
        if (!check || !text)
            return std::nullopt;
        // A damaged file can still yield text, so its structure is checked separately from what
        // pdftotext extracts.
        EXPECT_EQ(check->exitCode, 0) << check->output.toStdString();
        // pdftotext ends each page with a form feed, so two pages split into three pieces, the
        // last one empty. Dropping it makes the list size the page count.
        QStringList result = text->output.split(u'\f');
        result.removeLast();
        return result;
    }

    QTemporaryDir m_dir;
};

// Covers three ways to have nothing to draw: bytes without a listed supplement, a listed file of a
// kind that is not drawn, and a listed file whose bytes are absent. The input has to come back
// unchanged, not merely as an equivalent PDF that was saved again.
TEST_F(Appendix, NothingToDrawLeavesTheExportByteForByte)
{
    using Joined = std::expected<QByteArray, QString>;
    const QByteArray input = paper();
    PaperSettings settings;
    // Comparing with a filled `Joined` checks success and content at once, since an error value
    // would not be equal to it.
    EXPECT_EQ(appendingAppendix(input, settings, {{u"a.pdf"_s, sheets(1)}}), Joined(input));
    settings.supplements = {
        supplement(u"Archive"_s, u"data.zip"_s, u"a.zip"_s), supplement(u"Missing"_s, u"table.csv"_s, u"gone.csv"_s)};
    EXPECT_EQ(appendingAppendix(input, settings, {{u"a.zip"_s, QByteArray("PK\x03\x04 zipped", 11)}}), Joined(input));
    // Without a drawable supplement there is no document at all, as opposed to a PDF with no
    // pages.
    EXPECT_FALSE(appendixPDF(settings, {{u"a.zip"_s, "PK"}}));
}

// A paper the appendix cannot be joined to is a failure that says why, never
// the paper handed on as if the supplements were in it.
TEST_F(Appendix, AnAppendixThatCannotBeJoinedSaysWhy)
{
    PaperSettings settings;
    settings.supplements = {supplement(u"Sheets"_s, u"sheets.pdf"_s, u"s.pdf"_s)};
    // The supplement itself can be drawn here, so the failure comes from the paper's bytes alone.
    const auto joined = appendingAppendix("not a pdf", settings, {{u"s.pdf"_s, sheets(1)}});
    ASSERT_FALSE(joined.has_value());
    EXPECT_FALSE(joined.error().isEmpty());

    // The same supplement now goes through the whole exporter, which takes the bytes from
    // `supplementFiles` under the stored name. One page of paper and one sheet make the two pages
    // expected below.
    ExportInputs inputs{.manuscript = u"The paper itself.\n"_s, .settings = settings};
    inputs.supplementFiles = {{u"s.pdf"_s, sheets(1)}};
    const ExportResult exported = pdf::PDFExporter::exportPDF(inputs);
    ASSERT_TRUE(exported.has_value()) << exported.error().text.toStdString();
    EXPECT_EQ(exported->contentType, ExportContentType::pdf);
    const auto text = pages(exported->data);
    if (!text)
        GTEST_SKIP() << "poppler-utils are not installed";
    ASSERT_EQ(text->size(), 2);
    EXPECT_TRUE(text->at(1).contains(u"Sheets"_s));
}

// Joins four sheets to a one-page paper and checks the order of pages, the header on each sheet,
// the page sizes and the place of a rotated sheet.
TEST_F(Appendix, PdfPagesArePlacedUnderTheHeaderOneByOne)
{
    PaperSettings settings;
    // The upper-case ending checks that a PDF is drawn without needing a lower-case ".pdf".
    settings.supplements = {supplement(u"Field sheets"_s, u"Sheets.PDF"_s, u"s.pdf"_s)};
    // The second sheet is turned a quarter: it is fitted landscape.
    const QString source = write(sheets(4), u"sheets.pdf"_s);
    const QString rotated = m_dir.filePath(u"rotated.pdf"_s);
    const auto rotate = runAppendixTool(u"qpdf"_s, {source, u"--rotate=+90:2"_s, rotated});
    if (!rotate) {
        GTEST_SKIP() << "qpdf is not installed";
    }
    QFile file(rotated);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // A failed join becomes an empty array here, which then shows up as a failed qpdf check in
    // pages().
    const QByteArray out = appendingAppendix(paper(), settings, {{u"s.pdf"_s, file.readAll()}}).value_or(QByteArray());
    const auto text = pages(out);
    if (!text) {
        GTEST_SKIP() << "poppler-utils are not installed";
    }
    ASSERT_EQ(text->size(), 5);
    EXPECT_TRUE(text->at(0).contains(u"The paper itself."_s));
    // The paper takes index 0, so the index of a page equals the number of the sheet on it.
    for (int i = 1; i <= 4; ++i) {
        EXPECT_TRUE(text->at(i).contains(u"Supplement S1 · Field sheets"_s)) << text->at(i).toStdString();
        EXPECT_TRUE(text->at(i).contains(u"Sheet %1"_s.arg(i))) << text->at(i).toStdString();
    }
    const QString path = write(out, u"joined.pdf"_s);
    // The paper's pages and the appendix's alike, at the exact A4 size.
    const auto info = runAppendixTool(u"pdfinfo"_s, {u"-f"_s, u"1"_s, u"-l"_s, u"5"_s, path});
    ASSERT_TRUE(info);
    // pdfinfo prints one size line per page in the range, so five matches mean that no page has
    // another size.
    EXPECT_EQ(info->output.count(u"595.2 x 841.8 pts (A4)"_s), 5) << info->output.toStdString();
    // The rotated sheet, 841.8 wide as it is shown, is scaled to the content
    // width of 487.2 points: its drawing ends 74 + 841.8 × 487.2 / 841.8 ×
    // (595.2 / 841.8) ≈ 418 points down the page; the upright ones run on.
    const auto box = runAppendixTool(u"pdftotext"_s, {u"-bbox"_s, u"-f"_s, u"3"_s, u"-l"_s, u"3"_s, path, u"-"_s});
    ASSERT_TRUE(box);
    static const QRegularExpression word(
        u"<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">Sheet</word>"_s);
    const auto sheet = word.match(box->output);
    ASSERT_TRUE(sheet.hasMatch()) << box->output.toStdString();
    // The captures are xMin, yMin, xMax and yMax in that order. The word must lie between 54 and
    // 595.2 − 54 = 541.2 across and between 74 and 74 + 344.5 = 418.5 down, with one point of
    // tolerance on each side.
    EXPECT_GE(sheet.captured(1).toDouble(), 54 - 1);
    EXPECT_LE(sheet.captured(3).toDouble(), 595.2 - 54 + 1);
    EXPECT_GE(sheet.captured(2).toDouble(), 74 - 1);
    EXPECT_LE(sheet.captured(4).toDouble(), 74 + 344.5 + 1);
}

TEST_F(Appendix, ImagesAreDrawnAtTheirSizeCentredAtTheTopAndNeverEnlarged)
{
    PaperSettings settings;
    settings.paperSize = PaperSize::usLetter;
    settings.supplements
        = {supplement(u"Photo"_s, u"photo.png"_s, u"p.png"_s), supplement(u"Wide"_s, u"wide.png"_s, u"w.png"_s)};
    const auto appendix = appendixPDF(
        settings, {{u"p.png"_s, pngBytes({100, 50}, Qt::red)}, {u"w.png"_s, pngBytes({2000, 100}, Qt::blue)}});
    ASSERT_TRUE(appendix);
    const QString path = write(*appendix);
    const QString prefix = m_dir.filePath(u"page"_s);
    // At 72 dots per inch one pixel is one point, so the pixel positions below can be read as page
    // coordinates.
    const auto rendered = runAppendixTool(u"pdftoppm"_s, {u"-r"_s, u"72"_s, u"-png"_s, path, prefix});
    if (!rendered) {
        GTEST_SKIP() << "pdftoppm is not installed";
    }
    const QImage first(prefix + u"-1.png"_s);
    const QImage second(prefix + u"-2.png"_s);
    ASSERT_EQ(first.size(), QSize(612, 792));
    // 100 × 50 points centred on the content area (x 54 to 558), from y 74.
    const auto isRed
        = [&](int x, int y) { return first.pixelColor(x, y).red() > 200 && first.pixelColor(x, y).blue() < 60; };
    // The image spans x 256 to 356 and y 74 to 124. The second and third probes sit two points
    // inside opposite corners, and the three negative ones lie just below, left of and above it,
    // so an enlarged or shifted image fails.
    EXPECT_TRUE(isRed(306, 99));
    EXPECT_TRUE(isRed(258, 76));
    EXPECT_TRUE(isRed(354, 122));
    EXPECT_FALSE(isRed(306, 130));
    EXPECT_FALSE(isRed(250, 99));
    EXPECT_FALSE(isRed(306, 70));
    // 2000 wide is scaled to the 504-point content width: 25.2 points high.
    const auto isBlue
        = [&](int x, int y) { return second.pixelColor(x, y).blue() > 200 && second.pixelColor(x, y).red() < 60; };
    // The scale is 504 / 2000 = 0.252, so the image ends at y 74 + 25.2 = 99.2: row 97 is still
    // blue and row 102 no longer is.
    EXPECT_TRUE(isBlue(56, 80));
    EXPECT_TRUE(isBlue(556, 97));
    EXPECT_FALSE(isBlue(306, 102));
}

TEST_F(Appendix, TextFilesRunOverPagesAndStopAfterAHundred)
{
    QString lines;
    for (int i = 1; i <= 150; ++i)
        lines += u"line %1 of the measurements\n"_s.arg(i);
    QByteArray big;
    for (int i = 0; i < 8000; ++i)
        big += "row " + QByteArray::number(i) + " 12.5 13.25 7.0\n";
    PaperSettings settings;
    settings.typeface = EditorTypeface::serif;
    settings.supplements = {supplement(u"Readings"_s, u"readings.txt"_s, u"r.txt"_s),
        supplement(u"Latin"_s, u"notes.md"_s, u"l.md"_s), supplement(u"Everything"_s, u"big.csv"_s, u"b.csv"_s)};
    // The byte E9 followed by a space is not valid UTF-8, so "Café" can appear only if the text is
    // read as Latin-1 instead.
    const auto appendix = appendixPDF(
        settings, {{u"r.txt"_s, lines.toUtf8()}, {u"l.md"_s, QByteArray("Caf\xe9 au lait")}, {u"b.csv"_s, big}});
    ASSERT_TRUE(appendix);
    const auto text = pages(*appendix);
    if (!text) {
        GTEST_SKIP() << "poppler-utils are not installed";
    }
    // 150 lines of 8.5-point type at 1.15 take three pages; the Latin-1 file
    // one; the big file 100 pages and the note.
    ASSERT_EQ(text->size(), 3 + 1 + 101);
    EXPECT_TRUE(text->at(0).contains(u"line 1 of"_s));
    EXPECT_TRUE(text->at(2).contains(u"line 150 of"_s));
    EXPECT_FALSE(text->at(1).contains(u"line 1 of"_s));
    EXPECT_TRUE(text->at(3).contains(u"Supplement S2 · Latin"_s));
    EXPECT_TRUE(text->at(3).contains(u"Café au lait"_s)) << text->at(3).toStdString();
    // Collapsing white space lets the pattern match even where the note is wrapped over several
    // lines.
    const QString note = text->back().simplified();
    static const QRegularExpression counted(u"… ([\\d,]+) more characters — see big\\.csv\\."_s);
    const auto match = counted.match(note);
    ASSERT_TRUE(match.hasMatch()) << note.toStdString();
    // The count is printed with thousands separators, which the number conversion would not
    // accept.
    const qsizetype left = match.captured(1).remove(u',').toLongLong();
    // The last row shown plus the rows left make up the file.
    const QString shownLast = text->at(text->size() - 2).trimmed().section(u'\n', -1).trimmed();
    // Each row carries its own number, so the text of a whole row occurs once in the file and its
    // position is unambiguous.
    const qsizetype lastShown = big.indexOf(shownLast.toUtf8() + "\n");
    ASSERT_GE(lastShown, 0) << shownLast.toStdString();
    // Start of the last shown row, its length, its line feed and the characters left must add up
    // to the file size. Characters can be compared with bytes because the file is pure ASCII.
    EXPECT_EQ(lastShown + shownLast.size() + 1 + left, big.size());
}

TEST_F(Appendix, HeadersNumberSupplementsByTheirPlaceAndFitTheLine)
{
    PaperSettings settings;
    settings.supplements = {supplement(u"First"_s, u"a.txt"_s, u"a.txt"_s),
        supplement(u"Second and only "_s + u"with a very long title "_s.repeated(8), u"b.txt"_s, u"b.txt"_s),
        supplement(u"Third"_s, u"c.txt"_s, u"c.txt"_s)};
    EXPECT_EQ(appendixHeader(settings, 0), u"Supplement S1 · First"_s);
    // Only the second supplement has bytes, so one page is drawn, yet its header must say S2: the
    // number is the place in the settings, not a count of what was drawn.
    const auto appendix = appendixPDF(settings, {{u"b.txt"_s, "contents"}});
    ASSERT_TRUE(appendix);
    const auto text = pages(*appendix);
    if (!text) {
        GTEST_SKIP() << "poppler-utils are not installed";
    }
    ASSERT_EQ(text->size(), 1);
    const QString header = text->front().trimmed().section(u'\n', 0, 0).trimmed();
    EXPECT_TRUE(header.startsWith(u"Supplement S2 · Second and only"_s)) << header.toStdString();
    // The title repeats a phrase eight times, too long for one line, so the header has to be cut
    // and end in an ellipsis.
    EXPECT_TRUE(header.endsWith(QChar(0x2026))) << header.toStdString();
}

} // namespace
} // namespace lumivarka::SupplementExport
