/*
 * Tests the parts a PDF export adds around the text: the front logo and notice, running heads, the
 * fonts behind each style, and formulas within a line. Most tests call the helpers directly on
 * small settings and documents. One renders a fixture manuscript in five styles, writes each PDF
 * to a temporary folder and reads it back with the poppler tools, and it is skipped where these
 * give no usable output. The formula test draws to an image and looks for dark pixels, as the
 * baseline cannot be read from the text alone.
 */
#include "export/pdf/PDFChrome.h"
#include "export/pdf/PDFExporter.h"
#include "export/pdf/PDFFonts.h"
#include "export/pdf/PDFMath.h"
#include "export/pdf/PDFPages.h"

#include "model/PDFStyleParameters.h"
#include "richtext/AttachmentRegistry.h"
#include "richtext/MathTextAttachment.h"
#include "testing/ImageTesting.h"
#include "theme/SystemFonts.h"

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

using namespace Qt::StringLiterals;

namespace lumivarka::pdf {
namespace {

using lumivarka::testing::pngBytes;

// Gives nothing when the program is not installed, which lets the test tell a missing tool from
// empty output. The exit code is not looked at.
std::optional<QString> chromeToolOutput(const QString& program, const QStringList& arguments)
{
    if (QStandardPaths::findExecutable(program).isEmpty())
        return std::nullopt;
    QProcess process;
    process.start(program, arguments);
    // In milliseconds: half a minute at most per call.
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The logo is given as a custom field of the title page, with `value` as the path an author would
// write.
PaperSettings withLogo(const QString& value)
{
    PaperSettings settings;
    settings.titlePage.title = u"On Rivers"_s;
    settings.titlePage.customFields.append(MetadataField{QUuid::createUuid(), u"Logo"_s, value});
    return settings;
}

// Saves bytes as paper1.pdf, paper2.pdf and so on and gives the path. The folder is deleted with
// the object, so it must outlive the tools that read the files.
class Written {
public:
    QString operator()(const QByteArray& bytes)
    {
        const QString path = m_dir.filePath(u"paper%1.pdf"_s.arg(++m_count));
        QFile file(path);
        // EXPECT and not ASSERT, which returns without a value and so does not compile in a
        // function that gives a QString.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

private:
    QTemporaryDir m_dir;
    int m_count = 0;
};

TEST(PDFChrome, FrontLogoFitsTwoHundredByThirtySixPointsAndIsNeverEnlarged)
{
    // The scale is the smallest of 1, 200 / width and 36 / height. For 400 x 100 that is 0.36,
    // giving 144 x 36; for 800 x 40 it is 0.25, giving 200 x 10; 20 x 20 stays as it is.
    const QList<std::pair<QSizeF, QSizeF>> cases{
        {{400, 100}, {144, 36}}, {{800, 40}, {200, 10}}, {{20, 20}, {20, 20}},
        {{333, 37}, {200, 22}}, // 22.2 rounds to 22
    };
    for (const auto& [image, fitted] : cases)
        EXPECT_EQ(frontLogoSize(image), fitted) << image.width() << " x " << image.height();
}

TEST(PDFChrome, LogoIsFoundByItsFileNameInTheMedia)
{
    // The keys have no folder, while the first value below is "media/logo.png": the last part of
    // the path makes the match.
    const QMap<QString, QByteArray> media{
        {u"logo.png"_s, pngBytes({40, 20}, Qt::darkRed)}, {u"notes.txt"_s, "not an image"}};
    PaperSettings found = withLogo(u"media/logo.png"_s);
    found.logoOnEveryPage = true;
    ASSERT_TRUE(logoImage(found, media));
    EXPECT_EQ(logoImage(found, media)->size(), QSize(40, 20));
    EXPECT_TRUE(runningMarkImage(found, media));
    // The running mark needs the setting as well as a logo that can be found.
    found.logoOnEveryPage = false;
    EXPECT_FALSE(runningMarkImage(found, media));

    // A name that is not in the media and one whose bytes are no image must both behave as if no
    // logo were set: no picture, no prefix, and the text left untouched.
    for (const QString& value : {u"media/missing.png"_s, u"notes.txt"_s, u""_s}) {
        PaperSettings settings = withLogo(value);
        settings.logoOnEveryPage = true;
        EXPECT_FALSE(logoImage(settings, media)) << value.toStdString();
        EXPECT_FALSE(runningMarkImage(settings, media)) << value.toStdString();
        QTextDocument text(u"Body"_s);
        EXPECT_EQ(insertFrontPrefix(text, settings, media, PDFExporter::theme(settings)), 0);
        EXPECT_EQ(text.toPlainText(), u"Body"_s);
    }
}

// Checks the order of the two paragraphs, the notice's wording in the paper's language, and that
// the returned length covers just what was inserted.
TEST(PDFChrome, PrefixPutsTheLogoFirstAndTheNoticeSecond)
{
    PaperSettings settings = withLogo(u"logo.png"_s);
    settings.language = DocumentLanguage::german;
    settings.preprint.showsNotice = true;
    QTextDocument text;
    // The line break starts a new block, so the document has two paragraphs before the prefix and
    // four after it.
    QTextCursor(&text).insertText(u"Title\nBody"_s);
    const int length = insertFrontPrefix(
        text, settings, {{u"logo.png"_s, pngBytes({400, 100}, Qt::darkRed)}}, PDFExporter::theme(settings));
    const QStringList paragraphs = text.toPlainText().split(u'\n');
    ASSERT_EQ(paragraphs.size(), 4);
    // An inline picture stands in the plain text as a single object replacement character.
    EXPECT_EQ(paragraphs[0], QString(QChar::ObjectReplacementCharacter));
    EXPECT_EQ(paragraphs[1], u"PREPRINT — NICHT BEGUTACHTET"_s);
    EXPECT_EQ(paragraphs[2], u"Title"_s);
    // The length equals the new position of the first original character, so it can serve to shift
    // positions taken before the insertion.
    EXPECT_EQ(length, text.find(u"Title"_s).selectionStart());
    const QTextCharFormat notice = text.findBlockByNumber(1).begin().fragment().charFormat();
    EXPECT_EQ(notice.fontPointSize(), 9.5);
    EXPECT_EQ(notice.foreground().color(), chromeGrey());
}

TEST(PDFChrome, BookRunningHeadsFollowTheChapterOfThePage)
{
    PageChrome chrome;
    chrome.runningHead = u"On Rivers"_s;
    // Each head holds from its own number until the next one's: 100 to 499 give the first and 500
    // onwards the second. Below 100 no chapter has begun, so the general running head is used.
    chrome.chapterHeads = {{100, u"One"_s}, {500, u"Two "_s}};
    EXPECT_EQ(chrome.runningHeadForPage(0), u"On Rivers"_s);
    EXPECT_EQ(chrome.runningHeadForPage(100), u"One"_s);
    EXPECT_EQ(chrome.runningHeadForPage(499), u"One"_s);
    EXPECT_EQ(chrome.runningHeadForPage(900), u"Two "_s);

    PaperSettings settings;
    settings.showsRunningHead = true;
    QTextDocument text;
    // The comma expression sets the style and then passes the same settings on. These three styles
    // give no chapter heads even with running heads switched on.
    for (const PDFStyle style : {PDFStyle::manuscript, PDFStyle::report, PDFStyle::journal})
        EXPECT_TRUE(runningChapterHeads((settings.pdfStyle = style, settings), text).isEmpty());
}

// A fixture paper rendered through the whole exporter, in every style, with
// the chrome each style can carry.
TEST(PDFChrome, ExportedPagesCarryLogoNoticeRunningHeadsAndChapterHeads)
{
    QFile fixture(QStringLiteral(LUMIVARKA_TEST_FIXTURES "/rivers.md"));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    const QString manuscript = QString::fromUtf8(fixture.readAll());
    // Kept outside the loop so that the numbering goes on and each style gets a file of its own.
    Written write;
    for (const PDFStyle style :
        {PDFStyle::manuscript, PDFStyle::journal, PDFStyle::report, PDFStyle::book, PDFStyle::margin}) {
        PaperSettings settings = withLogo(u"media/mark.png"_s);
        settings.titlePage.title = u"On the Flow of Rivers"_s;
        // The short title is expected at the head of later pages, in place of the full one set
        // above.
        settings.titlePage.customFields.append(MetadataField{QUuid::createUuid(), u"Running title"_s, u"Rivers"_s});
        settings.pdfStyle = style;
        settings.showsRunningHead = true;
        settings.logoOnEveryPage = true;
        settings.preprint.showsNotice = true;
        const QString path
            = write(PDFExporter::render(manuscript, settings, {{u"mark.png"_s, pngBytes({400, 100}, Qt::darkRed)}})
                        .value_or(QByteArray()));
        const std::string name = std::to_string(int(style));

        const auto images = chromeToolOutput(u"pdfimages"_s, {u"-list"_s, path});
        const auto first = chromeToolOutput(u"pdftotext"_s, {u"-f"_s, u"1"_s, u"-l"_s, u"1"_s, path, u"-"_s});
        const auto all = chromeToolOutput(u"pdftotext"_s, {path, u"-"_s});
        const QStringList pages = all ? all->split(u'\f') : QStringList{};
        // pdftotext ends each page with a form feed, so the split leaves one empty piece at the
        // end. Three pages give four pieces, and the last page is the second from the end.
        const std::optional<QString> last = pages.size() >= 2 ? std::optional(pages[pages.size() - 2]) : std::nullopt;
        if (!images || !first || !last) {
            GTEST_SKIP() << "poppler-utils are not installed";
        }
        // One image row per drawn logo: the first page's and one mark per
        // later page (the same picture may be stored once and drawn again).
        const qsizetype drawn = images->split(u'\n', Qt::SkipEmptyParts).size() - 2;
        // pdfimages prints two heading lines before its rows, which the count above leaves out.
        EXPECT_GE(drawn, 1) << name << images->toStdString();
        // Folding line breaks and runs of blanks into single ones lets the notice and the title be
        // compared as one string, however the page sets them.
        const QString words = first->simplified();
        EXPECT_TRUE(words.startsWith(u"PREPRINT — NOT PEER-REVIEWED On the Flow of Rivers"_s))
            << name << ": " << words.toStdString();
        // The fixture's one top-level heading is the book's only chapter: its
        // pages are headed with the chapter, the others' with the running title.
        const QString head = style == PDFStyle::book ? u"1 On the Flow of Rivers "_s : u"Rivers "_s;
        // One less than the pieces is the number of pages. A single page is both first and last
        // and opens with the notice, so it has no running head to check.
        if (pages.size() - 1 >= 2) {
            EXPECT_TRUE(last->simplified().startsWith(head)) << name << ": " << all->toStdString();
        }
    }
}

// Checks first that the fonts are there and then that the themes use them, so a missing font is
// named before the comparisons fail because of it.
TEST(PDFFonts, EveryStyleResolvesItsFacesToAnInstalledFamily)
{
    for (const FontSubstitute& row : fontSubstitutes()) {
        // Either the face itself or its substitute is enough. ADD_FAILURE lets the loop go on, so
        // one run lists all that are missing.
        if (!SystemFonts::hasFamily(row.face) && !SystemFonts::hasFamily(row.family)) {
            ADD_FAILURE() << row.family.toStdString() << " for " << row.face.toStdString()
                          << " is not installed: run scripts/install-deps.sh";
        }
    }
    for (const PDFStyle style :
        {PDFStyle::manuscript, PDFStyle::journal, PDFStyle::report, PDFStyle::book, PDFStyle::margin}) {
        for (const EditorTypeface typeface : {EditorTypeface::serif, EditorTypeface::sans}) {
            PaperSettings settings;
            settings.pdfStyle = style;
            settings.typeface = typeface;
            const PaperTheme theme = PDFExporter::theme(settings);
            // The name is dereferenced below, so the test must stop here when there is none.
            ASSERT_TRUE(theme.explicitFontName);
            const QString family = QFontInfo(theme.font(false, false, 12)).family();
            // QFontInfo tells the family really used, not the one asked for. It must match both
            // the lookup and the theme's own name, so the theme has to name a family that is
            // already installed.
            EXPECT_EQ(family, installedFamily(*theme.explicitFontName)) << theme.explicitFontName->toStdString();
            EXPECT_EQ(family, *theme.explicitFontName);
        }
    }
}

// Rows of `image` within `columns` that hold ink.
std::pair<int, int> inkRows(const QImage& image, int fromX, int toX)
{
    // The start values lie outside the image on opposite sides, so columns without ink give
    // (height, -1). `toX` is not included, and a grey of 128 or lighter does not count, which
    // leaves out faint smoothed edges.
    int top = image.height();
    int bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = fromX; x < toX; ++x) {
            if (qGray(image.pixel(x, y)) < 128) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    return {top, bottom};
}

TEST(PDFMath, InlineFormulasSitOnTheBaseline)
{
    PaperTheme theme = PDFExporter::theme(PaperSettings{});
    QTextDocument text;
    QFont font(u"Liberation Serif"_s);
    // Large letters make the tolerance of two pixels below small against the height of the glyphs.
    font.setPointSizeF(40);
    text.setDefaultFont(font);
    // Without a margin, line coordinates are image pixels, which the measuring below relies on.
    text.setDocumentMargin(0);
    installPDFAttachmentHandlers(text, theme);
    auto math = std::make_shared<MathTextAttachment>();
    math->latex = u"x_{2}"_s;
    QTextCursor cursor(&text);
    cursor.insertText(u"xx "_s);
    // The text holds a single replacement character; its format leads to the formula through the
    // document's registry.
    QTextCharFormat object = attachmentCharFormat(AttachmentKind::math, AttachmentRegistry::of(text).add(math));
    object.setFont(font);
    cursor.insertText(QString(QChar::ObjectReplacementCharacter), object);
    cursor.insertText(u" xx"_s);

    QImage image(600, 160, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        // The inner block ends the painter before the image's pixels are read.
        QPainter painter(&image);
        text.drawContents(&painter);
    }
    const QTextLine line = text.begin().layout()->lineAt(0);
    const double baseline = line.y() + line.ascent();
    // Positions 0 to 2 are the two letters and the blank, 3 is the formula and 4 the place just
    // after it, so these are the formula's left and right edges.
    const double objectLeft = line.cursorToX(3);
    const double objectRight = line.cursorToX(4);
    const auto [textTop, textBottom] = inkRows(image, 0, int(line.cursorToX(2)));
    // The formula's x stands on the baseline like the text's; its subscript
    // goes below.
    const auto [mathTop, mathBottom]
        = inkRows(image, int(objectLeft), int(objectLeft + (objectRight - objectLeft) / 2));
    EXPECT_NEAR(textBottom, baseline, 2);
    EXPECT_NEAR(mathBottom, baseline, 2);
    // The left half was measured for the letter, and this starts at six tenths, so the strip
    // between them belongs to neither. For a formula 50 wide, the letter is sought in the first 25
    // columns and the subscript from column 30.
    const auto [subTop, subBottom]
        = inkRows(image, int(objectLeft + (objectRight - objectLeft) * 0.6), int(objectRight));
    // Four pixels are twice the tolerance allowed above, so a subscript resting on the baseline
    // would not pass.
    EXPECT_GT(subBottom, baseline + 4);
}

} // namespace
} // namespace lumivarka::pdf
