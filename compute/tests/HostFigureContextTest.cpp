/*
 * Checks the description a figure is drawn from: width, font, scheme, resolution and brand files
 * for one output, and the JSON file that carries them. HostFigureContext::make combines a document
 * style with a target, encodedJSON() turns the context into bytes, and
 * HostFigureWorkspace::writeContext stores them under a name derived from their hash. Python and
 * the sha256sum tool serve as independent references for the bytes and the name, so both must be
 * installed. The last test covers the other end, where each output picks one of a finished
 * figure's files.
 */
#include "compute/figures/HostFigureContext.h"
#include "compute/figures/HostFigureSelection.h"
#include "compute/figures/HostFigureWorkspace.h"

#include "PythonJson.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace lumivarka;
using lumivarka::testing::runPython;

namespace {

// The defaults let a row spell out only what it depends on. The automatic scheme counts as light
// when a context is made.
HostFigureDocumentStyle style(PaperSize size, PDFStyle pdf, HTMLExportTheme theme = HTMLExportTheme::standard,
    EditorTypeface typeface = EditorTypeface::sans, DesignScheme scheme = DesignScheme::automatic)
{
    return {.paperSize = size, .pdfStyle = pdf, .htmlTheme = theme, .typeface = typeface, .htmlScheme = scheme};
}

// Hashes the file with an outside tool, so the check does not lean on the code under test. The
// output starts with the hex digest, of which 12 characters are kept. GNU sha256sum puts a
// backslash in front when the path contains a backslash or newline, so test paths must avoid
// those.
QString sha256sumPrefix(const QString& path)
{
    QProcess tool;
    tool.start(u"sha256sum"_s, {path});
    EXPECT_TRUE(tool.waitForFinished(60'000));
    return QString::fromLatin1(tool.readAllStandardOutput().left(12));
}

} // namespace

TEST(HostFigureContextTest, FigureWidthsPerOutput)
{
    struct Row {
        HostFigureDocumentStyle style;
        HostFigureOutput output;
        double expected;
    };
    // Paper size matters in the journal and margin rows, while manuscript, book and report all
    // give 155.22. Screen follows the PDF style, as the US Letter journal row shows. Word keeps
    // 155.22 even for a journal, and the HTML rows change with the theme alone.
    const Row rows[] = {
        {style(PaperSize::a4, PDFStyle::manuscript), HostFigureOutput::pdf, 155.2222222222222},
        {style(PaperSize::usLetter, PDFStyle::book), HostFigureOutput::screen, 155.2222222222222},
        {style(PaperSize::a4, PDFStyle::report), HostFigureOutput::pdf, 155.2222222222222},
        {style(PaperSize::a4, PDFStyle::journal), HostFigureOutput::pdf, 75.70611111111111},
        {style(PaperSize::usLetter, PDFStyle::journal), HostFigureOutput::screen, 78.66944444444444},
        {style(PaperSize::a4, PDFStyle::margin), HostFigureOutput::pdf, 107.66777777777779},
        {style(PaperSize::usLetter, PDFStyle::margin), HostFigureOutput::pdf, 113.59444444444443},
        {style(PaperSize::a4, PDFStyle::journal), HostFigureOutput::docx, 155.2222222222222},
        {style(PaperSize::a4, PDFStyle::journal, HTMLExportTheme::standard), HostFigureOutput::html, 194.3},
        {style(PaperSize::a4, PDFStyle::journal, HTMLExportTheme::paper), HostFigureOutput::html, 177.8},
        {style(PaperSize::a4, PDFStyle::journal, HTMLExportTheme::journal), HostFigureOutput::html, 182.0},
        {style(PaperSize::a4, PDFStyle::journal, HTMLExportTheme::feature), HostFigureOutput::html, 152.4},
        {style(PaperSize::a4, PDFStyle::journal, HTMLExportTheme::margin), HostFigureOutput::html, 160.9},
    };
    // The tight tolerance checks the unrounded width; rounding to one decimal happens only when a
    // context is made.
    for (const Row& row : rows)
        EXPECT_NEAR(row.style.figureWidthMM(row.output), row.expected, 1e-9)
            << rawValue(row.output).toStdString() << " " << int(row.style.pdfStyle) << " " << int(row.style.paperSize);
}

TEST(HostFigureContextTest, ContextValuesForATarget)
{
    // Theme, typeface and scheme all differ from the defaults, so a value wrongly taken from a
    // default would show.
    const auto journal
        = style(PaperSize::a4, PDFStyle::journal, HTMLExportTheme::feature, EditorTypeface::serif, DesignScheme::dark);
    const auto pdf = HostFigureContext::make({HostFigureOutput::pdf, true}, journal, u"/ws/python"_s, {});
    // 75.7061 mm rounded to one decimal.
    EXPECT_EQ(pdf.widthMM, 75.7);
    EXPECT_FALSE(pdf.interactive) << "only HTML is interactive";
    // The style asks for dark, but a PDF context is light all the same; the HTML context below
    // does take the dark scheme.
    EXPECT_EQ(pdf.design, (HostFigureContext::Design{u"Charter"_s, u"light"_s}));
    // An empty brand list becomes no value at all, which is written as null in the JSON.
    EXPECT_EQ(pdf.brand, std::nullopt);
    EXPECT_EQ(pdf.dpi, 144);

    const auto html
        = HostFigureContext::make({HostFigureOutput::html, true}, journal, u"/ws/r"_s, {u"/b/_brand.yml"_s});
    EXPECT_EQ(html.widthMM, 152.4);
    EXPECT_TRUE(html.interactive);
    EXPECT_EQ(html.design.scheme, u"dark"_s);
    EXPECT_EQ(html.brand, QStringList{u"/b/_brand.yml"_s});
    EXPECT_EQ(HostFigureContext::make({HostFigureOutput::docx, false}, journal, u"/ws"_s, {}).widthMM, 155.2);

    const auto automatic = style(PaperSize::usLetter, PDFStyle::manuscript);
    const auto screen = HostFigureContext::make({HostFigureOutput::html, false}, automatic, u"/ws"_s, {});
    // The sans typeface gives Arial here but Avenir Next in the PDF context of the next test, so
    // the typeface alone does not decide the font.
    EXPECT_EQ(screen.design, (HostFigureContext::Design{u"Arial"_s, u"light"_s})) << "automatic draws light";
}

TEST(HostFigureContextTest, ContextBytesAreWhatPythonWritesAndNameTheFile)
{
    QTemporaryDir folder;
    // The space, quotes and accents exercise both the JSON escaping and the creation of the
    // folder.
    const QString figures = folder.filePath(u"Père \"Ubu\"/python"_s);
    const auto base = style(PaperSize::a4, PDFStyle::margin, HTMLExportTheme::journal, EditorTypeface::sans);
    // Covers a context without a brand, one with a single brand file, and one whose paths hold a
    // tab, accents and a character beyond 16 bits.
    const HostFigureContext contexts[] = {
        HostFigureContext::make({HostFigureOutput::pdf, false}, base, figures, {}),
        HostFigureContext::make(
            {HostFigureOutput::html, true}, base, figures, {folder.filePath(u"brand/ab/_brand.yml"_s)}),
        HostFigureContext::make({HostFigureOutput::docx, false}, base, figures, {u"/tmp/ünï\tcode/😀.yml"_s, u"/x"_s}),
    };
    // One context per line, because the script splits its input into lines; the encoder must
    // therefore not emit raw line breaks.
    QByteArray input;
    for (const HostFigureContext& context : contexts) {
        const auto bytes = context.encodedJSON();
        ASSERT_TRUE(bytes);
        input += *bytes + '\n';
    }
    const auto python = runPython(u"import json,sys\n"
                                  u"for line in sys.stdin.read().splitlines():\n"
                                  u"    print(json.dumps(json.loads(line), sort_keys=True, separators=(',',':')))\n"_s,
        input);
    ASSERT_TRUE(python);
    EXPECT_EQ(*python, input);
    EXPECT_TRUE(
        input.startsWith("{\"brand\":null,\"design\":{\"font\":\"Avenir Next\",\"scheme\":\"light\"},\"dpi\":144,"));

    // Writing empties the language folder and names the file by its bytes.
    QDir().mkpath(figures + u"/old"_s);
    // The folder exists because mkpath above created it on the way to its subfolder. Writing thus
    // meets both a leftover folder and a leftover file.
    QFile(figures + u"/figure-1.png"_s).open(QIODevice::WriteOnly);
    const auto written = HostFigureWorkspace::writeContext(contexts[0]);
    ASSERT_TRUE(written) << written.error().description().toStdString();
    // Hidden entries are listed too, so a leftover temporary file would be noticed.
    EXPECT_EQ(QDir(figures).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList{QFileInfo(*written).fileName()});
    const QString name = QFileInfo(*written).fileName();
    EXPECT_EQ(name, u"context-"_s + sha256sumPrefix(*written) + u".json"_s);

    // Each copy changes a single field, which must be enough to give the file another name.
    HostFigureContext otherDpi = contexts[0];
    otherDpi.dpi = 300;
    HostFigureContext otherBrand = contexts[0];
    otherBrand.brand = QStringList{u"/b"_s};
    // Each write empties the folder again, so only the names are compared from here on, not the
    // files.
    const auto dpiFile = HostFigureWorkspace::writeContext(otherDpi);
    const auto brandFile = HostFigureWorkspace::writeContext(otherBrand);
    ASSERT_TRUE(dpiFile && brandFile);
    EXPECT_NE(QFileInfo(*dpiFile).fileName(), name);
    EXPECT_NE(QFileInfo(*brandFile).fileName(), name);
    EXPECT_NE(QFileInfo(*brandFile).fileName(), QFileInfo(*dpiFile).fileName());

    HostFigureContext broken = contexts[0];
    // JSON has no way to write NaN, so encoding must fail, and writing fails with it.
    broken.widthMM = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(broken.encodedJSON());
    EXPECT_FALSE(HostFigureWorkspace::writeContext(broken));
}

TEST(HostFigureContextTest, EachOutputTakesItsPreferredFile)
{
    const HostFigure onlyPNG{.id = u"a"_s, .files = {{u"png"_s, u"/f/a.png"_s}}};
    const HostFigure all{.id = u"b"_s,
        .files = {{u"pdf"_s, u"/f/b.pdf"_s}, {u"svg"_s, u"/f/b.svg"_s}, {u"png"_s, u"/f/b.png"_s},
            {u"html"_s, u"/f/b.html"_s}}};
    // With a single PNG to choose from, every output falls back to it.
    for (const HostFigureOutput output :
        {HostFigureOutput::screen, HostFigureOutput::pdf, HostFigureOutput::html, HostFigureOutput::docx})
        EXPECT_EQ(hostFigureFile(onlyPNG, output), std::pair(u"png"_s, u"/f/a.png"_s));
    EXPECT_EQ(hostFigureFile(all, HostFigureOutput::pdf), std::pair(u"pdf"_s, u"/f/b.pdf"_s));
    // HTML prefers the SVG even though an HTML file is there.
    EXPECT_EQ(hostFigureFile(all, HostFigureOutput::html), std::pair(u"svg"_s, u"/f/b.svg"_s));
    EXPECT_EQ(hostFigureFile(all, HostFigureOutput::screen), std::pair(u"png"_s, u"/f/b.png"_s));
    EXPECT_EQ(hostFigureFile(all, HostFigureOutput::docx), std::pair(u"png"_s, u"/f/b.png"_s));
    // An interactive page does not count as a figure file, so a figure with nothing else yields
    // none, even for HTML.
    EXPECT_EQ(hostFigureFile(HostFigure{.files = {{u"html"_s, u"/x"_s}}}, HostFigureOutput::html), std::nullopt);
}
