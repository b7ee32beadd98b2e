// How often each export parses the whole manuscript, with contents, lists
// and section numbers on. The preparation reads the text once, for its
// abstracts, element numbers, contents and lists; the HTML and Word writers
// walk the body in that one reading, the PDF has the editor's reader lay it
// out with the preparation's words put into it, and the Markdown export finds
// its elements in it. Quarto reads its source once, for the layout, the
// element kinds and the abstracts of the front matter, and takes the author's
// notes out of that reading. The figures are where each format stands, so
// that a reading added anywhere fails here and one taken away is written
// down.

#include "export/docx/WordExport.h"
#include "export/html/HTMLArticlePage.h"
#include "export/pdf/PDFExporter.h"
#include "export/pipeline/MarkdownExport.h"
#include "export/quarto/QuartoProject.h"
#include "markdown/ParseCounter.h"
#include "references/BibTeXReader.h"
#include "testing/ImageTesting.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace lumivarka::exporttest {
namespace {

// Every step a preparation takes: an abstract, code, values, citations,
// references to each kind of element, footnotes and headings to number, long
// enough that no caption, abstract or bibliography alone counts as the whole.
QString countedPaper()
{
    QString text = u"# Abstract\n\nWe measure rivers [@smith2020].\n\n"_s;
    for (int section = 1; section <= 6; ++section) {
        text += u"# Section %1\n\n"_s.arg(section);
        for (int paragraph = 0; paragraph < 4; ++paragraph)
            text += u"The river carries gravel down to the plain where the water slows. "_s.repeated(5)
                + u"See [#fig%1], [#tbl%1] and [#eq%1] [@smith2020].[^n%1%2]\n\n"_s.arg(section).arg(paragraph);
        text += u"<!-- lumivarka-id: fig%1 -->\n![Gravel %1](media/g.png)\n\n"_s.arg(section);
        text += u"<!-- lumivarka-id: tbl%1 -->\n<!-- lumivarka-caption: Counts %1 -->\n"
                "| Site | Stones |\n|---|---|\n| Alder | %1 |\n\n"_s.arg(section);
        text += u"<!-- lumivarka-id: eq%1 -->\n```math\n%% caption: Flow %1\nq = %1\n```\n\n"_s.arg(section);
        text += u"```python\nprint(%1)\n```\n\n"_s.arg(section);
        for (int paragraph = 0; paragraph < 4; ++paragraph)
            text += u"[^n%1%2]: A note on the banks.\n\n"_s.arg(section).arg(paragraph);
    }
    return text;
}

TEST(ParseCount, EachExportReadsTheManuscriptAsOftenAsCounted)
{
    ExportInputs inputs;
    inputs.manuscript = countedPaper();
    inputs.settings.titlePage.title = u"Rivers"_s;
    inputs.settings.includeTableOfContents = true;
    inputs.settings.includeFigureTableLists = true;
    inputs.settings.numberSections = true;
    inputs.settings.appendBibliography = true;
    inputs.settings.references = BibTeXReader::references(
        u"@article{smith2020, author = {Smith, Jane}, title = {Floods}, journal = {Rivers}, year = 2020}\n"_s);
    inputs.media.insert(u"g.png"_s, testing::pngBytes(QSize(40, 20), Qt::darkGreen));
    // A parse of most of the manuscript's bytes is a reading of the whole.
    const std::size_t whole = std::size_t(inputs.manuscript.toUtf8().size()) * 3 / 4;

    struct Case {
        const char* format;
        std::function<ExportResult(const ExportInputs&)> run;
        int parses;
    };
    const auto html = [](HTMLExportTheme theme) {
        return [theme](const ExportInputs& paper) {
            ExportInputs themed = paper;
            themed.settings.htmlTheme = theme;
            return HTMLExporter::exportHTML(themed);
        };
    };
    // Notes on lines of their own, which Quarto leaves out.
    const auto withNotes = [](const ExportInputs& paper) {
        ExportInputs noted = paper;
        noted.manuscript.replace(u"# Section"_s, u"<!-- to check -->\n\n# Section"_s);
        return QuartoSource::exportQuarto(noted);
    };
    const QList<Case> cases{
        {"PDF", pdf::PDFExporter::exportPDF, 1},
        {"HTML standard", html(HTMLExportTheme::standard), 1},
        {"HTML paper", html(HTMLExportTheme::paper), 1},
        {"HTML journal", html(HTMLExportTheme::journal), 1},
        {"Word", docx::exportWord, 1},
        {"Markdown", DocumentExporter::exportMarkdown, 1},
        {"Quarto", QuartoSource::exportQuarto, 1},
        {"Quarto with notes of the author", withNotes, 1},
    };
    for (const Case& test : cases) {
        markdown::ParseCounter counter(whole);
        const ExportResult result = test.run(inputs);
        ASSERT_TRUE(result.has_value()) << test.format;
        EXPECT_EQ(counter.count(), test.parses) << test.format;
    }
}

} // namespace
} // namespace lumivarka::exporttest
