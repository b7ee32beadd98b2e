#include "export/pipeline/DocumentExporter.h"

#include "PipelineFixtures.h"

#include <gtest/gtest.h>

#include <QProcess>

using namespace Qt::StringLiterals;
using namespace lumivarka;
using lumivarka::testing::fixtureSettings;
using lumivarka::testing::fixtureText;

namespace {

DocumentExporter::PrepareOptions markdownOptions()
{
    DocumentExporter::PrepareOptions options;
    options.excludedAbstractLanguages = std::set<DocumentLanguage>{};
    return options;
}

QString renderedHtml(const QString& markdown)
{
    QProcess cmark;
    cmark.start(QStringLiteral(LUMIVARKA_CMARK_GFM), {u"--extension"_s, u"table"_s, u"--to"_s, u"html"_s});
    if (!cmark.waitForStarted())
        return QString();
    cmark.write(markdown.toUtf8());
    cmark.closeWriteChannel();
    if (!cmark.waitForFinished() || cmark.exitCode() != 0)
        return QString();
    return QString::fromUtf8(cmark.readAllStandardOutput());
}

} // namespace

TEST(DocumentExporterTest, PreparesTheFixturePaper)
{
    PaperSettings settings = fixtureSettings();
    settings.numberSections = true;
    settings.includeTableOfContents = true;
    settings.includeFigureTableLists = true;
    const QString prepared = DocumentExporter::prepare(fixtureText(u"paper.md"_s), settings, markdownOptions());
    EXPECT_EQ(prepared, fixtureText(u"paper.prepared.md"_s));
}

TEST(DocumentExporterTest, ExportedMarkdownRendersWithEverythingResolved)
{
    const QString prepared
        = DocumentExporter::prepare(fixtureText(u"paper.md"_s), fixtureSettings(), markdownOptions());
    const QString html = renderedHtml(prepared);
    ASSERT_FALSE(html.isEmpty()) << "cmark-gfm did not render the export";
    for (const QString& leftover :
        {u"[@"_s, u"[#"_s, u"{python}"_s, u"{r}"_s, u"rate = 12.5"_s, u"lumivarka-abstract"_s})
        EXPECT_FALSE(html.contains(leftover)) << leftover.toStdString();
    for (const QString& expected : {u"<h1>Growth of things</h1>"_s,
             u"Growth rose by 12.5 percent (Smith, 2020; Doe &amp; Roe, 2021)"_s, u"as Figure\u00A01 shows"_s,
             u"Table\u00A01 lists"_s, u"Supplement\u00A0S1 holds"_s, u"40 samples were taken (Doe &amp; Roe, 2021)"_s,
             u"<table>"_s, u"<img src=\"media/growth.png\" alt=\"Growth over time\" />"_s})
        EXPECT_TRUE(html.contains(expected)) << expected.toStdString() << "\n" << html.toStdString();
}

TEST(DocumentExporterTest, AssemblesOnlyThePiecesPresent)
{
    PaperSettings bare;
    bare.numberSections = false;
    bare.citationStyle = CitationStyle::ama;
    const QChar nbsp(0x00A0);
    struct Case {
        const char* name;
        QString manuscript;
        QString title;
        CrossReferenceStyle crossStyle;
        CitationStyle style;
        bool resolve;
        QString expected;
    };
    const QString figure = u"<!-- lumivarka-id: fig1 -->\n![F](f.png)\n\nSee [#fig1]."_s;
    const QList<Case> cases{
        {"empty paper is one line feed", QString(), QString(), CrossReferenceStyle::automatic, CitationStyle::ama, true,
            u"\n"_s},
        {"blank title adds no title line", u"\n\nBody\n\n"_s, u" \t "_s, CrossReferenceStyle::automatic,
            CitationStyle::apa, true, u"Body\n"_s},
        {"title is trimmed", u"Body"_s, u"  T \n"_s, CrossReferenceStyle::automatic, CitationStyle::apa, true,
            u"# T\n\nBody\n"_s},
        {"mla auto abbreviates", figure, QString(), CrossReferenceStyle::automatic, CitationStyle::mla, true,
            u"<!-- lumivarka-id: fig1 -->\n![F](f.png)\n\nSee Fig."_s + nbsp + u"1.\n"_s},
        {"mla full spells out", figure, QString(), CrossReferenceStyle::full, CitationStyle::mla, true,
            u"<!-- lumivarka-id: fig1 -->\n![F](f.png)\n\nSee Figure"_s + nbsp + u"1.\n"_s},
        {"left for renderers that resolve them", figure, QString(), CrossReferenceStyle::full, CitationStyle::mla,
            false, figure + u"\n"_s},
    };
    for (const Case& c : cases) {
        PaperSettings settings = bare;
        settings.titlePage.title = c.title;
        settings.crossReferenceStyle = c.crossStyle;
        settings.citationStyle = c.style;
        DocumentExporter::PrepareOptions options;
        options.resolveCrossReferences = c.resolve;
        EXPECT_EQ(DocumentExporter::prepare(c.manuscript, settings, options), c.expected) << c.name;
    }
}
