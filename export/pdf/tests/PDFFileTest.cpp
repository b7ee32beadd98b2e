/*
 * Takes laid out pages through to a real PDF file and checks it with qpdf and poppler tools: that
 * it is valid, has the right page size and embedded fonts, and holds its words in the right
 * places. One helper renders a fixture paper through theme, title mark, design pass and page
 * renderer; other tests hand small documents straight to the page renderer to look at line
 * numbers, running heads, stamps or margin notes. The fixture class writes the bytes to a
 * temporary directory and returns the path for the tools. Positions are in points from the top
 * left corner of the page, with the text area starting 72 points in. Tests that need a missing
 * tool are skipped.
 */
#include "export/pdf/PDFDesignPass.h"
#include "export/pdf/PDFPages.h"

#include "PdfTesting.h"

#include "model/PDFStyleParameters.h"
#include "richtext/MarkdownRichText.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFontMetricsF>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>

using namespace Qt::StringLiterals;

namespace lumivarka::pdf {
namespace {

// The folder is a string literal set at compile time. A file that cannot be opened is recorded as
// a failure and gives an empty text; the fatal kind of check cannot be used in a function that
// returns a value.
QString fixture(const QString& name)
{
    QFile file(QStringLiteral(LUMIVARKA_TEST_FIXTURES "/") + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return QString::fromUtf8(file.readAll());
}

// Builds the print theme directly from the style's parameters, without the exporter and its
// settings: 11 point serif body, and heading sizes and paragraph spacing taken from the style.
PaperTheme printTheme(PDFStyle style)
{
    const PDFStyleParameters parameters = PDFStyleParameters::forStyle(style);
    PaperTheme theme(EditorTypeface::serif, std::nullopt, DocumentLabels::standard());
    theme.rendersInteractiveChrome = false;
    theme.bodyPointSize = 11;
    theme.headingPointSizes = QList<double>(parameters.headingPointSizes.begin(), parameters.headingPointSizes.end());
    theme.bodyParagraphSpacing = parameters.bodyParagraphSpacing;
    return theme;
}

// The text from `from` on, or up to `to`.
std::unique_ptr<QTextDocument> part(const QTextDocument& text, int from, int to)
{
    // Works on a copy, so the front and the body can both be cut from the same untouched text.
    std::unique_ptr<QTextDocument> copy(text.clone());
    QTextCursor cursor(copy.get());
    // The tail goes first. Removing the head first would shift the text and make `to` point at the
    // wrong place.
    cursor.setPosition(to);
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    cursor.setPosition(0);
    cursor.setPosition(from, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    return copy;
}

// The fixture paper through the design pass and onto pages; the column
// layouts put everything before the first heading after the title above
// the columns.
QByteArray render(PDFStyle style, PaperSize size, const PageChrome& chrome = {})
{
    const PaperTheme theme = printTheme(style);
    auto text = MarkdownRichText::attributedString(fixture(u"rivers.md"_s), theme, {}, {}, {}, {});
    TitlePage titlePage;
    titlePage.title = u"On the Flow of Rivers"_s;
    // The title has to be marked before the design pass and before the search for the first
    // heading, as both go by the mark.
    PDFDesignPass::markDocumentTitle(*text, titlePage);
    PDFDesignPass::apply(style, *text, DocumentLabels::standard(), theme);
    const PDFStyleParameters parameters = PDFStyleParameters::forStyle(style);
    const ColumnGeometry columns{
        parameters.columns, parameters.columnGutter, parameters.marginWidth, parameters.marginGutter};
    // The position is read after the design pass, so that it fits the text as it will be drawn.
    const auto split = PDFDesignPass::firstHeadingAfterTitle(*text);
    if ((style == PDFStyle::journal || style == PDFStyle::margin) && split) {
        // Stops one character early to leave out the separator before the heading, which would
        // otherwise give the front an empty last paragraph. With the heading at 9, the front keeps
        // characters 0 to 7 and drops the separator at 8. The lower bound of 0 covers a heading at
        // the very start.
        auto front = part(*text, 0, std::max(*split - 1, 0));
        auto body = part(*text, *split, text->characterCount() - 1);
        return renderPages(front.get(), *body, size, columns, chrome);
    }
    // Without front matter to set apart, the whole text goes in as the body, also for a column
    // style that has no heading after the title.
    return renderPages(nullptr, *text, size, columns, chrome);
}

struct Tool {
    int exitCode = -1;
    QString output;
};

// Keeps the exit code beside the output, because qpdf reports the result of its check through it.
// Nothing is returned when the program is not installed.
std::optional<Tool> run(const QString& program, const QStringList& arguments)
{
    if (QStandardPaths::findExecutable(program).isEmpty())
        return std::nullopt;
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(30000);
    return Tool{process.exitCode(), QString::fromUtf8(process.readAllStandardOutput())};
}

class PDFFile : public ::testing::Test {
protected:
    // Each call replaces the earlier paper.pdf, so a path is good for the latest bytes. The file
    // object closes on return, which flushes the data before a tool opens it.
    QString write(const QByteArray& bytes)
    {
        const QString path = m_dir.filePath(u"paper.pdf"_s);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // The directory and its files are removed when the test's fixture object is destroyed.
    QTemporaryDir m_dir;
};

QString squeezed(const QString& text)
{
    return text.simplified();
}

TEST_F(PDFFile, EveryStyleMakesAValidPdfWithItsTextInReadingOrder)
{
    struct Case {
        const char* name;
        PDFStyle style;
        PaperSize size;
        QString pageSize;
        std::optional<int> pages; // checked where the style fixes the count
        // The x position where the page is cut in two, or 0 for a single column. For the journal
        // on US Letter it is the 72 margin, the 223 column and half of the 22 gutter: 306, the
        // middle of the 612 point page.
        int gutterX = 0; // of two columns, read one after the other
    };
    // The report and book styles give the title its own page and every
    // chapter a page of its own.
    const QList<Case> cases{
        {"manuscript", PDFStyle::manuscript, PaperSize::a4, u"595.2 x 841.8 pts (A4)"_s, std::nullopt},
        {"journal", PDFStyle::journal, PaperSize::usLetter, u"612 x 792 pts"_s, 1, 72 + 223 + 11},
        {"report", PDFStyle::report, PaperSize::a4, u"595.2 x 841.8 pts (A4)"_s, 5},
        {"book", PDFStyle::book, PaperSize::usLetter, u"612 x 792 pts"_s, 5},
        {"margin", PDFStyle::margin, PaperSize::a4, u"595.2 x 841.8 pts (A4)"_s, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::string name = c.name;
        const QString path = write(render(c.style, c.size));

        const auto check = run(u"qpdf"_s, {u"--check"_s, path});
        if (!check) {
            GTEST_SKIP() << "qpdf is not installed";
        }
        // qpdf exits with 0 when it finds neither errors nor warnings.
        EXPECT_EQ(check->exitCode, 0) << name << check->output.toStdString();

        const auto info = run(u"pdfinfo"_s, {path});
        if (!info) {
            GTEST_SKIP() << "pdfinfo is not installed";
        }
        EXPECT_TRUE(info->output.contains(u"Page size:       "_s + c.pageSize)) << name << info->output.toStdString();
        const auto pages = QRegularExpression(u"Pages:\\s+(\\d+)"_s).match(info->output);
        ASSERT_TRUE(pages.hasMatch()) << name;
        if (c.pages) {
            EXPECT_EQ(pages.captured(1).toInt(), *c.pages) << name;
        }

        const auto fonts = run(u"pdffonts"_s, {path});
        if (!fonts) {
            GTEST_SKIP() << "pdffonts is not installed";
        }
        // After two header lines, one line per font; the embedded column is
        // fifth from the end.
        const QStringList fontLines = fonts->output.split(u'\n', Qt::SkipEmptyParts).mid(2);
        // Without this, a file listing no fonts would pass the loop below unchecked.
        EXPECT_FALSE(fontLines.isEmpty()) << name;
        for (const QString& line : fontLines) {
            // The fields are counted from the end because a font type such as "CID TrueType"
            // contains a blank and shifts the columns counted from the start. A line with too few
            // fields gives an empty string and fails.
            const QStringList fields = line.split(u' ', Qt::SkipEmptyParts);
            EXPECT_EQ(fields.value(fields.size() - 5), u"yes"_s) << name << ": " << line.toStdString();
        }

        // The empty entry stands for the whole page: splitting it gives no extra arguments.
        QStringList crops{QString()};
        if (c.gutterX > 0) {
            // Reads the left part of the page and then the right, so the words of one column are
            // not mixed with those beside them. The tool works at 72 dots per inch by default, so
            // its pixels equal points, and 2000 reaches past the edge of either paper size.
            crops = {u"-x 0 -y 0 -W %1 -H 2000"_s.arg(c.gutterX), u"-x %1 -y 0 -W 2000 -H 2000"_s.arg(c.gutterX)};
        }
        QString words;
        for (const QString& crop : crops) {
            const auto text = run(u"pdftotext"_s, crop.split(u' ', Qt::SkipEmptyParts) + QStringList{path, u"-"_s});
            if (!text) {
                GTEST_SKIP() << "pdftotext is not installed";
            }
            words += squeezed(text->output) + u' ';
        }
        qsizetype at = 0;
        // Each phrase is searched from where the previous one was found, which tests the order as
        // well as the presence.
        for (const QString& expected : {u"On the Flow of Rivers"_s, u"Alder Quist"_s, u"Introduction"_s,
                 u"Rivers carry water from the hills"_s, u"Methods"_s, u"Results"_s, u"the middle reach entirely."_s}) {
            const qsizetype found = words.indexOf(expected, at);
            EXPECT_GE(found, at) << name << ": " << expected.toStdString() << " in " << words.toStdString();
            // A missing phrase gives -1; keeping the larger value leaves the search where it was,
            // so the later phrases are still tested.
            at = std::max(found, at);
        }
    }
}

TEST_F(PDFFile, AnEmptyTextIsOneBlankPage)
{
    QTextDocument empty;
    const QString path = write(renderPages(nullptr, empty, PaperSize::a4, {}, {}));
    const auto info = run(u"pdfinfo"_s, {path});
    if (!info) {
        GTEST_SKIP() << "pdfinfo is not installed";
    }
    // The line end after the 1 keeps a count such as 10 from matching.
    EXPECT_TRUE(info->output.contains(QRegularExpression(u"Pages:\\s+1\\n"_s))) << info->output.toStdString();
}

TEST(PDFPages, FittedLineShortensFromTheEnd)
{
    // The image is never drawn on; it supplies the resolution at which the text is measured, so
    // its size does not matter.
    QImage device(10, 10, QImage::Format_RGB32);
    device.setDotsPerMeterX(2835); // 72 dpi: widths in points
    device.setDotsPerMeterY(2835);
    QFont font(u"DejaVu Sans"_s);
    font.setPointSizeF(9);
    const QFontMetricsF metrics(font, &device);
    const QString head = u"A long running head about rivers and their reaches"_s;
    const double full = metrics.horizontalAdvance(head);

    // A text exactly as wide as the room stays whole. So does one given no room at all, and a
    // single letter that does not fit, instead of shrinking to a bare ellipsis.
    EXPECT_EQ(fittedLine(head, font, full, &device), head);
    EXPECT_EQ(fittedLine(head, font, 0, &device), head);
    EXPECT_EQ(fittedLine(u"W"_s, font, 1, &device), u"W"_s);

    const QString cut = fittedLine(head, font, full / 2, &device);
    EXPECT_TRUE(cut.endsWith(QChar(0x2026))) << cut.toStdString();
    EXPECT_LE(metrics.horizontalAdvance(cut), full / 2);
    // Without its ellipsis the result must be the unchanged beginning of the text.
    EXPECT_TRUE(head.startsWith(cut.chopped(1)));
    // Blanks before the ellipsis are trimmed, and no more is cut than needed.
    EXPECT_FALSE(cut.chopped(1).endsWith(u' '));
    // Adding two more letters would overrun the width, which leaves slack for a trimmed blank and
    // the letter after it.
    EXPECT_GT(metrics.horizontalAdvance(cut) + metrics.horizontalAdvance(u"ab"_s), full / 2);
}

TEST_F(PDFFile, ALongStampStaysLeftOfThePageNumber)
{
    PageChrome chrome;
    chrome.showsPageNumbers = true;
    chrome.stamp = u"Preprint not peer reviewed, posted to the Harbour Institute archive on the first of June, "
                   u"shared under a licence that allows reuse with credit"_s;
    const QString path = write(render(PDFStyle::manuscript, PaperSize::a4, chrome));
    const auto boxes = run(u"pdftotext"_s, {u"-bbox"_s, u"-f"_s, u"1"_s, u"-l"_s, u"1"_s, path, u"-"_s});
    if (!boxes) {
        GTEST_SKIP() << "pdftotext is not installed";
    }
    // The chrome line is the lowest on the page: its words are the page
    // number and the stamp.
    static const QRegularExpression word(
        u"<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"[\\d.]+\">([^<]*)</word>"_s);
    // The y values grow downward, so the largest top belongs to the lowest line.
    double lowest = 0;
    for (const auto& m : word.globalMatch(boxes->output))
        lowest = std::max(lowest, m.captured(2).toDouble());
    std::optional<double> numberLeft;
    double stampRight = 0;
    QStringList stampWords;
    for (const auto& m : word.globalMatch(boxes->output)) {
        // Words within 2 points of the lowest top count as the same line, since text of different
        // sizes can have slightly different tops.
        if (std::abs(m.captured(2).toDouble() - lowest) > 2)
            continue;
        // Only page 1 is read, so its number is the word "1"; the stamp spells out its numbers and
        // cannot be mistaken for it.
        if (m.captured(4) == u"1"_s) {
            numberLeft = m.captured(1).toDouble();
        } else {
            stampRight = std::max(stampRight, m.captured(3).toDouble());
            stampWords.append(m.captured(4));
        }
    }
    ASSERT_TRUE(numberLeft) << boxes->output.toStdString();
    EXPECT_LT(stampRight, *numberLeft);
    // The stamp keeps its beginning and loses its end, so it starts with its first word and closes
    // with an ellipsis.
    EXPECT_EQ(stampWords.value(0), u"Preprint"_s);
    EXPECT_TRUE(stampWords.join(u' ').endsWith(QChar(0x2026))) << stampWords.join(u' ').toStdString();
}

struct PlacedWord {
    double left = 0;
    double top = 0;
    QString text;
};

// The words of one page with their boxes, in the order the file holds them.
std::optional<QList<PlacedWord>> wordsOfPage(const QString& path, int page)
{
    // The same number as first and last page limits the tool to that one page.
    const QString number = QString::number(page);
    const auto boxes = run(u"pdftotext"_s, {u"-bbox"_s, u"-f"_s, number, u"-l"_s, number, path, u"-"_s});
    if (!boxes)
        return std::nullopt;
    static const QRegularExpression word(
        u"<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"[\\d.]+\" yMax=\"[\\d.]+\">([^<]*)</word>"_s);
    QList<PlacedWord> words;
    for (const auto& m : word.globalMatch(boxes->output))
        words.append({m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3)});
    return words;
}

TEST_F(PDFFile, LineNumbersStartAfterTheTitleAndRunOnAcrossPages)
{
    QList<testing::Paragraph> paragraphs{{u"A Title"_s, 1}};
    // Twelve paragraphs of eight sentences each fill more than one page, which the check across
    // pages needs.
    for (int i = 0; i < 12; ++i)
        paragraphs.append({u"Words about rivers that run on over several lines of the page. "_s.repeated(8)});
    auto text = testing::styledText(paragraphs);
    QFont font(u"DejaVu Serif"_s);
    font.setPointSizeF(11);
    text->setDefaultFont(font);
    PageChrome chrome;
    chrome.showsLineNumbers = true;
    // A block's length includes its separator, so this is the position of the first character
    // after the title: "A Title" has 7 characters and the numbering starts at 8.
    chrome.lineNumberStart = text->begin().length();
    const QString path = write(renderPages(nullptr, *text, PaperSize::a4, {}, chrome));

    // Numbers stand left of the text area, which begins at x = 72.
    QList<int> numbers;
    // Holds how many numbers had been collected before each page, so entry 1 is the count of
    // numbered lines on page 1.
    QList<int> pageStarts;
    for (int page = 1; page <= 2; ++page) {
        const auto words = wordsOfPage(path, page);
        if (!words) {
            GTEST_SKIP() << "pdftotext is not installed";
        }
        pageStarts.append(static_cast<int>(numbers.size()));
        std::optional<double> titleTop;
        for (const PlacedWord& word : *words) {
            if (word.text == u"Title"_s)
                titleTop = word.top;
            // A word that is not a number becomes 0 here and breaks the sequence tested at the
            // end.
            if (word.left < 72)
                numbers.append(word.text.toInt());
        }
        if (page == 1) {
            ASSERT_TRUE(titleTop);
            // The first number has to stand clearly lower than the title, which shows that the
            // title line was passed over and not counted.
            const auto firstNumber = std::ranges::find_if(*words, [](const PlacedWord& w) { return w.left < 72; });
            ASSERT_NE(firstNumber, words->end());
            EXPECT_GT(firstNumber->top, *titleTop + 5);
        }
    }
    // Page 1 must hold more than ten numbers and page 2 at least one; otherwise the sequence below
    // would prove nothing about the page change.
    ASSERT_GT(pageStarts[1], 10);
    ASSERT_GT(numbers.size(), pageStarts[1]);
    // One unbroken count from 1 over both pages shows that page 2 goes on and does not start
    // again.
    for (qsizetype i = 0; i < numbers.size(); ++i)
        EXPECT_EQ(numbers[i], i + 1) << "line " << i;
}

TEST_F(PDFFile, RunningHeadAndMarkStayOffTheFirstPage)
{
    QList<testing::Paragraph> paragraphs;
    for (int i = 0; i < 30; ++i)
        paragraphs.append({u"Words about rivers that run on over several lines of the page. "_s.repeated(6)});
    auto text = testing::styledText(paragraphs);
    PageChrome chrome;
    // The body writes "rivers" in small letters, so the capitalised word can come from the running
    // head alone.
    chrome.runningHead = u"Rivers"_s;
    QImage mark(300, 60, QImage::Format_ARGB32);
    mark.fill(Qt::darkBlue);
    chrome.runningMark = mark;
    const QString path = write(renderPages(nullptr, *text, PaperSize::a4, {}, chrome));

    const auto first = wordsOfPage(path, 1);
    const auto second = wordsOfPage(path, 2);
    if (!first || !second) {
        GTEST_SKIP() << "pdftotext is not installed";
    }
    EXPECT_FALSE(std::ranges::any_of(*first, [](const PlacedWord& w) { return w.text == u"Rivers"_s; }));
    const auto head = std::ranges::find_if(*second, [](const PlacedWord& w) { return w.text == u"Rivers"_s; });
    ASSERT_NE(head, second->end());
    // The 300 x 60 mark is drawn 70 x 14; the head follows it 10 points on,
    // above the text area.
    EXPECT_NEAR(head->left, 72 + 80, 1);
    // The head's top lies above 52, at least 20 points clear of the text area.
    EXPECT_LT(head->top, 72 - 20);
}

TEST_F(PDFFile, MarginNotesStandBesideTheirLines)
{
    auto text = testing::styledText(
        {{u"Before the figure."_s}, {u"Figure line"_s}, {u"After the figure, more text follows here."_s}});
    QTextDocument caption;
    caption.setPlainText(u"Figure 1: gauges"_s);
    // Selects the second paragraph without its separator, so the note is tied to that line's
    // characters alone.
    QTextCursor cursor(text->findBlockByNumber(1));
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    QTextCharFormat note;
    // The caption travels as a document fragment inside a character property of the line it
    // belongs to; the page renderer finds it there and sets it in the margin.
    note.setProperty(propertyID(TextAttribute::paperMarginNote), QVariant::fromValue(QTextDocumentFragment(&caption)));
    // Merging adds the property and keeps the formatting the characters already have.
    cursor.mergeCharFormat(note);
    // One column without a gutter, then a margin column 130 wide set 16 away: 451.2 - 130 - 16
    // leaves the 305.2 point text column on A4.
    const ColumnGeometry margin{1, 0, 130, 16};
    const QString path = write(renderPages(nullptr, *text, PaperSize::a4, margin, {}));

    const auto words = wordsOfPage(path, 1);
    if (!words) {
        GTEST_SKIP() << "pdftotext is not installed";
    }
    const auto line = std::ranges::find_if(*words, [](const PlacedWord& w) { return w.text == u"Figure"_s; });
    const auto gauges = std::ranges::find_if(*words, [](const PlacedWord& w) { return w.text == u"gauges"_s; });
    ASSERT_NE(line, words->end());
    ASSERT_NE(gauges, words->end());
    // The margin column begins 16 points right of the 305.2-point column.
    EXPECT_GE(gauges->left, 72 + 305.2 + 16 - 1);
    // The first word right of x = 377, where the text column ends, begins the note; its top has to
    // lie within 3 points of the line that carries it.
    const auto noteStart = std::ranges::find_if(*words, [](const PlacedWord& w) { return w.left > 72 + 305; });
    EXPECT_NEAR(noteStart->top, line->top, 3);
}

} // namespace
} // namespace lumivarka::pdf
