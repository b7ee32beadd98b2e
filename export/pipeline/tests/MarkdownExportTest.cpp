/*
 * Tests exportMarkdown, which yields a single text file or, once there are media or supplement
 * files to carry, a folder with the manuscript, media and supplements. The first three tests vary
 * what goes in and check the content type, the file names and how logo and supplement links are
 * written. The last one compares the text itself, with numbers and captions shown at figures,
 * tables and equations. The settings come mostly from the fixtures and are changed on local
 * copies.
 */
#include "export/pipeline/MarkdownExport.h"

#include "export/pipeline/DocumentExporter.h"

#include "PipelineFixtures.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace lumivarka;
using lumivarka::testing::fixtureSettings;

namespace {

// The reference to a supplement is what differs between a folder, where it becomes a link, and a
// single file, where it stays plain words.
const QString manuscript = u"# Intro\n\nSee [#supp-data].\n"_s;

PaperSettings withLogo(PaperSettings settings, const QString& logo)
{
    // A blank Logo field comes before the real one, so the export has to pass over it and not stop
    // at the first field with that name. The settings are taken by value, which leaves the
    // caller's copy as it was.
    settings.titlePage.customFields.append(lumivarka::testing::field(u"Logo"_s, u"  "_s));
    settings.titlePage.customFields.append(lumivarka::testing::field(u"Logo"_s, logo));
    return settings;
}

} // namespace

TEST(MarkdownExportTest, PlainFileWithoutMediaOrSupplements)
{
    // The settings name a logo but no media are handed over, so no image line may be written for
    // it and the text has to start with the title.
    PaperSettings settings = withLogo(fixtureSettings(), u"media/logo.png"_s);
    settings.supplements.clear();
    const ExportPayload payload
        = DocumentExporter::exportMarkdown({.manuscript = manuscript, .settings = settings}).value();
    EXPECT_EQ(payload.contentType, ExportContentType::plainText);
    EXPECT_TRUE(payload.folderFiles.isEmpty());
    EXPECT_FALSE(payload.data.contains("![]("));
    EXPECT_TRUE(payload.data.startsWith("# Growth of things\n\n"));
}

TEST(MarkdownExportTest, FolderHoldsManuscriptMediaAndSupplements)
{
    const PaperSettings settings = withLogo(fixtureSettings(), u"media/logo.png"_s);
    // Media are keyed by bare file name. The two names that contain a slash must be missing from
    // the folder, while the export as a whole still succeeds.
    const QMap<QString, QByteArray> media{
        {u"logo.png"_s, "PNG"}, {u"growth.png"_s, "G"}, {u"../escape.png"_s, "no"}, {u"a/b.png"_s, "no"}};
    const ExportPayload payload = DocumentExporter::exportMarkdown(
        {.manuscript = manuscript, .settings = settings, .media = media, .supplementFiles = {{u"data.csv"_s, "a,b\n"}}})
                                      .value();
    EXPECT_EQ(payload.contentType, ExportContentType::folder);
    // QMap returns its keys sorted, so this order does not depend on how the folder was filled.
    // The supplement handed in as data.csv goes out under its numbered name.
    EXPECT_EQ(payload.folderFiles.keys(),
        (QStringList{u"Paper.md"_s, u"media/growth.png"_s, u"media/logo.png"_s, u"supplements/S1_Raw_data.csv"_s}));
    const QString main = QString::fromUtf8(payload.folderFiles.value(u"Paper.md"_s));
    // Besides the folder files, the payload carries a text version of the paper in data, which
    // serves as the preview.
    const QString preview = QString::fromUtf8(payload.data);
    EXPECT_TRUE(main.startsWith(u"![](media/logo.png)\n\n# Growth of things\n\n"_s)) << main.toStdString();
    // The folder links its supplement; the preview, made for a single file, does not.
    EXPECT_TRUE(main.contains(u"See [Supplement\u00A0S1](supplements/S1_Raw_data.csv)."_s)) << main.toStdString();
    EXPECT_TRUE(preview.contains(u"See Supplement\u00A0S1."_s)) << preview.toStdString();
}

TEST(MarkdownExportTest, FolderWithoutLogoOrStoredSupplement)
{
    PaperSettings settings = fixtureSettings();
    // The last argument is the map of supplement files and is empty here, so the folder has no
    // supplements entry.
    const auto files = DocumentExporter::markdownFolder(manuscript, settings, {{u"a.png"_s, "A"}}, {});
    EXPECT_EQ(files.keys(), (QStringList{u"Paper.md"_s, u"media/a.png"_s}));
    DocumentExporter::PrepareOptions options;
    options.excludedAbstractLanguages = std::set<DocumentLanguage>{};
    options.linkSupplementFiles = true;
    // With no logo, the main file must match what prepare returns byte for byte. The options above
    // repeat those the folder export uses; a change there has to be made here too.
    EXPECT_EQ(files.value(u"Paper.md"_s), DocumentExporter::prepare(manuscript, settings, options).toUtf8());

    // Only a supplement with its file: still a folder.
    const ExportPayload payload = DocumentExporter::exportMarkdown(
        {.manuscript = manuscript, .settings = settings, .supplementFiles = {{u"data.csv"_s, "x"}}})
                                      .value();
    EXPECT_EQ(payload.folderFiles.keys(), (QStringList{u"Paper.md"_s, u"supplements/S1_Raw_data.csv"_s}));
}

// The reader of the exported file sees the numbers and captions its text
// refers to: caption paragraphs where the caption goes, display math tagged
// with its number, inside quotes and list items as at the top.
TEST(MarkdownExportTest, ElementsShowTheirNumbersAndCaptions)
{
    PaperSettings settings;
    settings.citationStyle = CitationStyle::harvard; // "Figure 1:" below, "Table 1:" above
    // Puts figures, tables and equations in different places: at the top level, in a quote and in
    // a list item. The last figure has no caption, and the formula with a caption has text right
    // after its fence.
    const QString source = u"See [#fig1], [#tbl1] and [#eq1].\n\n"
                           "<!-- lumivarka-id: fig1 -->\n![Rates [m/s]](media/g.png)\n\n"
                           "<!-- lumivarka-id: tbl1 -->\n<!-- lumivarka-caption: Sites by **depth** -->\n"
                           "| Site | Depth |\n|---|---|\n| Alder | 3 |\n\n"
                           "<!-- lumivarka-id: eq1 -->\n```latex\n% caption: Energy\nE = m c^2\n```\n"
                           "Closing words.\n\n"
                           "> ```math\n> a + b\n> ```\n\n"
                           "- ![](media/h.png)\n"_s;
    const QString text = QString::fromUtf8(
        DocumentExporter::exportMarkdown({.manuscript = source, .settings = settings}).value().data);
    // The caption's square brackets are escaped in the paragraph below the figure, where they are
    // ordinary text, but not inside the image. The equation's caption line leaves the formula and
    // follows it as a paragraph. The quoted formula is number 2, and its lines keep the quote
    // marker. The label in the list item is indented by two blanks, without which it would fall
    // out of the list.
    const QString expected = u"See Figure\u00A01, Table\u00A01 and Equation\u00A01.\n\n"
                             "<!-- lumivarka-id: fig1 -->\n![Rates [m/s]](media/g.png)\n\n"
                             "**Figure 1:** Rates \\[m/s\\]\n\n"
                             "<!-- lumivarka-id: tbl1 -->\n<!-- lumivarka-caption: Sites by **depth** -->\n\n"
                             "**Table 1:** Sites by **depth**\n\n"
                             "| Site | Depth |\n|---|---|\n| Alder | 3 |\n\n"
                             "<!-- lumivarka-id: eq1 -->\n$$\nE = m c^2 \\tag{1}\n$$\n\nEnergy\n\n"
                             "Closing words.\n\n"
                             "> $$\n> a + b \\tag{2}\n> $$\n\n"
                             "- ![](media/h.png)\n\n  **Figure 2**\n"_s;
    // Compares the whole text, so the blank lines count too: "Closing words." directly follows the
    // fence in the source and must be set apart in the result.
    EXPECT_EQ(text, expected);

    // A tag the author wrote stays the only one.
    const QString tagged = QString::fromUtf8(
        DocumentExporter::exportMarkdown({.manuscript = u"```latex\nx = 1 \\tag{*}\n```\n"_s, .settings = settings})
            .value()
            .data);
    // The equation has number 1, but writing it would put a second \tag into the same formula,
    // which LaTeX rejects.
    EXPECT_TRUE(tagged.contains(u"$$\nx = 1 \\tag{*}\n$$"_s)) << tagged.toStdString();

    // Math that would link or style stays code, as the HTML export keeps it,
    // and still shows its number.
    const QString linking = QString::fromUtf8(DocumentExporter::exportMarkdown(
        {.manuscript = u"```latex\n\\href{https://x.org}{x}\n```\n"_s, .settings = settings})
                                                  .value()
                                                  .data);
    // A code block shows its content literally, so a \tag inside it would be seen as source. The
    // number therefore follows as a paragraph of its own, "(1)".
    EXPECT_EQ(linking, u"```latex\n\\href{https://x.org}{x}\n```\n\n(1)\n"_s);
}
