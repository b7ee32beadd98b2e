// The gallery: a fixture paper in every style with all the page chrome on,
// written as page images (pdftoppm) beside the tests in pdf-gallery/, and
// checked by word positions (pdftotext -bbox) and pixel regions.

#include "export/pdf/PDFExporter.h"
#include "testing/ImageTesting.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace lumivarka::pdf {
namespace {

using lumivarka::testing::pngBytes;

// The A4 page in points, as pdftotext reports it with y counted down from the top edge. Less the
// margin on each side, the text area is 451.2 by 697.8 points.
constexpr double pageWidth = 595.2;
constexpr double pageHeight = 841.8;
constexpr double galleryMargin = 72;

// One word element of the -bbox output. Since y grows downwards, top is the smaller of the two
// vertical edges.
struct BoxedWord {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
    QString text;
};

// An empty optional means only that the program was not found. The exit code is not passed on, so
// a run that fails or times out shows up as empty or partial output.
std::optional<QString> galleryToolOutput(const QString& program, const QStringList& arguments)
{
    if (QStandardPaths::findExecutable(program).isEmpty())
        return std::nullopt;
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The words of every page.
QList<QList<BoxedWord>> wordsByPage(const QString& bbox)
{
    // The lazy group ends each match at its own closing tag, and the dot has to match line breaks
    // because a page's words stand on separate lines.
    static const QRegularExpression page(u"<page [^>]*>(.*?)</page>"_s, QRegularExpression::DotMatchesEverythingOption);
    // The captures come in the order of BoxedWord's fields, which the positional initialiser below
    // relies on. Entities in the text stay as written.
    static const QRegularExpression word(
        u"<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"_s);
    QList<QList<BoxedWord>> pages;
    for (const auto& p : page.globalMatch(bbox)) {
        QList<BoxedWord> words;
        for (const auto& m : word.globalMatch(p.captured(1)))
            words.append({m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(),
                m.captured(4).toDouble(), m.captured(5)});
        // A page without words is appended too, so that pages[n - 1] stays page n.
        pages.append(words);
    }
    return pages;
}

bool isNumber(const QString& text)
{
    // The anchors demand a word of digits alone, so that toInt can read it; "12." and "3a" are
    // refused.
    static const QRegularExpression digits(u"^\\d+$"_s);
    return digits.match(text).hasMatch();
}

// Whether the region holds pixels of the logo's dark red.
bool hasLogoInk(const QImage& image, QRect region)
{
    // QRect's bottom and right are the last rows and columns inside it, hence the inclusive
    // bounds: QRect(74, 74, 140, 32) covers x 74 to 213 and y 74 to 105.
    for (int y = region.top(); y <= region.bottom(); ++y) {
        for (int x = region.left(); x <= region.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Qt::darkRed is (128, 0, 0). White paper fails on green and blue, black text on red,
            // and the dark green gauge on both red and green.
            if (c.red() > 90 && c.green() < 40 && c.blue() < 40)
                return true;
        }
    }
    return false;
}

TEST(PDFGallery, EveryStyleShowsItsChromeWhereItBelongs)
{
    // Both tools are looked up before any work, so the optional dereferenced for pdftotext below
    // holds a value. pdffonts is left out here, as its checks are skipped when it is absent.
    if (QStandardPaths::findExecutable(u"pdftoppm"_s).isEmpty()
        || QStandardPaths::findExecutable(u"pdftotext"_s).isEmpty()) {
        GTEST_SKIP() << "poppler-utils are not installed";
    }
    QFile fixture(QStringLiteral(LUMIVARKA_TEST_FIXTURES "/gallery.md"));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    const QString manuscript = QString::fromUtf8(fixture.readAll());
    // The logo's 4:1 shape is what gives the sizes checked below, 144 by 36 and 56 by 14. The keys
    // are bare file names, while the Logo field refers to the same image under media/.
    const QMap<QString, QByteArray> media{
        {u"logo.png"_s, pngBytes({400, 100}, Qt::darkRed)}, {u"gauge.png"_s, pngBytes({300, 120}, Qt::darkGreen)}};
    QDir gallery(QDir::current().filePath(u"pdf-gallery"_s));
    ASSERT_TRUE(gallery.mkpath(u"."_s));

    struct Style {
        PDFStyle style;
        QString name;
        EditorTypeface typeface;
        QString bodyFont; // the installed family's PostScript name
    };
    const QList<Style> styles{
        {PDFStyle::manuscript, u"manuscript"_s, EditorTypeface::sans, u"LiberationSans"_s},
        {PDFStyle::journal, u"journal"_s, EditorTypeface::serif, u"CharisSIL"_s},
        {PDFStyle::report, u"report"_s, EditorTypeface::sans, u"Lato"_s},
        {PDFStyle::book, u"book"_s, EditorTypeface::serif, u"TeXGyrePagella"_s},
        {PDFStyle::margin, u"margin"_s, EditorTypeface::sans, u"Lato"_s},
    };
    for (const auto& [style, name, typeface, bodyFont] : styles) {
        const std::string label = name.toStdString();
        PaperSettings settings;
        settings.titlePage.title = u"On the Flow of Rivers"_s;
        settings.titlePage.customFields = {MetadataField{QUuid::createUuid(), u"Logo"_s, u"media/logo.png"_s},
            MetadataField{QUuid::createUuid(), u"Running title"_s, u"Rivers"_s}};
        settings.pdfStyle = style;
        settings.typeface = typeface;
        settings.paperSize = PaperSize::a4;
        settings.showsRunningHead = true;
        settings.showsPageNumbers = true;
        settings.logoOnEveryPage = true;
        settings.preprint.showsLineNumbers = true;
        settings.preprint.showsNotice = true;
        const QString path = gallery.filePath(name + u".pdf"_s);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // A failed render writes an empty file, which then has no pages for the page count check
        // to accept.
        file.write(PDFExporter::render(manuscript, settings, media).value_or(QByteArray()));
        // Closing flushes the bytes to disk before the external tools open the path.
        file.close();
        // Every font embedded, the body in the installed stand-in for the style's face.
        if (const auto fonts = galleryToolOutput(u"pdffonts"_s, {path})) {
            // The first two rows are the column titles and the dashes beneath them.
            const QStringList rows = fonts->split(u'\n', Qt::SkipEmptyParts).mid(2);
            EXPECT_TRUE(std::ranges::any_of(rows,
                [&](const QString& row) {
                    const QString font = row.section(u' ', 0, 0);
                    // The hyphen keeps a style suffix apart from a longer family name: Lato-Bold
                    // passes for Lato, LatoX does not.
                    return font == bodyFont || font.startsWith(bodyFont + u'-');
                }))
                << label << ": " << fonts->toStdString();
            for (const QString& row : rows) {
                const QStringList fields = row.split(u' ', Qt::SkipEmptyParts);
                // Counted from the end, because a type such as "CID TrueType" holds a space. The
                // last five fields are emb, sub, uni and the two numbers of the object ID; a row
                // with fewer fields gives an empty string and fails.
                EXPECT_EQ(fields.value(fields.size() - 5), u"yes"_s) << label << ": " << row.toStdString();
            }
        }
        // At 72 dots per inch one pixel is one point, so the regions below can be given in page
        // points. The last argument is the prefix of the image names.
        ASSERT_TRUE(galleryToolOutput(u"pdftoppm"_s, {u"-r"_s, u"72"_s, u"-png"_s, path, gallery.filePath(name)}));
        const QList<QList<BoxedWord>> pages
            = wordsByPage(*galleryToolOutput(u"pdftotext"_s, {u"-bbox"_s, path, u"-"_s}));
        ASSERT_GE(pages.size(), 2) << label;
        // pdftoppm pads page numbers to the width of the last one: page 3 is -3.png among 9 pages
        // and -03.png among 12. This covers papers of up to 99 pages.
        const int digits = pages.size() >= 10 ? 2 : 1;
        const auto image = [&](int page) {
            return QImage(gallery.filePath(u"%1-%2.png"_s.arg(name).arg(page, digits, 10, QChar(u'0'))));
        };

        // The logo opens page 1 at the top of the text area, 144 by 36; the
        // mark stands above the text area of every later page, 56 by 14.
        EXPECT_TRUE(hasLogoInk(image(1), QRect(74, 74, 140, 32))) << label;
        // The region ends at y 65, above the text area's top at 72, so the large logo cannot be
        // taken for a mark.
        EXPECT_FALSE(hasLogoInk(image(1), QRect(72, 30, 200, 36))) << label << ": no mark on page 1";
        for (int page = 2; page <= pages.size(); ++page)
            EXPECT_TRUE(hasLogoInk(image(page), QRect(73, 39, 54, 12))) << label << " page " << page;

        for (int page = 1; page <= pages.size(); ++page) {
            const QList<BoxedWord>& words = pages[page - 1];
            // The page number, centred under the text area.
            const auto number = std::ranges::find_if(words, [&](const BoxedWord& w) {
                // The limit is 841.8 - 72 + 10 = 779.8, below the text area, so an equal number in
                // the body or among the line numbers does not match.
                return w.text == QString::number(page) && w.top > pageHeight - galleryMargin + 10;
            });
            ASSERT_NE(number, words.end()) << label << " page " << page;
            EXPECT_NEAR((number->left + number->right) / 2, pageWidth / 2, 4) << label << " page " << page;
            // The running head above the text area after the mark, from page 2.
            const auto head
                = std::ranges::find_if(words, [](const BoxedWord& w) { return w.bottom < galleryMargin - 15; });
            if (page == 1) {
                // The message is evaluated only when the check fails, and then head points at a
                // real word rather than the end.
                EXPECT_EQ(head, words.end()) << label << ": " << head->text.toStdString();
                continue;
            }
            ASSERT_NE(head, words.end()) << label << " page " << page;
            // Only the first word found above y 57 is compared. In the book style it is 1, not the
            // running title.
            EXPECT_EQ(head->text, style == PDFStyle::book ? u"1"_s : u"Rivers"_s) << label << " page " << page;
            // The head starts at 72 + 56 + 10 = 138: the margin, the mark's width and a gap.
            EXPECT_NEAR(head->left, galleryMargin + 56 + 10, 1) << label;
        }

        // Line numbers stand left of the text area and count on across pages.
        QList<int> lineNumbers;
        for (const QList<BoxedWord>& words : pages) {
            QList<BoxedWord> numbers;
            for (const BoxedWord& w : words) {
                // The word must end left of x 67 and lie within the text area's height, which
                // shuts out page numbers and numbers in the body.
                if (isNumber(w.text) && w.right < galleryMargin - 5 && w.top > galleryMargin - 2
                    && w.bottom < pageHeight - galleryMargin)
                    numbers.append(w);
            }
            // The tool's word order need not run down the page, so each page is sorted by height
            // before its numbers join the list. Sorting the whole list instead would hide a count
            // that restarts.
            std::ranges::sort(numbers, {}, &BoxedWord::top);
            for (const BoxedWord& w : numbers)
                lineNumbers.append(w.text.toInt());
        }
        // This has to stop the test, as front() below needs a list that is not empty.
        ASSERT_GE(lineNumbers.size(), 20) << label;
        EXPECT_EQ(lineNumbers.front(), 1) << label;
        EXPECT_TRUE(std::ranges::is_sorted(lineNumbers)) << label;

        const auto anyWord = [&](const std::function<bool(const BoxedWord&)>& test) {
            return std::ranges::any_of(
                pages, [&](const QList<BoxedWord>& words) { return std::ranges::any_of(words, test); });
        };
        // Two columns in the journal: body words start at both column edges.
        const double secondColumn = galleryMargin + 214.6 + 22;
        qsizetype secondColumnLines = 0;
        for (const QList<BoxedWord>& words : pages) {
            secondColumnLines += std::ranges::count_if(words, [&](const BoxedWord& w) {
                return std::abs(w.left - secondColumn) < 0.5 && w.top > galleryMargin
                    && w.bottom < pageHeight - galleryMargin;
            });
        }
        // In a single column a few words may start at this x by chance, so ten are required before
        // it counts as a column edge.
        const bool twoColumns = secondColumnLines >= 10;
        EXPECT_EQ(twoColumns, style == PDFStyle::journal) << label;
        // The margin style sets the figure's caption in the margin column.
        const double marginColumn = galleryMargin + 305.2 + 16;
        const bool captionInMargin
            = anyWord([&](const BoxedWord& w) { return w.text == u"Gauge"_s && w.left >= marginColumn - 1; });
        // This also fails if another style sets the word Gauge that far right, so a change to the
        // fixture's text can upset it.
        EXPECT_EQ(captionInMargin, style == PDFStyle::margin) << label;
    }
}

} // namespace
} // namespace lumivarka::pdf
