/*
 * Runs the exporter from manuscript text and settings to finished PDF bytes and judges the result
 * from outside, by writing the bytes to a temporary file and reading it with the poppler command
 * line tools. The theme test needs no tool, since it compares the sizes the exporter derives from
 * style and paper. The others skip when a tool is not installed, so a skip says nothing about the
 * output. The caption tests share a reader that turns the tool's word boxes into page sizes and
 * words with positions.
 */
#include "export/pdf/PDFExporter.h"
#include "export/pdf/PDFPagination.h"
#include "testing/ImageTesting.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace lumivarka::pdf {
namespace {

// Nothing means the program is not on the path, which callers turn into a skip; an empty string
// means it ran and printed nothing. The exit code and the error stream are not looked at, so a
// failing tool shows up as missing output in the checks that follow.
std::optional<QString> exporterToolOutput(const QString& program, const QStringList& arguments)
{
    if (QStandardPaths::findExecutable(program).isEmpty())
        return std::nullopt;
    QProcess process;
    process.start(program, arguments);
    // Waits at most 30 seconds; after that, whatever has been printed so far is returned.
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

TEST(PDFExporter, ThemeFitsFiguresAndTablesToTheColumnAndPage)
{
    // The sizes are in points and follow from the page with its 72 point margins. A4 leaves 595.2
    // - 144 = 451.2 across, so a journal column is (451.2 - 22) / 2 = 214.6 and the margin style's
    // column is 451.2 - 130 - 16 = 305.2. On US Letter the journal column is (468 - 22) / 2 = 223.
    // Tables stop 48 short of the text height: 841.8 - 144 - 48 = 649.8 on A4, and 792 - 144 - 48
    // = 600 on US Letter.
    struct Case {
        PDFStyle style;
        PaperSize size;
        double figureMaxWidth;
        double tableMaxHeight;
        bool captionsInMargin;
    };
    const QList<Case> cases{
        {PDFStyle::manuscript, PaperSize::a4, 440, 649.8, false},
        {PDFStyle::report, PaperSize::usLetter, 440, 600, false},
        {PDFStyle::journal, PaperSize::a4, 214.6, 649.8, false},
        {PDFStyle::journal, PaperSize::usLetter, 223, 600, false},
        {PDFStyle::margin, PaperSize::a4, 305.2, 649.8, true},
    };
    for (const Case& c : cases) {
        PaperSettings settings;
        settings.pdfStyle = c.style;
        settings.paperSize = c.size;
        // The same spacing is set in each case, to show that it reaches the theme whatever the
        // style.
        settings.lineSpacing = LineSpacing::doubled;
        const PaperTheme theme = PDFExporter::theme(settings);
        // The widths come from sums of fractions, so they are compared with a tiny tolerance; the
        // line height is compared exactly.
        EXPECT_NEAR(theme.figureMaxWidth, c.figureMaxWidth, 1e-9);
        EXPECT_NEAR(theme.tableMaxHeight, c.tableMaxHeight, 1e-9);
        EXPECT_EQ(theme.captionsInMargin, c.captionsInMargin);
        EXPECT_EQ(theme.bodyLineHeightMultiple, 2.0);
        EXPECT_FALSE(theme.rendersInteractiveChrome);
    }
}

TEST(PDFExporter, RendersThePaperWithItsSettings)
{
    PaperSettings settings;
    settings.titlePage.title = u"On Rivers"_s;
    settings.pdfStyle = PDFStyle::journal;
    settings.paperSize = PaperSize::usLetter;
    settings.showsPageNumbers = true;
    settings.preprint.showsLineNumbers = true;
    // The text has no title heading and the request brings no entry for smith2020. The title must
    // therefore come from the settings, and the citation must print as [smith2020?] instead of
    // vanishing or failing the export.
    const QString manuscript = u"## Introduction\n\nAs shown before [@smith2020], rivers run downhill.\n"_s;
    const ExportResult exported = PDFExporter::exportPDF({.manuscript = manuscript, .settings = settings});
    ASSERT_TRUE(exported.has_value()) << exported.error().text.toStdString();
    EXPECT_EQ(exported->contentType, ExportContentType::pdf);
    const QByteArray bytes = exported->data;
    // The checks up to here need no outside tool, so they hold on machines where the rest is
    // skipped.
    ASSERT_TRUE(bytes.startsWith("%PDF-"));

    QTemporaryDir dir;
    const QString path = dir.filePath(u"paper.pdf"_s);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    const auto info = exporterToolOutput(u"pdfinfo"_s, {path});
    const auto text = exporterToolOutput(u"pdftotext"_s, {path, u"-"_s});
    if (!info || !text) {
        GTEST_SKIP() << "poppler-utils are not installed";
    }
    EXPECT_TRUE(info->contains(u"612 x 792 pts"_s)) << info->toStdString();
    // Line breaks become single blanks, so a phrase is found even where the layout wraps it.
    const QString words = text->simplified();
    EXPECT_TRUE(words.contains(u"[smith2020?]"_s)) << words.toStdString();
    EXPECT_LT(words.indexOf(u"On Rivers"_s), words.indexOf(u"Introduction"_s)) << words.toStdString();
    // The preparation writes the title line; it carries no number, and the
    // first line after it is line 1.
    EXPECT_TRUE(words.startsWith(u"On Rivers 1 "_s)) << words.toStdString();
}

TEST(PDFExporter, FiguresSurviveTheSplitIntoFrontAndColumns)
{
    const QByteArray png = lumivarka::testing::pngBytes(QSize(40, 20), Qt::darkGreen);
    // The manuscript style sets one flow, while journal and margin divide the text into front
    // matter and columns; the picture has to come through both ways.
    for (const PDFStyle style : {PDFStyle::manuscript, PDFStyle::journal, PDFStyle::margin}) {
        PaperSettings settings;
        settings.titlePage.title = u"On Rivers"_s;
        settings.pdfStyle = style;
        const QString manuscript = u"## Gauges\n\nText before.\n\n![The gauge](gauge.png)\n\nText after.\n"_s;
        // A failed render becomes an empty file, for which pdfimages lists nothing, so it fails
        // the count below.
        const QByteArray bytes
            = PDFExporter::render(manuscript, settings, {{u"gauge.png"_s, png}}).value_or(QByteArray());
        QTemporaryDir dir;
        const QString path = dir.filePath(u"paper.pdf"_s);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        const auto images = exporterToolOutput(u"pdfimages"_s, {u"-list"_s, path});
        if (!images) {
            GTEST_SKIP() << "pdfimages is not installed";
        }
        // Two header lines, then one line per image drawn.
        EXPECT_GE(images->split(u'\n', Qt::SkipEmptyParts).size(), 3) << images->toStdString();
    }
}

// The page is an index into the list of page sizes, counted from 0. The box is in points with y
// growing downward from the top of the page.
struct FigureCaptionWord {
    QString text;
    int page = 0;
    QRectF box;
};

struct FigureCaptionPdf {
    QList<QSizeF> pages;
    QList<FigureCaptionWord> words;
};

// The words of the rendered paper with their boxes, as pdftotext reads them;
// nothing when poppler is not installed.
std::optional<FigureCaptionPdf> figureCaptionPdf(const QByteArray& bytes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"paper.pdf"_s);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return std::nullopt;
    file.write(bytes);
    file.close();
    const std::optional<QString> html = exporterToolOutput(u"pdftotext"_s, {u"-bbox"_s, path, u"-"_s});
    if (!html)
        return std::nullopt;
    // Matches either a page tag or a word tag. Groups 1 and 2 hold the page size, groups 3 to 7
    // the word's box and text, so a filled group 1 tells which kind was met.
    static const QRegularExpression token(
        uR"re(<page width="([\d.]+)" height="([\d.]+)">|<word xMin="([\d.-]+)" yMin="([\d.-]+)" xMax="([\d.-]+)" yMax="([\d.-]+)">([^<]*)</word>)re"_s);
    FigureCaptionPdf read;
    for (const QRegularExpressionMatch& match : token.globalMatch(*html)) {
        if (match.capturedLength(1) > 0) {
            // Page tags come before the words they hold, so a word belongs to the page added last;
            // a word met before any page is passed over.
            read.pages.append(QSizeF(match.captured(1).toDouble(), match.captured(2).toDouble()));
        } else if (!read.pages.isEmpty()) {
            const QPointF topLeft(match.captured(3).toDouble(), match.captured(4).toDouble());
            const QPointF bottomRight(match.captured(5).toDouble(), match.captured(6).toDouble());
            read.words.append({match.captured(7), int(read.pages.size()) - 1, QRectF(topLeft, bottomRight)});
        }
    }
    return read;
}

// Numbered words such as "w001 w002 w003" differ from one another, so a lost one can be noticed.
// The padding keeps each at four characters up to a count of 999, which the filter in the page
// test relies on.
QString figureCaptionWords(int count)
{
    QStringList words;
    for (int i = 1; i <= count; ++i)
        words.append(u"w%1"_s.arg(i, 3, 10, QLatin1Char('0')));
    return words.join(u' ');
}

// A figure taller than the room left on its page once ran past the page
// foot, its caption cut; one taller than a page could never be shown whole.
// Every word of the caption must stand inside the text area of its page.
TEST(PDFExporter, FiguresStayInsideTheirPage)
{
    // At a width of 440 points this 4 to 3 picture stands 330 points tall, before its caption is
    // added.
    const QByteArray png = lumivarka::testing::pngBytes(QSize(1600, 1200), Qt::darkGreen);
    // The blank line at the end closes the paragraph, so two repeats give two paragraphs ahead of
    // the figure and push it down the page.
    const QString filler = u"The river carries its gravel down to the plain. "_s.repeated(60) + u"\n\n"_s;
    const struct {
        const char* name;
        PDFStyle style;
        int captionWords;
    } cases[] = {
        {"taller than the room left", PDFStyle::manuscript, 200},
        {"taller than a page", PDFStyle::manuscript, 700},
        {"taller than a column", PDFStyle::journal, 200},
    };
    for (const auto& c : cases) {
        PaperSettings settings;
        settings.pdfStyle = c.style;
        // The alternative text of the picture becomes its caption, so the number of caption words
        // sets how tall the whole figure is.
        const QString manuscript = u"## Gauges\n\n"_s + filler.repeated(2) + u"![Caption "_s
            + figureCaptionWords(c.captionWords) + u" end](gauge.png)\n\n"_s + filler;
        const QByteArray bytes
            = PDFExporter::render(manuscript, settings, {{u"gauge.png"_s, png}}).value_or(QByteArray());
        ASSERT_FALSE(bytes.isEmpty()) << c.name;
        const std::optional<FigureCaptionPdf> read = figureCaptionPdf(bytes);
        if (!read)
            GTEST_SKIP() << "pdftotext is not installed";
        // A set, so a word drawn twice counts once and the final count shows whether any is
        // missing.
        QSet<QString> seen;
        for (const FigureCaptionWord& word : read->words) {
            // Picks out the numbered caption words; no word of the filler or the heading starts
            // with w and has four letters.
            if (!word.text.startsWith(u'w') || word.text.size() != 4)
                continue;
            seen.insert(word.text);
            const QSizeF page = read->pages[word.page];
            // One point of slack at top and bottom allows for glyph boxes that reach slightly past
            // their line.
            EXPECT_GE(word.box.top(), pageMargin - 1) << c.name << " " << word.text.toStdString();
            EXPECT_LE(word.box.bottom(), page.height() - pageMargin + 1) << c.name << " " << word.text.toStdString();
        }
        EXPECT_EQ(seen.size(), c.captionWords) << c.name;
    }
}

// A small picture's caption is as wide as the figures of the page, not as
// the picture, so its words stay whole; its formulas are typeset, not
// printed as "$...$" with the line breaks of the source.
TEST(PDFExporter, CaptionsSetTheirFormulasAndKeepTheirWords)
{
    const QByteArray png = lumivarka::testing::pngBytes(QSize(40, 20), Qt::darkGreen);
    for (const PDFStyle style : {PDFStyle::manuscript, PDFStyle::journal, PDFStyle::margin}) {
        PaperSettings settings;
        settings.pdfStyle = style;
        // The line break inside the formula is deliberate: the formula has to be recognised across
        // two source lines.
        const QString manuscript = u"## Gauges\n\nText before.\n\n"
                                   u"![Measurements of $\\alpha +\n\\beta$ along the riverbanks](gauge.png)\n\n"
                                   u"Text after.\n"_s;
        const QByteArray bytes
            = PDFExporter::render(manuscript, settings, {{u"gauge.png"_s, png}}).value_or(QByteArray());
        const std::optional<FigureCaptionPdf> read = figureCaptionPdf(bytes);
        if (!read)
            GTEST_SKIP() << "pdftotext is not installed";
        QStringList words;
        for (const FigureCaptionWord& word : read->words)
            words.append(word.text);
        const QString text = words.join(u' ');
        // Looks for whole entries in the word list, so "Measurements" split over two lines would
        // not be found.
        for (const QString& whole : {u"Figure"_s, u"Measurements"_s, u"riverbanks"_s})
            EXPECT_TRUE(words.contains(whole)) << whole.toStdString() << " in " << text.toStdString();
        EXPECT_FALSE(text.contains(u'$')) << text.toStdString();
        // The letters "alpha" would appear if the formula's source were printed in place of the
        // Greek sign.
        EXPECT_FALSE(text.contains(u"alpha"_s)) << text.toStdString();
    }
}

} // namespace
} // namespace lumivarka::pdf
