#include "export/pipeline/MarkdownExport.h"

#include "export/pipeline/DocumentExporter.h"

#include "PipelineFixtures.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace lumivarka;
using lumivarka::testing::fixtureSettings;

namespace {

const QString manuscript = u"# Intro\n\nSee [#supp-data].\n"_s;

PaperSettings withLogo(PaperSettings settings, const QString& logo)
{
    settings.titlePage.customFields.append(lumivarka::testing::field(u"Logo"_s, u"  "_s));
    settings.titlePage.customFields.append(lumivarka::testing::field(u"Logo"_s, logo));
    return settings;
}

} // namespace

TEST(MarkdownExportTest, PlainFileWithoutMediaOrSupplements)
{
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
    const QMap<QString, QByteArray> media{
        {u"logo.png"_s, "PNG"}, {u"growth.png"_s, "G"}, {u"../escape.png"_s, "no"}, {u"a/b.png"_s, "no"}};
    const ExportPayload payload = DocumentExporter::exportMarkdown(
        {.manuscript = manuscript, .settings = settings, .media = media, .supplementFiles = {{u"data.csv"_s, "a,b\n"}}})
                                      .value();
    EXPECT_EQ(payload.contentType, ExportContentType::folder);
    EXPECT_EQ(payload.folderFiles.keys(),
        (QStringList{u"Paper.md"_s, u"media/growth.png"_s, u"media/logo.png"_s, u"supplements/S1_Raw_data.csv"_s}));
    const QString main = QString::fromUtf8(payload.folderFiles.value(u"Paper.md"_s));
    const QString preview = QString::fromUtf8(payload.data);
    EXPECT_TRUE(main.startsWith(u"![](media/logo.png)\n\n# Growth of things\n\n"_s)) << main.toStdString();
    // The folder links its supplement; the preview, made for a single file, does not.
    EXPECT_TRUE(main.contains(u"See [Supplement\u00A0S1](supplements/S1_Raw_data.csv)."_s)) << main.toStdString();
    EXPECT_TRUE(preview.contains(u"See Supplement\u00A0S1."_s)) << preview.toStdString();
}

TEST(MarkdownExportTest, FolderWithoutLogoOrStoredSupplement)
{
    PaperSettings settings = fixtureSettings();
    const auto files = DocumentExporter::markdownFolder(manuscript, settings, {{u"a.png"_s, "A"}}, {});
    EXPECT_EQ(files.keys(), (QStringList{u"Paper.md"_s, u"media/a.png"_s}));
    DocumentExporter::PrepareOptions options;
    options.excludedAbstractLanguages = std::set<DocumentLanguage>{};
    options.linkSupplementFiles = true;
    EXPECT_EQ(files.value(u"Paper.md"_s), DocumentExporter::prepare(manuscript, settings, options).toUtf8());

    // Only a supplement with its file: still a folder.
    const ExportPayload payload = DocumentExporter::exportMarkdown(
        {.manuscript = manuscript, .settings = settings, .supplementFiles = {{u"data.csv"_s, "x"}}})
                                      .value();
    EXPECT_EQ(payload.folderFiles.keys(), (QStringList{u"Paper.md"_s, u"supplements/S1_Raw_data.csv"_s}));
}
