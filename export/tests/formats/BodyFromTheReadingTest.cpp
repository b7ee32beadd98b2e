// The HTML, Word, PDF and Markdown writers walk the body in the preparation's
// own parse instead of parsing the prepared text again. What they write must
// not change: for each paper, rendering the parts gives what rendering a
// parse of the whole prepared text gives.

#include "export/docx/WordPackage.h"
#include "export/docx/WordRenderer.h"
#include "export/html/HTMLRenderer.h"
#include "export/pdf/PDFExporter.h"
#include "export/pdf/PrintedBody.h"
#include "export/pipeline/CitationExport.h"
#include "export/pipeline/DocumentExporter.h"
#include "export/pipeline/MarkdownExport.h"
#include "manuscript/ProtectedSpans.h"
#include "markdown/ParseCounter.h"
#include "model/LanguageLabels.h"
#include "references/BibTeXReader.h"
#include "richtext/MarkdownRichText.h"
#include "richtext/ReadPiece.h"
#include "testing/ImageTesting.h"

#include <gtest/gtest.h>

#include <QTextDocument>

using namespace Qt::StringLiterals;

namespace lumivarka::exporttest {
namespace {

struct Paper {
    const char* name;
    QString manuscript;
    CitationStyle style = CitationStyle::apa;
    bool numbered = false; // sections numbered, with contents and lists
};

// Citations in headings, captions, list items and quotes, keys no reference
// has, a numbered heading led by emphasis or a formula or with no text,
// straight quotes and dashes, an abstract, a fence holding a "#" line, and a
// heading equal to the title.
const QList<Paper>& papers()
{
    static const QList<Paper> list{
        {"plain", u"Rivers rise [@smith2020].\n\nThey fall again.\n"_s},
        {"numbered with an abstract",
            u"# Abstract\n\nShort [@smith2020].\n\n# Growth [@smith2020]\n\n"
            "See [#fig1], [#tbl1] and [#eq1].\n\n## *Lead* words\n\n"
            "```\n# not a heading\n```\n\n### $x$ rates [@doe2021; @smith2020]\n\n"
            "<!-- lumivarka-id: fig1 -->\n![Rates as [@doe2021] gave them](media/g.png)\n\n"
            "<!-- lumivarka-id: tbl1 -->\n<!-- lumivarka-caption: Sites [@smith2020] -->\n"
            "| A | B |\n|---|---|\n| 1 [@doe2021] | 2 |\n\n"
            "<!-- lumivarka-id: eq1 -->\n```math\n% caption: Flow [@doe2021]\nq = 1\n```\n\n"
            "# Close\n\nEnd.\n\n## \n\nAfter an empty heading.\n"_s,
            CitationStyle::apa, true},
        {"numeric with keys no reference has",
            u"First [@doe2021], then [@nobody] and [@smith2020; @doe2021].\n\n## Known [@nobody]\n\n"
            "- an item [@smith2020]\n- another [@ghost]\n\n> <!-- lumivarka-id: fig1 -->\n"
            "> ![Quoted [@ghost]](media/g.png)\n>\n> — Someone [@doe2021]\n"_s,
            CitationStyle::ama, true},
        {"punctuation and inline markup",
            u"# Growth of things\n\nIt's \"quoted\" -- and dashed --- too... "
            "<u>under</u> `code` [@smith2020].[^a]\n\n"
            "[^a]: A note [@doe2021].\n\n## Next\n\n1. one\n2. two $a+b$\n"_s},
    };
    return list;
}

PaperSettings settingsFor(const Paper& paper)
{
    PaperSettings settings;
    settings.titlePage.title = u"Growth of things"_s;
    settings.citationStyle = paper.style;
    settings.appendBibliography = true;
    settings.numberSections = paper.numbered;
    settings.includeTableOfContents = paper.numbered;
    settings.includeFigureTableLists = paper.numbered;
    settings.references = BibTeXReader::references(
        u"@article{smith2020, author = {Smith, Ann}, title = {Growth}, journal = {J}, year = 2020}\n"
        "@article{doe2021, author = {Doe, Jane and Roe, Richard}, title = {Shrinking}, journal = {J}, year = 2021}\n"_s);
    return settings;
}

DocumentExporter::PrepareOptions writerOptions(bool smartPunctuation)
{
    DocumentExporter::PrepareOptions options;
    options.resolveCrossReferences = false;
    options.includeSupplements = false;
    options.footnotesAsText = true;
    options.smartPunctuation = smartPunctuation;
    return options;
}

const QMap<QString, QByteArray>& media()
{
    static const QMap<QString, QByteArray> files{{u"g.png"_s, testing::pngBytes(QSize(40, 20), Qt::darkGreen)}};
    return files;
}

TEST(BodyFromTheReading, HTMLWritesWhatAParseOfThePreparedTextWrites)
{
    for (const Paper& paper : papers()) {
        const PaperSettings settings = settingsFor(paper);
        const DocumentExporter::PrepareOptions options = writerOptions(true);
        const auto parts = DocumentExporter::prepareParts(paper.manuscript, settings, options);
        ASSERT_TRUE(parts.has_value()) << paper.name;
        const auto whole = internal::parseProtected(
            DocumentExporter::prepare(paper.manuscript, settings, options), {.sourcePositions = false});
        ASSERT_TRUE(whole.has_value()) << paper.name;

        HTMLRenderer fromText(media(), {}, {}, documentLabels(settings));
        HTMLRenderer fromReading(media(), {}, {}, documentLabels(settings));
        const QString expected = fromText.render(*whole);
        EXPECT_EQ(fromReading.render(parts->reading, parts->body, parts->front, parts->back), expected) << paper.name;
        EXPECT_EQ(fromReading.listOfFigures(), fromText.listOfFigures()) << paper.name;
        EXPECT_EQ(fromReading.listOfTables(), fromText.listOfTables()) << paper.name;
    }
}

// Code shows what was written, a citation's form included; only a reading of
// the prepared text ever formatted it there.
TEST(BodyFromTheReading, CodeKeepsWhatLooksLikeACitation)
{
    const PaperSettings settings = settingsFor(papers().first());
    const auto parts = DocumentExporter::prepareParts(
        u"Cite with `[@smith2020]`, as in [@smith2020].\n"_s, settings, writerOptions(true));
    ASSERT_TRUE(parts.has_value());
    HTMLRenderer renderer(media(), {}, {}, documentLabels(settings));
    EXPECT_TRUE(renderer.render(parts->reading, parts->body, parts->front, parts->back)
                    .contains(u"<p>Cite with <code>[@smith2020]</code>, as in (Smith, 2020).</p>"_s));
}

TEST(BodyFromTheReading, WordWritesWhatAParseOfThePreparedTextWrites)
{
    const markdown::ParseOptions wordParse{.sourcePositions = false, .smartPunctuation = false};
    for (const Paper& paper : papers()) {
        const PaperSettings settings = settingsFor(paper);
        const DocumentExporter::PrepareOptions options = writerOptions(false);
        const auto parts = DocumentExporter::prepareParts(paper.manuscript, settings, options);
        ASSERT_TRUE(parts.has_value()) << paper.name;
        const auto parsed = [&](const QString& markdown) {
            return internal::parseProtected(DocumentExporter::withUnresolvedCitationKeys(markdown), wordParse);
        };
        const auto whole = parsed(DocumentExporter::prepare(paper.manuscript, settings, options));
        const auto front = parsed(parts->front);
        const auto back = parsed(parts->back);
        ASSERT_TRUE(whole && front && back) << paper.name;

        const QString title = settings.titlePage.title;
        QList<markdown::Node> blocks;
        for (markdown::Node block : front->root().children())
            blocks.append(block);
        for (markdown::Node block : parts->reading.parse->root().children()) {
            if (parts->reading.isBody(block))
                blocks.append(block);
        }
        for (markdown::Node block : back->root().children())
            blocks.append(block);
        const int offset = docx::WordRenderer::headingOffset(*whole, title);
        EXPECT_EQ(docx::WordRenderer::headingOffset(blocks, title), offset) << paper.name;

        const auto inputs = [&] {
            docx::WordRenderer::Inputs rendering;
            rendering.media = media();
            rendering.labels = documentLabels(settings);
            rendering.title = title;
            rendering.headingOffset = offset;
            rendering.numbersBodyLines = true;
            return rendering;
        };
        docx::WordPackage textPackage;
        docx::WordPackage readingPackage;
        docx::WordRenderer fromText(inputs(), textPackage);
        docx::WordRenderer fromReading(inputs(), readingPackage);
        const QString expected = fromText.render(*whole);
        EXPECT_EQ(fromReading.render(*front, parts->reading, parts->body, *back), expected) << paper.name;
    }
}

// The PDF reads the body in the same parse, with the words the preparation
// writes into the text put into it: formatted citations (in text, captions,
// table cells, code and markers), references written out, section numbers,
// the keys of citations nothing matched, and their typographic apostrophes.
TEST(BodyFromTheReading, PDFLaysOutWhatAReadingOfThePreparedTextLaysOut)
{
    QList<Paper> all = papers();
    all.append({"references written out",
        u"See [#fig1], [#tbl9] and `[#fig1] [@smith2020]`. O'Neil's work [@oneil2019; @smith2020], "
        "unlike [@o'hara].\n\n<!-- lumivarka-id: fig1 -->\n![Rivers [@oneil2019] as in [#fig1]](media/g.png)\n\n"
        "```text\nx = '[@smith2020]' [#fig1]\n```\n\n| Site [@oneil2019] | [#fig1] |\n|---|---|\n| *a* | $b$ |\n"_s,
        CitationStyle::apa, true});
    for (const Paper& paper : all) {
        PaperSettings settings = settingsFor(paper);
        settings.references.append(BibTeXReader::references(
            u"@article{oneil2019, author = {O'Neil, Cathy}, title = {Weapons}, journal = {J}, year = 2019}\n"_s));
        const DocumentExporter::PrepareOptions options = pdf::PDFExporter::prepareOptions();
        ASSERT_TRUE(DocumentExporter::prepareParts(paper.manuscript, settings, options).has_value()) << paper.name;
        const PaperTheme theme = pdf::PDFExporter::theme(settings);
        const auto fromReading = pdf::PDFExporter::preparedText(paper.manuscript, settings, media(), theme);
        const auto fromText
            = MarkdownRichText::attributedString(DocumentExporter::withUnresolvedCitationKeys(
                                                     DocumentExporter::prepare(paper.manuscript, settings, options)),
                theme, {}, media(), {}, {});
        EXPECT_EQ(fromReading->toPlainText(), fromText->toPlainText()) << paper.name;
        EXPECT_EQ(fromReading->toHtml(), fromText->toHtml()) << paper.name;
    }
}

// The Markdown file finds its elements in the same reading, those of the
// title block and the back matter in their own short texts: it numbers and
// captions them where a reading of the prepared text does, a figure's caption
// as written, straight quotes and all.
TEST(BodyFromTheReading, MarkdownCaptionsWhatAParseOfThePreparedTextCaptions)
{
    QList<Paper> all = papers();
    all.append({"elements in an abstract, a quote and a list",
        u"# Abstract\n\nShort.\n\n![An 'abstract' figure [@smith2020]](media/a.png)\n\n# Body\n\n\n"
        "See [#fig2], [#tbl1] and [#eq1].\n\n<!-- lumivarka-id: fig2 -->\n> ![It's \"quoted\" -- as [#tbl1] "
        "says](media/g.png)\n\n- ![Listed...](media/l.png)\n- two\n\n"
        "<!-- lumivarka-id: tbl1 -->\n<!-- caption: Sites [@doe2021] of [#eq1] -->\n| A |\n|---|\n| 1 |\n\n"
        "<!-- lumivarka-id: eq1 -->\n```math\n% caption: Flow [@doe2021] by [#fig2]\nq = 1\n```\n"_s,
        CitationStyle::apa, true});
    for (const Paper& paper : all) {
        ExportInputs inputs;
        inputs.manuscript = paper.manuscript;
        inputs.settings = settingsFor(paper);
        DocumentExporter::PrepareOptions options;
        options.excludedAbstractLanguages = std::set<DocumentLanguage>{};
        const QString prepared = DocumentExporter::prepare(paper.manuscript, inputs.settings, options);
        const QString expected = DocumentExporter::readableMarkdown(prepared, inputs.settings);
        // Not by reading the prepared text again: with a title and references
        // it is longer than the manuscript and than any piece of it.
        markdown::ParseCounter preparedTextParses(std::size_t(prepared.toUtf8().size()));
        const ExportResult exported = DocumentExporter::exportMarkdown(inputs);
        ASSERT_TRUE(exported.has_value()) << paper.name;
        EXPECT_EQ(QString::fromUtf8(exported->data), expected) << paper.name;
        EXPECT_EQ(preparedTextParses.count(), 0) << paper.name;
    }
}

// Where the pre-pass joins lines, no parse of the text lines up with it, and
// the writers read the prepared text again.
TEST(BodyFromTheReading, AFormulaAcrossLinesLeavesNoPartsToWalk)
{
    const PaperSettings settings = settingsFor(papers().first());
    EXPECT_FALSE(DocumentExporter::prepareParts(u"Tail $a +\nb$.\n"_s, settings, writerOptions(true)).has_value());
    EXPECT_FALSE(DocumentExporter::prepareParts(u"Tail $a +\nb$.\n"_s, settings, pdf::PDFExporter::prepareOptions())
                     .has_value());
}

} // namespace
} // namespace lumivarka::exporttest
