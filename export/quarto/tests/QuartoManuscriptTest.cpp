/*
 * Checks the Quarto manuscript writer by comparing its output with literal text. The first test
 * runs the fixture paper through quartoManuscript() and looks for telling passages. The second
 * runs short manuscripts and compares each whole body, and the others test marker values, YAML
 * quoting, front matter, and what is placed around the body. Each test builds its own settings, so
 * their order does not matter.
 */
#include "export/quarto/QuartoManuscript.h"
#include "export/quarto/QuartoSource.h"

#include "QuartoFixtures.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace lumivarka;
using namespace lumivarka::DocumentExporter;

// Mostly searches for passages, so text between them may change unnoticed. The 12.5 in the
// abstract is the value that quartoSettings() caches, and the title has lost its outer spaces.
TEST(QuartoManuscriptTest, FixturePaperBecomesQuartoMarkdown)
{
    const PaperSettings settings = lumivarka::testing::quartoSettings();
    const QString qmd = quartoManuscript(lumivarka::testing::quartoFixture(u"paper.md"_s), settings);

    // Front matter first, with both abstracts; the abstracts leave the body.
    EXPECT_TRUE(qmd.startsWith(u"---\ntitle: \"Growth of things\"\n"_s)) << qPrintable(qmd);
    EXPECT_TRUE(qmd.contains(u"abstract: |\n  Plants grow by 12.5 cm a week.\nabstracts:\n  - lang: en\n"_s));
    EXPECT_TRUE(qmd.contains(u"  - lang: de\n    text: |\n      Pflanzen wachsen.\n"_s));
    EXPECT_FALSE(qmd.contains(u"# Abstract"_s));
    EXPECT_FALSE(qmd.contains(u"lumivarka-abstract"_s));

    // Citations stay for Quarto; cross-references become its own.
    EXPECT_TRUE(qmd.contains(u"[@smith2020; @doe2021]"_s));
    EXPECT_TRUE(qmd.contains(u"See @fig-fig1, @tbl-tbl1, @eq-eq1 and "_s));
    // The reference leaves no raw "[#supp-data]" behind: a question mark stands in place of a
    // number, after a no-break space.
    EXPECT_TRUE(qmd.contains(u"the old file is Supplement\u00A0?."_s));
    EXPECT_FALSE(qmd.contains(u"[#supp-data]"_s));
    EXPECT_FALSE(qmd.contains(u"a note to self"_s));
    EXPECT_FALSE(qmd.contains(u"lumivarka-id"_s));
    EXPECT_FALSE(qmd.contains(u"lumivarka-caption"_s));

    EXPECT_TRUE(qmd.contains(u"\n![Weekly growth](media/growth.png){#fig-fig1}\n"_s));
    EXPECT_TRUE(qmd.contains(u"| A    | 3      |\n\n: Sites {#tbl-tbl1}\n"_s));
    EXPECT_TRUE(qmd.contains(u"$$\ng = \\frac{h_1 - h_0}{t}\n$$ {#eq-eq1}"_s));
    EXPECT_FALSE(qmd.contains(u"Caption: Rate"_s));

    // Cells run in Quarto; the linked script is included; the setup cell comes
    // once, before the first Python cell only.
    EXPECT_TRUE(qmd.contains(u"```{r}\nn <- nrow(read.csv(\"data/plants.csv\"))\n```"_s));
    EXPECT_TRUE(qmd.contains(u"```{python}\n#| include: false\nimport sys\nsys.path.insert(0, \"src\")\n```\n\n"
                             u"```{python}\n{{< include src/fit.py >}}\n```"_s));
    // A missing R cell would give -1 and pass here, but the check for its full text above rules
    // that out.
    EXPECT_LT(qmd.indexOf(u"```{r}"_s), qmd.indexOf(u"#| include: false"_s));
    EXPECT_EQ(qmd.count(u"#| include: false"_s), 1);
    // Code inside a quote gets a class, "{.python}", and not the "{python}" that Quarto would run.
    EXPECT_TRUE(qmd.contains(u"> ```{.python}\n"_s));
    // Inline code meant to run is written as "{r} n". Code that only looks like it gets a space
    // before the "r", which keeps knitr from evaluating it.
    EXPECT_TRUE(qmd.contains(u"Sample size `{r} n` and ` r 1+1`."_s));

    EXPECT_TRUE(qmd.contains(u"\n## Supplementary material {.unnumbered}\n"_s));
    EXPECT_TRUE(qmd.endsWith(u"\n"_s));
}

// An id or caption marker waits for the next element that can take it, across blank lines,
// paragraphs and elements of other kinds. In "caption survives equation", the caption "C" passes
// the LaTeX block and then replaces the picture's own text "o".
TEST(QuartoManuscriptTest, PendingMarkersFollowTheRules)
{
    struct Case {
        const char* name;
        QString manuscript;
        QString expectedBody;
    };
    // Expected bodies leave out the front matter and the final line feed. In the paragraph case
    // the figure still gets its id, but "[#fig3]" stays raw. The table with an id alone has two
    // spaces after the colon, where the caption would stand. The three-line comment shrinks to one
    // empty line, which leaves four line feeds between "A" and "B".
    const Case cases[] = {
        {"id over blank line", u"<!-- lumivarka-id: fig2 -->\n\n![a](media/x.png)\n\nSee [#fig2]."_s,
            u"\n![a](media/x.png){#fig-fig2}\n\nSee @fig-fig2."_s},
        {"id before paragraph is no kind but still pending",
            u"<!-- lumivarka-id: fig3 -->\nText [#fig3].\n![a](x.png)"_s, u"Text [#fig3].\n![a](x.png){#fig-fig3}"_s},
        {"table with id only", u"<!-- lumivarka-id: tbl2 -->\n| a |\n|---|\n| 1 |"_s,
            u"| a |\n|---|\n| 1 |\n\n:  {#tbl-tbl2}"_s},
        {"table with neither", u"| a |\n|---|\n| 1 |\nAfter"_s, u"| a |\n|---|\n| 1 |\nAfter"_s},
        {"caption survives equation", u"<!-- lumivarka-caption: C -->\n```latex\nx\n```\n![o](y.png)"_s,
            u"$$\nx\n$$\n![C](y.png)"_s},
        {"inline r", u"Value `r 1+1` and `r#x`."_s, u"Value ` r 1+1` and ` r#x`."_s},
        {"unclosed cell runs to the end", u"```python\nx = 1"_s, u"```{python}\nx = 1\n```"_s},
        {"comment lines collapse", u"A\n\n<!-- one\ntwo\nthree -->\n\nB"_s, u"A\n\n\n\nB"_s},
        // Elements in a quote and equations of every language are targets as
        // they are in the other exports.
        {"figure in a quote", u"See [#fig1].\n\n> <!-- lumivarka-id: fig1 -->\n> ![Growth](media/g.png)"_s,
            u"See @fig-fig1.\n\n> ![Growth](media/g.png){#fig-fig1}"_s},
        {"equation in a quote",
            u"See [#eq1].\n\n> <!-- lumivarka-id: eq1 -->\n> ```math\n> % caption: Flow\n> x = 1\n> ```"_s,
            u"See @eq-eq1.\n\n> $$\n> x = 1\n> $$ {#eq-eq1}\n>\n> Flow"_s},
        {"tex fence with a capital caption line",
            u"<!-- lumivarka-id: eq2 -->\n```TeX\n% Caption: Flow\nx\n```\nSee [#eq2]."_s,
            u"$$\nx\n$$ {#eq-eq2}\n\nFlow\n\nSee @eq-eq2."_s},
        // Letters after a reference ("Figure 1a") would run on into the id.
        {"reference followed by letters",
            u"<!-- lumivarka-id: fig1 -->\n![a](x.png)\n\nIn [#fig1]a, [#fig1]-b, [#fig1]. and [#fig1]:"_s,
            u"![a](x.png){#fig-fig1}\n\nIn [@fig-fig1]a, [@fig-fig1]-b, @fig-fig1. and @fig-fig1:"_s},
        {"captioned table in a quote", u"> <!-- lumivarka-caption: Sites -->\n> | a |\n> |---|\n> | 1 |"_s,
            u"> | a |\n> |---|\n> | 1 |\n>\n> : Sites"_s},
    };
    PaperSettings settings;
    settings.titlePage.title = u"T"_s;
    // Built by the function the manuscript is expected to use, with no abstracts, so that these
    // cases do not depend on the YAML itself. The added line feed is the blank line before the
    // body.
    const QString frontMatter = quartoFrontMatter(settings, {}) + u"\n"_s;
    for (const Case& c : cases) {
        const QString qmd = quartoManuscript(c.manuscript, settings);
        // Must hold before the text is cut by length below. A failure ends the whole test, so
        // later cases do not run.
        ASSERT_TRUE(qmd.startsWith(frontMatter)) << c.name;
        // Compares the complete body, including exactly one line feed after the expected text.
        EXPECT_EQ(qmd.mid(frontMatter.size()), c.expectedBody + u"\n"_s) << c.name;
    }
}

// A marker without a value gives an empty string, which differs from no marker at all. The last
// two inputs are no markers: one lacks the space after the comment start, the other the comment
// end.
TEST(QuartoManuscriptTest, MarkerValues)
{
    EXPECT_EQ(markerValue(u"<!-- lumivarka-id: fig1 -->", u"lumivarka-id"), u"fig1"_s);
    EXPECT_EQ(markerValue(u"<!-- lumivarka-id:-->", u"lumivarka-id"), QString());
    EXPECT_EQ(markerValue(u"<!--lumivarka-id: fig1 -->", u"lumivarka-id"), std::nullopt);
    EXPECT_EQ(markerValue(u"<!-- lumivarka-id: fig1", u"lumivarka-id"), std::nullopt);
}

TEST(QuartoManuscriptTest, YamlQuotedEscapes)
{
    EXPECT_EQ(yamlQuoted(u""), u"\"\""_s);
    EXPECT_EQ(yamlQuoted(u"a\"b\tc\\d\u0007e\u007F\nö"), u"\"a\\\"b\\tc\\\\d\\x07e\\x7F\\nö\""_s);
}

// The whole YAML is compared, so an unexpected key fails too. A title of white space becomes
// "Untitled", and the investigator and the author without a name are missing from the author list.
TEST(QuartoManuscriptTest, FrontMatterAuthorsAndLabels)
{
    PaperSettings settings;
    settings.titlePage.title = u" \n "_s;
    AuthorEntry lead;
    lead.name = u"Ann Smith"_s;
    lead.orcid = u"0000-0001"_s;
    lead.isCorresponding = true;
    AuthorEntry investigator;
    investigator.name = u"Ivo Inv"_s;
    investigator.role = ContributorRole::investigator;
    AuthorEntry unnamed;
    settings.titlePage.structuredAuthors = {lead, investigator, unnamed};
    settings.citationStyle = CitationStyle::harvard;
    settings.crossReferenceStyle = CrossReferenceStyle::shortForm;
    settings.language = DocumentLanguage::german;
    settings.numberSections = false;

    // An abstract with empty text is passed in, and the expected YAML has no abstract key.
    const QString yaml = quartoFrontMatter(settings, {{DocumentLanguage::german, u""_s}});
    EXPECT_EQ(yaml,
        u"---\ntitle: \"Untitled\"\nauthor:\n  - name: \"Ann Smith\"\n    orcid: \"0000-0001\"\n"
        u"    corresponding: true\ncrossref:\n  fig-title: \"Abb.\"\n  tbl-title: \"Tabelle\"\n"
        u"  title-delim: \":\"\nfig-cap-location: bottom\ntbl-cap-location: top\nlang: de\n---\n"_s);

    // The same settings with another citation style: the delimiter line goes and figure captions
    // move from bottom to top.
    settings.citationStyle = CitationStyle::apa;
    const QStringList apa = quartoCrossrefLines(documentLabels(settings));
    EXPECT_FALSE(apa.join(u"\n"_s).contains(u"title-delim"_s));
    EXPECT_TRUE(apa.contains(u"fig-cap-location: top"_s));
}

// What the title page holds besides title and names reaches Quarto's own
// keys: the subtitle, each keyword, and every author's address.
TEST(QuartoManuscriptTest, FrontMatterSubtitleKeywordsAndEveryEmail)
{
    PaperSettings settings;
    settings.titlePage.title = u"Rivers"_s;
    // The keywords mix both separators and end in a comma followed by a space; the empty last
    // piece must not become a keyword.
    settings.titlePage.customFields = {{QUuid::createUuid(), u"Subtitle"_s, u"  A \"second\" look "_s},
        {QUuid::createUuid(), u"Keywords"_s, u"floods, banks; *sediment* , "_s}};
    AuthorEntry lead;
    lead.name = u"Ann Smith"_s;
    lead.isCorresponding = true;
    lead.fields = {{QUuid::createUuid(), u"E-mail"_s, u"ann@example.org"_s}};
    AuthorEntry second;
    second.name = u"Bo Berg"_s;
    second.fields = {{QUuid::createUuid(), u"Email"_s, u" bo@example.org "_s}};
    AuthorEntry third;
    third.name = u"Cy Quiet"_s;
    settings.titlePage.structuredAuthors = {lead, second, third};

    const QString yaml = quartoFrontMatter(settings, {});
    // Two layers of escaping show here. Markdown turns each quote into \" and YAML then escapes
    // both of those characters, giving \\\" in the file.
    EXPECT_TRUE(yaml.startsWith(u"---\ntitle: \"Rivers\"\nsubtitle: \"A \\\\\\\"second\\\\\\\" look\"\nauthor:\n"_s))
        << yaml.toStdString();
    EXPECT_TRUE(yaml.contains(u"  - name: \"Ann Smith\"\n    corresponding: true\n    email: \"ann@example.org\"\n"
                              u"  - name: \"Bo Berg\"\n    email: \"bo@example.org\"\n  - name: \"Cy Quiet\"\n"_s))
        << yaml.toStdString();
    // Read back from YAML, the third keyword is \*sediment\*, which Markdown shows with literal
    // asterisks and not as emphasis.
    EXPECT_TRUE(yaml.contains(u"keywords:\n  - \"floods\"\n  - \"banks\"\n  - \"\\\\*sediment\\\\*\"\n"_s))
        << yaml.toStdString();

    // Blank fields write no key.
    settings.titlePage.customFields
        = {{QUuid::createUuid(), u"Subtitle"_s, u" "_s}, {QUuid::createUuid(), u"Keywords"_s, u" , ;"_s}};
    // The keyword field holds nothing but separators and spaces, so each piece is blank and the
    // key itself must go.
    const QString bare = quartoFrontMatter(settings, {});
    EXPECT_FALSE(bare.contains(u"subtitle:"_s)) << bare.toStdString();
    EXPECT_FALSE(bare.contains(u"keywords:"_s)) << bare.toStdString();
}

TEST(QuartoManuscriptTest, LogoAndContributorsSurroundTheBody)
{
    PaperSettings settings;
    settings.titlePage.title = u"T"_s;
    MetadataField logo;
    logo.label = u"Logo"_s;
    logo.value = u"media/logo.png"_s;
    settings.titlePage.customFields = {logo};
    AuthorEntry investigator;
    investigator.name = u"Ivo Inv"_s;
    investigator.affiliation = u"Lab"_s;
    investigator.role = ContributorRole::investigator;
    settings.titlePage.structuredAuthors = {investigator};

    const QString qmd = quartoManuscript(u"Body.\n\n\n"_s, settings);
    // The extra 1 skips the blank line between front matter and body.
    const QString afterFrontMatter = qmd.mid(quartoFrontMatter(settings, {}).size() + 1);
    // The logo comes before the body as a picture without a caption. The three line feeds that end
    // the manuscript are reduced to one blank line before the next heading.
    EXPECT_TRUE(afterFrontMatter.startsWith(u"![](media/logo.png)\n\nBody.\n\n## "_s)) << qPrintable(afterFrontMatter);
    EXPECT_TRUE(afterFrontMatter.contains(u" {.unnumbered}\n"_s));
    // The investigator, who is kept out of the front matter's author list, is named after it
    // instead.
    EXPECT_TRUE(afterFrontMatter.contains(u"Ivo Inv"_s));
}
