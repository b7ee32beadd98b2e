/*
 * Tests DocumentExporter::prepare, which turns a manuscript and its paper settings into finished
 * Markdown. One test compares the fixture paper with a stored result, and another sends the output
 * through the cmark-gfm program and searches the HTML. The rest use small manuscripts to check
 * which pieces are put together and that two ways of reading the body agree. The tests build their
 * own settings and can run in any order.
 */
#include "export/pipeline/DocumentExporter.h"

#include "PipelineFixtures.h"

#include <gtest/gtest.h>

#include <QProcess>

using namespace Qt::StringLiterals;
using namespace lumivarka;
using lumivarka::testing::fixtureSettings;
using lumivarka::testing::fixtureText;

namespace {

// The set is given outright as empty, so the tests that use these options do not depend on the
// default for excluded abstract languages.
DocumentExporter::PrepareOptions markdownOptions()
{
    DocumentExporter::PrepareOptions options;
    options.excludedAbstractLanguages = std::set<DocumentLanguage>{};
    return options;
}

// Returns an empty string if cmark-gfm cannot start, does not finish in time or exits with an
// error. Callers have to check for that before they search the HTML.
QString renderedHtml(const QString& markdown)
{
    QProcess cmark;
    // The macro must expand to a string literal, because QStringLiteral accepts nothing else. Pipe
    // tables are an extension in cmark-gfm; without the option they would come out as paragraphs
    // and no <table> would be found.
    cmark.start(QStringLiteral(LUMIVARKA_CMARK_GFM), {u"--extension"_s, u"table"_s, u"--to"_s, u"html"_s});
    if (!cmark.waitForStarted())
        return QString();
    cmark.write(markdown.toUtf8());
    // cmark reads its input to the end before it writes. With the channel left open it would go on
    // waiting for text and waitForFinished would time out.
    cmark.closeWriteChannel();
    if (!cmark.waitForFinished() || cmark.exitCode() != 0)
        return QString();
    return QString::fromUtf8(cmark.readAllStandardOutput());
}

} // namespace

TEST(DocumentExporterTest, PreparesTheFixturePaper)
{
    // The three switches are set here so that the stored result covers section numbers, the
    // contents and the lists together. The comparison is exact, so an intended change to the
    // output needs paper.prepared.md changed with it.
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
    // Has to stop the test here: an empty string contains none of the leftovers, so the next loop
    // would pass without having checked anything.
    ASSERT_FALSE(html.isEmpty()) << "cmark-gfm did not render the export";
    // Pieces of manuscript syntax that a reader must not see: open citations and references,
    // inline spans, the code of a cell and the abstract marker.
    for (const QString& leftover :
        {u"[@"_s, u"[#"_s, u"{python}"_s, u"{r}"_s, u"rate = 12.5"_s, u"lumivarka-abstract"_s})
        EXPECT_FALSE(html.contains(leftover)) << leftover.toStdString();
    // These are searched for in HTML, so an ampersand in the text appears as &amp; and the
    // no-break space as the character itself.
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
    // One figure and one reference to it, shared by the cases that differ in style and in whether
    // references are resolved.
    const QString figure = u"<!-- lumivarka-id: fig1 -->\n![F](f.png)\n\nSee [#fig1]."_s;
    // Whatever the pieces, the result ends in exactly one line feed, and an empty paper is just
    // that line feed. Blank lines around the body are cut, and a title made up of blanks counts as
    // no title.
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
        // A fresh copy for each case keeps a title or style from leaking into the next one.
        PaperSettings settings = bare;
        settings.titlePage.title = c.title;
        settings.crossReferenceStyle = c.crossStyle;
        settings.citationStyle = c.style;
        DocumentExporter::PrepareOptions options;
        // When off, [#fig1] must stay in the text as written, for a renderer that does its own
        // numbering.
        options.resolveCrossReferences = c.resolve;
        EXPECT_EQ(DocumentExporter::prepare(c.manuscript, settings, options), c.expected) << c.name;
    }
}

// The contents, the lists and the element numbers come from the one parse the
// preparation makes of the manuscript; where a formula across lines keeps
// that parse from lining up with the text, the body is read again. Both give
// the same paper: numbered headings that cite, an abstract whose heading and
// figure are not the body's, a fence that holds no heading, captions that cite, references to each element.
TEST(DocumentExporterTest, TheSharedReadingPreparesWhatReadingTheBodyAgainDoes)
{
    PaperSettings settings = fixtureSettings();
    settings.numberSections = true;
    settings.includeTableOfContents = true;
    settings.includeFigureTableLists = true;
    settings.appendBibliography = false;
    settings.supplements.clear();
    // The abstract's fig9 comes first but must not be counted, so fig1 is Figure 1. If the # line
    // in the fence were taken for a heading it would use up number 2, and Close would become 3.
    const QString paper = u"# Abstract\n\nShort [@smith2020].\n\n<!-- lumivarka-id: fig9 -->\n![Not listed](a.png)\n\n"
                          "# Growth [@smith2020]\n\nSee [#fig1], [#tbl1] and [#eq1].\n\n## Methods\n\n"
                          "```\n# not a heading\n```\n\n### Deep [@doe2021]\n\n"
                          "<!-- lumivarka-id: fig1 -->\n![Rates as [@doe2021] gave them](media/r.png)\n\n"
                          "<!-- lumivarka-id: tbl1 -->\n<!-- lumivarka-caption: Sites [@smith2020] -->\n"
                          "| A | B |\n|---|---|\n| 1 | 2 |\n\n"
                          "<!-- lumivarka-id: eq1 -->\n```math\nq = 1\n```\n\n# Close\n\n"_s;
    // The two tails differ by a line break, so the comparison has to stop before them. "Tail" must
    // occur in the output and must not be used earlier in the paper: first() needs an index that
    // was found, and an earlier match would shorten what is compared.
    const auto prepared = [&settings](const QString& tail) {
        const QString text = DocumentExporter::prepare(tail, settings, markdownOptions());
        return text.first(text.indexOf(u"Tail"_s));
    };
    const QString shared = prepared(paper + u"Tail $a + b$.\n"_s);
    // The line break inside the formula is the one difference from the call above, and it is what
    // leads to the second reading of the body.
    EXPECT_EQ(shared, prepared(paper + u"Tail $a +\nb$.\n"_s));
    // Contents entries are indented by one em space per level below the top: none for 1, one for
    // 1.1 and two for 1.1.1. Citations in headings and captions must be resolved there as well.
    for (const QString& expected : {u"1 Growth (Smith, 2020)"_s, u"\u20031.1 Methods"_s,
             u"\u2003\u20031.1.1 Deep (Doe & Roe, 2021)"_s, u"2 Close"_s, u"Figure 1\u2003Rates as (Doe & Roe, 2021)"_s,
             u"Table 1\u2003Sites (Smith, 2020)"_s, u"See Figure\u00A01, Table\u00A01 and Equation\u00A01."_s})
        EXPECT_TRUE(shared.contains(expected)) << expected.toStdString() << "\n" << shared.toStdString();
}
