/*
 * Checks whole exported pages and the pieces they are made of: title and opening tag, accent and
 * font styles, interactive figures, theme layout and script text. Pages are judged in two ways, by
 * strings they must or must not contain and by a real HTML parser run in a Python process, which
 * reports parse errors and the number of scripts. Tests that need the parser skip themselves where
 * html5lib cannot be imported. A shared set of rich settings and a fixture manuscript give the
 * full papers, and a fixed export day keeps printed dates the same on each run.
 */
#include "export/html/ArticlePageScript.h"

#include "HtmlTesting.h"
#include "export/html/HTMLArticlePage.h"
#include "export/html/HTMLPageStyle.h"
#include "export/html/HTMLStandardPage.h"
#include "export/html/InteractiveFigures.h"
#include "platform/MarkupEscaping.h"
#include "testing/ImageTesting.h"

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace lumivarka {
namespace {

using namespace Qt::StringLiterals;
using htmltest::exportDay;
using htmltest::fixtureText;
using testing::pngBytes;

Reference titledReference(const QString& key, const QString& author, qint64 year, const QString& title)
{
    Reference entry;
    entry.key = key;
    entry.author = author;
    entry.year = year;
    entry.title = title;
    return entry;
}

// Settings that fill as many parts of a page as possible. The titles of the paper and the
// supplement contain angle brackets and an ampersand, so text that is written without escaping
// shows up in the page or as a parse error.
PaperSettings richSettings()
{
    PaperSettings settings;
    settings.titlePage.title = u"Growth <of> things & more"_s;
    settings.references = {
        titledReference(u"smith2020"_s, u"Smith, Ann"_s, 2020, u"Growth"_s),
        titledReference(u"doe2021"_s, u"Doe, Jane and Roe, Richard"_s, 2021, u"Shrinking"_s),
        titledReference(u"mueller2019"_s, u"Müller, Karl"_s, 2019, u"Wachstum"_s),
    };
    // The keys here are a language and an expression with a line break between them, and the
    // values are the results as text.
    settings.computeCache.values.insert(u"python\nrate"_s, u"12.5"_s);
    settings.computeCache.values.insert(u"r\nn"_s, u"40"_s);
    Supplement data;
    data.slug = u"data"_s;
    data.title = u"Raw <data>"_s;
    data.fileName = u"data.csv"_s;
    data.storedName = u"data.csv"_s;
    data.byteCount = 1500;
    settings.supplements = {data};
    // Both preprint marks are switched on so that the page tests cover them; the stamp also prints
    // the export day.
    settings.preprint.showsStamp = true;
    settings.preprint.showsNotice = true;
    return settings;
}

// Exports the fixture with one small image and one supplement file. Another image that the fixture
// links is left out of the media, so the page also contains a placeholder.
QString richPage(const PaperSettings& settings)
{
    return HTMLExporter::standardPage(fixtureText(u"rich-paper.md"_s), settings,
        {{u"growth.png"_s, pngBytes(QSize(4, 3), Qt::darkGreen)}}, {{u"data.csv"_s, QByteArray("a,b\n")}}, {},
        exportDay);
}

// Runs a program to its end and returns what it printed. Nothing comes back when it does not start
// within ten seconds, takes more than a minute, crashes or exits with a code other than zero, so
// callers need to tell only success from failure.
std::optional<QByteArray> run(const QString& program, const QStringList& arguments, const QByteArray& input = {})
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(10000))
        return std::nullopt;
    process.write(input);
    // The parser script reads its input to the end, so without this it would wait for more until
    // the time limit.
    process.closeWriteChannel();
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return process.readAllStandardOutput();
}

// Finds a Python that can import html5lib by trying that import, first with the configured
// interpreter and then with the system's. An empty string means that neither can, and the tests
// then skip.
QString html5libPython()
{
    for (const QString& candidate : {QStringLiteral(LUMIVARKA_PYTHON3), u"/usr/bin/python3"_s}) {
        if (run(candidate, {u"-c"_s, u"import html5lib"_s}))
            return candidate;
    }
    return {};
}

// The parse errors of a page and the number of script elements in it, as a
// conforming HTML parser sees them.
std::optional<QString> parseReport(const QString& python, const QString& page)
{
    // With strict off the parser collects errors instead of stopping at the first. They are
    // printed ahead of the script count, so a page without errors yields the single line "scripts
    // N", which one comparison can check. The parser puts elements in the XHTML namespace, so the
    // search has to name it.
    const QString script = u"import sys, html5lib\n"
                           u"parser = html5lib.HTMLParser(strict=False)\n"
                           u"document = parser.parse(sys.stdin.buffer.read().decode('utf-8'))\n"
                           u"for position, code, data in parser.errors: print(position, code, data)\n"
                           u"print('scripts', len(document.findall('.//{http://www.w3.org/1999/xhtml}script')))\n"_s;
    // The page goes in through standard input, because a page with embedded images can be longer
    // than a command line allows.
    const auto output = run(python, {u"-c"_s, script}, page.toUtf8());
    if (!output)
        return std::nullopt;
    return QString::fromUtf8(*output);
}

// The whole page through a conforming HTML parser: any parse error (a stray
// tag, a bad attribute, an unclosed element) fails the test.
TEST(StandardPage, RichPaperParsesWithoutErrors)
{
    const QString python = html5libPython();
    if (python.isEmpty())
        GTEST_SKIP() << "html5lib is not installed";
    const QString page = richPage(richSettings());
    // Formulas are drawn into the page and need no script; the embedded
    // supplement brings its data element and the viewer; nothing else.
    EXPECT_EQ(parseReport(python, page), u"scripts 2\n"_s) << page.toStdString();
}

// Markers, headings, links and raw HTML of the manuscript trying to open a
// script element.
TEST(StandardPage, HostileManuscriptAddsNoScript)
{
    const QString python = html5libPython();
    if (python.isEmpty())
        GTEST_SKIP() << "html5lib is not installed";
    // The payloads are numbered 1 to 8, with 9 in the title below, so the page printed on failure
    // shows which one got through.
    const QString manuscript
        = u"<!-- lumivarka-id: fig1\"><script>alert(1)</script> -->\n\n![x](media/a.png)\n\n"
          u"<!-- lumivarka-id: tbl1\"><script>alert(2)</script> -->\n\n| a |\n|---|\n\n"
          u"See [#fig1&quot;&gt;&lt;script&gt;alert(3)&lt;/script&gt;] and [#fig1].\n\n"
          u"# &quot;&gt;&lt;script&gt;alert(4)&lt;/script&gt;\n\n<script>alert(5)</script>\n\n"
          u"[l](javascript:alert(6)) <img src=x onerror=alert(7)> ![i](&quot;onerror=&quot;alert(8))\n"_s;
    PaperSettings settings;
    // Only its own closing tag ends a title element, so this title tries to close it and open a
    // script behind it.
    settings.titlePage.title = u"</title><script>alert(9)</script>"_s;
    // No supplement is passed, so the page has no script of its own and the expected count is
    // zero.
    const QString page = HTMLExporter::standardPage(manuscript, settings, {}, {}, {}, exportDay);
    EXPECT_EQ(parseReport(python, page), u"scripts 0\n"_s) << page.toStdString();
    // The raw tag shows as its text, so no element carries the handler.
    EXPECT_FALSE(page.contains(u"<img src=x onerror=alert"_s)) << page.toStdString();
    EXPECT_TRUE(page.contains(u"&lt;img src=x onerror=alert(7)&gt;"_s)) << page.toStdString();
}

TEST(StandardPage, RichPaperContent)
{
    const QString page = richPage(richSettings());
    EXPECT_TRUE(page.startsWith(u"<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"_s));
    // The page ends right after the html element, without a line break.
    EXPECT_TRUE(page.endsWith(u"</article>\n</body>\n</html>"_s));
    EXPECT_TRUE(page.contains(u"<title>Growth &lt;of&gt; things &amp; more</title>"_s));
    // The description comes straight before the abstract's metadata and keeps the formula and
    // citation as typed.
    EXPECT_TRUE(
        page.contains(u"<meta name=\"description\" content=\"We measured growth $g$ of things [@smith2020].\">\n"
                      u"<meta name=\"dcterms.abstract\" lang=\"en\""_s));
    // The date comes from the export day passed in and not from the clock, and is written in the
    // paper's language.
    EXPECT_TRUE(page.contains(u"<p class=\"preprint-stamp\">Preprint \u00B7 March 1, 2026</p>\n"_s));
    EXPECT_TRUE(page.contains(u"<a href=\"#fig1\">Figure&nbsp;1</a>"_s));
    // The paper's citation style puts stacked captions above figures.
    EXPECT_TRUE(page.contains(u"<figure id=\"fig1\"><figcaption class=\"stacked above\"><strong>Figure 1</strong><br>"
                              u"<em>Growth over time</em></figcaption><img src=\"data:image/png;base64,iVBOR"_s));
    // The missing image is named in the page instead of failing the export.
    EXPECT_TRUE(page.contains(u"Image not found: absent.png"_s));
    EXPECT_TRUE(page.contains(u"<a href=\"#supp-data\">Supplement&nbsp;S1</a>"_s));
    // Formulas are shortened first so that the check does not depend on how the drawing itself is
    // made.
    EXPECT_TRUE(htmltest::shortFormulas(page).contains(
        u"<figure class=\"equation\" id=\"eq1\"><div class=\"lumivarka-math\" style=\"position: relative\"><svg \"y = \\frac{a}{b}\">"_s));
    // The number is part of the heading's text, so it is part of the id too.
    EXPECT_TRUE(page.contains(u"<h1 id=\"2-methods\">2 Methods</h1>"_s));
    // The standard page gives this heading an id and the second level, while the article body uses
    // an unnumbered first-level heading.
    EXPECT_TRUE(page.contains(u"<h2 id=\"references\">References</h2>"_s));
    EXPECT_FALSE(page.contains(u"mathjax"_s, Qt::CaseInsensitive));
    EXPECT_TRUE(page.contains(u"<ul class=\"supplements\">"_s));
}

// Formulas arrive drawn, so the page shows them offline: no script, nothing
// from the network, the LaTeX as each drawing's accessible name.
TEST(StandardPage, FormulasAreDrawnIntoThePage)
{
    PaperSettings settings;
    const auto page = [&](const QString& manuscript) {
        return HTMLExporter::standardPage(manuscript, settings, {}, {}, {}, exportDay);
    };
    // Each row puts its formula somewhere else: in a sentence, in a block of its own, in an
    // abstract and with an old font command. The expected text is in the shortened form, where the
    // label holds the LaTeX.
    const struct {
        const char* name;
        QString manuscript;
        QString formula;
    } cases[] = {
        {"inline", u"Text $x^2$.\n"_s, u"<span class=\"lumivarka-math\"><svg \"x^2\"></span>"_s},
        {"display", u"```latex\n\\frac{a}{b}\n```\n"_s, u"<svg \"\\frac{a}{b}\">"_s},
        // An abstract with math is written into the page too.
        {"abstract", u"<!-- lumivarka-abstract: en -->\n## Abstract\n\nWith $y$.\n\n# Body\n\nPlain.\n"_s,
            u"<svg \"y\">"_s},
        {"old font switch", u"Unit ${\\rm kg}$.\n"_s, u"<svg \"{\\rm kg}\">"_s},
    };
    for (const auto& c : cases) {
        const QString written = page(c.manuscript);
        // These papers have no supplement, so a single script would have to come from a formula.
        EXPECT_EQ(written.count(u"<script"_s), 0) << c.name;
        EXPECT_FALSE(written.contains(u"https://"_s)) << c.name;
        EXPECT_FALSE(written.contains(u"mathjax"_s, Qt::CaseInsensitive)) << c.name;
        EXPECT_TRUE(htmltest::shortFormulas(written).contains(c.formula)) << c.name << "\n" << written.toStdString();
        // The role makes assistive software treat the drawing as one image, read by its label.
        EXPECT_TRUE(written.contains(u"role=\"img\""_s)) << c.name;
    }
    // What does not typeset shows its LaTeX.
    EXPECT_TRUE(page(u"Bad $\\frac{a$.\n"_s).contains(u"<code>\\frac{a</code>"_s));
    // The manuscript has an escaped backslash before a lone dollar, which finds no partner and so
    // begins no formula.
    EXPECT_EQ(page(u"# Plain\n\nNo formulas, costs \\\\$5.\n"_s).count(u"<script"_s), 0);
}

TEST(StandardPage, TitlesSchemesAndLineHeights)
{
    // The scheme is empty when the paper has chosen none, which is not the same as choosing
    // automatic.
    struct Case {
        std::optional<DesignScheme> scheme;
        bool articlePage;
        QString attribute;
    };
    // With no choice made, the standard page leaves the attribute out and the article page is
    // fixed to light. An explicit automatic leaves it out on both, and an explicit light or dark
    // is written as chosen.
    const QList<Case> cases = {
        {std::nullopt, false, QString()},
        {std::nullopt, true, u" data-theme=\"light\""_s},
        {DesignScheme::automatic, false, QString()},
        {DesignScheme::automatic, true, QString()},
        {DesignScheme::light, false, u" data-theme=\"light\""_s},
        {DesignScheme::dark, true, u" data-theme=\"dark\""_s},
    };
    for (const Case& row : cases) {
        PaperSettings settings;
        settings.scheme = row.scheme;
        settings.language = DocumentLanguage::german;
        // The expected text includes the bracket that closes the tag, so a row with an empty
        // attribute also proves that none was written.
        EXPECT_TRUE(HTMLExporter::pageOpening(settings, row.articlePage)
                        .startsWith(u"<!DOCTYPE html>\n<html lang=\"de\""_s + row.attribute + u">\n"_s));
    }
    PaperSettings settings;
    // A title of nothing but white space counts as missing.
    settings.titlePage.title = u" \n "_s;
    EXPECT_EQ(HTMLExporter::pageTitle(settings), u"Untitled"_s);
    settings.lineSpacing = LineSpacing::doubled;
    // The flag tightens doubled spacing slightly, from 2.0 to 1.9.
    EXPECT_EQ(HTMLExporter::lineHeight(settings, false), u"2.0"_s);
    EXPECT_EQ(HTMLExporter::lineHeight(settings, true), u"1.9"_s);
    settings.preprint.showsStamp = false;
    // The quote and bracket belong to the search, so a style rule that merely names the class does
    // not count as a stamp.
    EXPECT_FALSE(HTMLExporter::standardPage(u"x"_s, settings, {}, {}, {}, exportDay).contains(u"preprint-stamp\">"_s));
}

TEST(PageStyle, AccentAndBrandFamilies)
{
    PaperSettings settings;
    // Without an accent no style element is written at all, so the page keeps the colours of its
    // stylesheet.
    EXPECT_EQ(HTMLExporter::accentStyle(settings), QString());
    settings.accent = DesignAccent::navy;
    const QString style = HTMLExporter::accentStyle(settings);
    EXPECT_TRUE(style.startsWith(u"    <style>:root{--accent:#"_s));
    // The dark accent must skip pages fixed to light, or a reader whose system is dark would get
    // it on a light page.
    EXPECT_TRUE(style.contains(u"@media (prefers-color-scheme: dark){html:not([data-theme=\"light\"]){--accent:"_s));
    // Quotes and backslashes are escaped and the line break becomes a space. The opening angle
    // bracket is dropped, so that a font name cannot end the style element around it.
    EXPECT_EQ(HTMLExporter::cssQuotedFamily(u"A \"B\\\" </style>\nC"_s), u"\"A \\\"B\\\\\\\" /style> C\""_s);
    // With no brand font in the settings the given stack passes through unchanged.
    EXPECT_EQ(HTMLExporter::brandBodyFontStack(u"serif"_s, PaperSettings()), u"serif"_s);
}

TEST(InteractiveFigures, FragmentAndWidthCap)
{
    // The page has a style outside the figures, a first figure with a style, an overlay and
    // targets, and an empty second figure. Each part has its own fate in the fragment.
    const QByteArray page = "<html><style>@font-face{src:x}</style><figure class=\"fennik-figure\" style=\"color:red\">"
                            "<style>@font-face{a:b}.x{y:z}@font-face{c:d}</style>"
                            "<svg class=\"fennik-overlay\" viewBox=\"0 0 480 320\"><g class=\"fennik-targets\"/></svg>"
                            "</figure><figure class=\"fennik-figure\"></figure></html>";
    const std::optional<QString> fragment = HTMLExporter::interactiveFigureFragment(page);
    ASSERT_TRUE(fragment.has_value());
    // The fragment runs from the first figure to the end of the last, so the outer style is gone.
    // Inside, both font-face rules are removed and the rule between them stays. The viewBox is 480
    // wide, so a limit of 480.0pt is put ahead of the figure's own style, while the second figure
    // has no overlay and gets none.
    EXPECT_EQ(*fragment,
        u"<figure class=\"fennik-figure\" style=\"max-width:480.0pt;color:red\"><style>.x{y:z}</style>"
        u"<svg class=\"fennik-overlay\" viewBox=\"0 0 480 320\"><g class=\"fennik-targets\"/></svg>"
        u"</figure><figure class=\"fennik-figure\"></figure>"_s);
    // Without targets the figure has nothing to interact with, so no fragment is returned.
    EXPECT_EQ(
        HTMLExporter::interactiveFigureFragment(QByteArray(page).replace("fennik-targets", "other")), std::nullopt);
    EXPECT_EQ(HTMLExporter::interactiveFigureFragment(QByteArray("<figure class=\"fennik-figure\">\xff</figure>")),
        std::nullopt);
    // The padded page is one byte over the limit and is refused. The page text overwrites the same
    // number of spaces, so the length stays put, and dropping one space brings it exactly to the
    // limit, which is accepted.
    QByteArray large(HTMLExporter::maximumInteractivePageSize + 1, ' ');
    large.replace(0, page.size(), page);
    EXPECT_EQ(HTMLExporter::interactiveFigureFragment(large), std::nullopt);
    large.chop(1);
    EXPECT_TRUE(HTMLExporter::interactiveFigureFragment(large).has_value());
    // A limit of zero would make the figure disappear, so a viewBox without width leaves the
    // markup as it is.
    const QString zeroWidth
        = u"<figure class=\"fennik-figure\" style=\"\"><svg class=\"fennik-overlay\" viewBox=\"0 0 0 3\"></svg></figure>"_s;
    EXPECT_EQ(HTMLExporter::capFigureWidth(zeroWidth), zeroWidth);

    // A border of one pixel takes up part of the rounding, so a radius of 8 leaves 7 for the
    // drawing inside. A radius of 0 stays 0 instead of going negative, and without a border 6
    // stays 6.
    EXPECT_TRUE(
        HTMLExporter::figureLibraryStyles(8, true).contains(u"border-radius: 8px; border: 1px solid var(--rule)"_s));
    EXPECT_TRUE(
        HTMLExporter::figureLibraryStyles(8, true).contains(u"svg:not(.fennik-overlay) { border-radius: 7px;"_s));
    EXPECT_TRUE(
        HTMLExporter::figureLibraryStyles(0, true).contains(u"svg:not(.fennik-overlay) { border-radius: 0px;"_s));
    EXPECT_TRUE(
        HTMLExporter::figureLibraryStyles(6, false).contains(u"svg:not(.fennik-overlay) { border-radius: 6px;"_s));
}

TEST(ArticlePages, EveryThemeParsesWithoutErrors)
{
    const QString python = html5libPython();
    if (python.isEmpty())
        GTEST_SKIP() << "html5lib is not installed";
    // Contents and lists are switched on, and authors, affiliation, keywords and DOI are added, so
    // that each theme has to place all of them. The author's name and affiliation contain
    // characters that need escaping.
    PaperSettings settings = richSettings();
    settings.includeTableOfContents = true;
    settings.includeFigureTableLists = true;
    AuthorEntry author;
    author.name = u"Ann <Lee>"_s;
    author.affiliation = u"Uni & Lab"_s;
    author.orcid = u"0000-0001"_s;
    author.isCorresponding = true;
    AuthorEntry collaborator;
    collaborator.name = u"Col"_s;
    collaborator.role = ContributorRole::collaborator;
    settings.titlePage.structuredAuthors = {author, collaborator};
    settings.titlePage.customFields
        = {MetadataField{QUuid(), u"Keywords"_s, u"a; b"_s}, MetadataField{QUuid(), u"DOI"_s, u"10.1/x"_s}};
    for (const HTMLExportTheme theme :
        {HTMLExportTheme::paper, HTMLExportTheme::feature, HTMLExportTheme::margin, HTMLExportTheme::journal}) {
        settings.htmlTheme = theme;
        const QString page = HTMLExporter::exportPage(fixtureText(u"rich-paper.md"_s), settings,
            {{u"growth.png"_s, pngBytes(QSize(4, 3), Qt::darkGreen)}}, {{u"data.csv"_s, QByteArray("a,b\n")}}, {},
            exportDay);
        // The page script, and the embedded supplement's data element and
        // viewer; formulas are drawn into the page.
        EXPECT_EQ(parseReport(python, page), u"scripts 3\n"_s) << rawValue(theme).toStdString();
        EXPECT_TRUE(page.contains(u"<a class=\"cite\" href=\"#ref-"_s));
        EXPECT_TRUE(page.contains(u"Typeset with <strong>Lumivarka</strong>"_s));
    }
    settings.htmlTheme = HTMLExportTheme::margin;
    // The margin theme is the one that moves the authors into the side column, so it gets a check
    // of its own.
    const QString margin = HTMLExporter::exportPage(fixtureText(u"rich-paper.md"_s), settings, {}, {}, {}, exportDay);
    EXPECT_TRUE(margin.contains(u"      <aside class=\"marginalia\">\n      <div class=\"authors\">"_s));

    // A hostile manuscript adds nothing to the page script.
    settings.htmlTheme = HTMLExportTheme::journal;
    const QString hostile = HTMLExporter::exportPage(
        u"<!-- lumivarka-id: fig1\"><script>alert(1)</script> -->\n\n![x](media/a.png)\n\n[#fig1] <script>x</script>\n"_s,
        settings, {}, {}, {}, exportDay);
    // No supplement data is passed this time, so the page script is the only one left.
    EXPECT_EQ(parseReport(python, hostile), u"scripts 1\n"_s);
}

TEST(ArticlePages, NumberingModifiers)
{
    struct Case {
        bool numbered;
        QString body;
        QString modifier;
    };
    // Without numbering there is no modifier, whatever the headings are. If the first heading is
    // an h1, the plain modifier is enough. When h2 is the highest level in the body it takes the
    // top number, and when an h2 comes before the first h1 it gets a modifier of its own.
    const QList<Case> cases = {
        {false, u"<h2>a</h2>"_s, QString()},
        {true, u"<h1>a</h1>"_s, u" numbered"_s},
        {true, u"<h2>a</h2><h3>b</h3>"_s, u" numbered h2-top"_s},
        {true, u"<h2>a</h2><h1>b</h1>"_s, u" numbered h2-lead"_s},
        {true, u"<h1>a</h1><h2>b</h2>"_s, u" numbered"_s},
    };
    for (const Case& row : cases)
        EXPECT_EQ(HTMLExporter::numberingModifier(row.numbered, row.body), row.modifier) << row.body.toStdString();
}

TEST(ArticlePages, MarginTitleBlockAndFrontMatter)
{
    const QString block
        = u"    <div class=\"titleblock\">\n      <h1 class=\"title\">T</h1>\n      <div class=\"authors\">A</div>\n"
          u"      <div class=\"abstract\">x</div>\n      <div class=\"keywords\">k</div>\n    </div>\n"_s;
    // Authors and keywords move together into a side column at the end of the block, in their old
    // order, while title and abstract stay where they were.
    EXPECT_EQ(HTMLExporter::marginTitleBlock(block),
        u"    <div class=\"titleblock\">\n      <h1 class=\"title\">T</h1>\n      <div class=\"abstract\">x</div>\n"
        u"      <aside class=\"marginalia\">\n      <div class=\"authors\">A</div>\n      <div "
        u"class=\"keywords\">k</div>\n"
        u"      </aside>\n    </div>\n"_s);
    const QString plain = u"    <div class=\"titleblock\">\n      <h1 class=\"title\">T</h1>\n    </div>\n"_s;
    // With nothing to move, the block comes back unchanged and without an empty side column.
    EXPECT_EQ(HTMLExporter::marginTitleBlock(plain), plain);
    // Empty front content gives no section, so the page has no empty box.
    EXPECT_EQ(HTMLExporter::frontMatterSection(QString()), QString());
    EXPECT_EQ(
        HTMLExporter::frontMatterSection(u"x\n"_s), u"      <section class=\"front-matter\">\nx\n      </section>\n"_s);
}

TEST(ArticlePages, ScriptLabelsCannotEndTheScript)
{
    EXPECT_EQ(
        lumivarka::scriptStringLiteral(u"a\"b\\c</script>\n\u2028"_s), u"\"a\\\"b\\\\c\\u003C/script>\\n\\u2028\""_s);
    DocumentLabels labels = DocumentLabels::standard();
    labels.language = DocumentLanguage::german;
    const QString script = HTMLExporter::pageScript(labels);
    // The labels in the script follow the document's language, here German.
    EXPECT_TRUE(script.contains(u"refs: \"Literatur\""_s)) << script.left(200).toStdString();
    EXPECT_FALSE(script.contains(u"</script"_s));
}

} // namespace
} // namespace lumivarka
