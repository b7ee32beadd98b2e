/*
 * Exercises the checks that run over a manuscript before export and the text scans they build on.
 * The scans pull out code cells, images, references and inline values; the warning functions
 * compare these with the media, supplements, bibliography or recorded hashes passed in. Results
 * are compared as whole lists, so the order, ids and wording of warnings are part of what is
 * tested. Staleness depends on the longest chain: an inline value leads to the cell that assigns
 * its name, and that cell's hash is compared with the recorded one.
 */
#include "manuscript/ExportValidator.h"

#include "ManuscriptLines.h"
#include "manuscript/SourceCell.h"

#include "model/SourceHash.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace lumivarka;
using lumivarka::exporttest::lines;
using namespace lumivarka::ExportValidator;

namespace {

// Only the key is filled in, as the citation checks here look references up by key.
Reference reference(const QString& key)
{
    Reference entry;
    entry.key = key;
    return entry;
}

Supplement supplement(const QString& slug)
{
    Supplement entry;
    entry.slug = slug;
    return entry;
}

// The language is passed as raw text so that empty and unknown spellings can be tested too.
DataSourceRef dataSource(const QString& languageRaw)
{
    DataSourceRef source;
    source.name = u"data.csv"_s;
    source.languageRaw = languageRaw;
    return source;
}

} // namespace

TEST(ExportValidatorTest, CodeCellsAndFingerprints)
{
    const QString same = u"x = 1\ny = 2"_s;
    const QString h = normalizedSourceHash(same);
    // cells keeps each source as written, while fingerprints are built from the normalized hash,
    // so two different sources can share a hash.
    struct Case {
        const char* name;
        QString manuscript;
        QList<CodeCell> cells;
        QSet<QString> fingerprints;
    };
    // Equal hashes are told apart by a running suffix: the first cell has none, then come #1 and
    // #2. The count runs across languages and ignores trailing white space, so the Python, R and
    // py cells of the second case give h, h#1 and h#2. A fence closes only on a run of backticks
    // as long as its opening, which leaves the three backticks inside the four-backtick cell as
    // source. Math and tilde fences give no cell; an empty fence gives one with an empty source.
    const Case cases[] = {
        {"no cells", u"Text\n\n```\nplain\n```\n"_s, {}, {}},
        {"repeated cells count on",
            lines({u"```python"_s, same, u"```"_s, u"```r"_s, same, u"```"_s, u"```py"_s, same + u"   \n"_s, u"```"_s}),
            {{ComputeLanguage::python, same}, {ComputeLanguage::r, same}, {ComputeLanguage::python, same + u"   \n"_s}},
            {h, h + u"#1"_s, h + u"#2"_s}},
        {"a different cell between does not disturb the count",
            lines(
                {u"```python"_s, same, u"```"_s, u"```python"_s, u"z = 3"_s, u"```"_s, u"```python"_s, same, u"```"_s}),
            {{ComputeLanguage::python, same}, {ComputeLanguage::python, u"z = 3"_s}, {ComputeLanguage::python, same}},
            {h, normalizedSourceHash(u"z = 3"_s), h + u"#1"_s}},
        {"an unclosed last cell is dropped", lines({u"```python"_s, same, u"```"_s, u"```r"_s, same}),
            {{ComputeLanguage::python, same}}, {h}},
        {"four backticks close only at four", lines({u"````r"_s, u"```"_s, u"a <- 1"_s, u"  ````"_s}),
            {{ComputeLanguage::r, u"```\na <- 1"_s}}, {normalizedSourceHash(u"```\na <- 1"_s)}},
        {"math, tildes and file-linked cells",
            lines({u"```math"_s, u"a"_s, u"```"_s, u"~~~python"_s, u"b = 1"_s, u"~~~"_s,
                u"```python file=analysis.py"_s, u"c = 2"_s, u"```"_s}),
            {{ComputeLanguage::python, u"c = 2"_s}}, {normalizedSourceHash(u"c = 2"_s)}},
        {"empty cell", lines({u"```r"_s, u"```"_s}), {{ComputeLanguage::r, u""_s}}, {normalizedSourceHash(u""_s)}},
    };
    // The trace adds the case's name to a failure of either comparison.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(codeCells(c.manuscript), c.cells);
        EXPECT_EQ(codeCellFingerprints(c.manuscript), c.fingerprints);
    }
}

TEST(ExportValidatorTest, ImageReferencesAndFigureWarnings)
{
    // An image counts only if it has the line to itself, apart from surrounding white space. The
    // inner three backticks don't close the four-backtick fence, so fenced.png remains code.
    // Trailing attributes or surrounding words also rule an image out, and the carriage return on
    // the last line must not.
    const QString manuscript = lines({
        u"![](media/a.png)"_s,
        u"  ![x]( )  "_s,
        u"![web](https://example.org/p.png)"_s,
        u"![inline](DATA:image/png;base64,AAAA)"_s,
        u"````"_s,
        u"```"_s,
        u"![fenced](fenced.png)"_s,
        u"````"_s,
        u"![with attributes](c.png){width=50%}"_s,
        u"Text with ![inline](d.png) inside."_s,
        u"![sub](media/sub/b.png)"_s,
        u"![ok](media/ok.png)\r"_s,
    });
    // The position in this list, counted from 1, is the figure number used in the warnings. A
    // blank source is kept as a space, so that the image still has its place.
    const QList<ImageRef> expected{
        {u""_s, u"media/a.png"_s},
        {u"x"_s, u" "_s},
        {u"web"_s, u"https://example.org/p.png"_s},
        {u"inline"_s, u"DATA:image/png;base64,AAAA"_s},
        {u"sub"_s, u"media/sub/b.png"_s},
        {u"ok"_s, u"media/ok.png"_s},
    };
    EXPECT_EQ(imageReferences(manuscript), expected);

    // Media are keyed by bare file name, which is why media/ok.png in the manuscript is found
    // under ok.png.
    const QMap<QString, QByteArray> media{{u"ok.png"_s, "png"}};
    // The web and data images need no media entry and give no warning, yet they take numbers 3 and
    // 4; the missing b.png is therefore figure 5.
    const QList<ExportWarning> warnings{
        {u"figure-missing-1"_s, u"Figure 1’s image “a.png” is missing from the document."_s},
        {u"figure-empty-2"_s, u"Figure 2 has no image — it will export as an empty placeholder."_s},
        {u"figure-missing-5"_s, u"Figure 5’s image “b.png” is missing from the document."_s},
    };
    EXPECT_EQ(figureWarnings(manuscript, media), warnings);
}

TEST(ExportValidatorTest, LastPathComponentAndCaptures)
{
    struct PathCase {
        const char* name;
        QString path;
        QString expected;
    };
    // A trailing slash is ignored when the last component is sought. A path of slashes alone has
    // no component and comes back unchanged.
    const PathCase paths[] = {
        {"folders", u"media/sub/a.png"_s, u"a.png"_s},
        {"trailing slash", u"media/a.png/"_s, u"a.png"_s},
        {"bare name", u"a.png"_s, u"a.png"_s},
        {"only slashes", u"///"_s, u"///"_s},
        {"empty", u""_s, u""_s},
    };
    for (const PathCase& c : paths) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lastPathComponent(c.path), c.expected);
    }

    struct CaptureCase {
        const char* name;
        QString pattern;
        QString text;
        int group;
        QStringList expected;
    };
    // Group 0 is the whole match. A group that took no part is skipped, while one that matched
    // nothing counts: x(y?) on "x xy" gives an empty string and then y. A pattern that doesn't
    // compile and a group number it lacks both give an empty list rather than a failure.
    const CaptureCase captureCases[] = {
        {"whole matches", u"<!-- lumivarka-caption:[^>]*-->"_s,
            u"<!-- lumivarka-caption: a -->\n|x|\n<!-- lumivarka-caption: b -->"_s, 0,
            {u"<!-- lumivarka-caption: a -->"_s, u"<!-- lumivarka-caption: b -->"_s}},
        {"a group that took no part is skipped", u"(a)|(b)"_s, u"abab"_s, 2, {u"b"_s, u"b"_s}},
        {"an empty group that took part counts", u"x(y?)"_s, u"x xy"_s, 1, {u""_s, u"y"_s}},
        {"a pattern that does not compile", u"(unclosed"_s, u"(unclosed"_s, 0, {}},
        {"a group the pattern lacks", u"(a)"_s, u"a"_s, 2, {}},
    };
    for (const CaptureCase& c : captureCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(captures(c.pattern, c.text, c.group), c.expected);
    }
}

TEST(ExportValidatorTest, DanglingReferences)
{
    struct Case {
        const char* name;
        QString manuscript;
        QList<Supplement> supplements;
        QStringList ids;
    };
    // An id is defined by a marker in the text or, in the supp- form, by the slug of a supplement
    // in the list. A repeated reference is reported once.
    const Case cases[] = {
        {"one warning for a repeated reference", u"See [#fig1] and [#fig1]."_s, {}, {u"fig1"_s}},
        {"a marker defines the id", u"<!--lumivarka-id:fig2-->\n![a](a.png)\n\nSee [#fig2] and [#tbl1]."_s, {},
            {u"tbl1"_s}},
        {"an existing supplement's anchor", u"[#supp-data]"_s, {supplement(u"data"_s)}, {}},
        {"a removed supplement", u"[#supp-data]"_s, {supplement(u"other"_s)}, {u"supp-data"_s}},
        {"no references", u"<!-- lumivarka-id: fig1 -->"_s, {}, {}},
        {"a bracket with white space is no reference", u"[#a b]"_s, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList ids;
        // sliced requires an id at least as long as the prefix, so each warning must carry it.
        // What remains is the id that the reference named.
        for (const ExportWarning& warning : danglingReferenceWarnings(c.manuscript, c.supplements))
            ids.append(warning.id.sliced(QStringLiteral("reference-dangling-").size()));
        EXPECT_EQ(ids, c.ids);
    }
    // The supp- prefix picks the wording about a removed supplement; other ids are called missing
    // elements. Warnings keep the order of the text.
    EXPECT_EQ(danglingReferenceWarnings(u"[#supp-data] [#eq3]"_s, {}),
        (QList<ExportWarning>{
            {u"reference-dangling-supp-data"_s,
                u"A cross-reference points to a removed supplement (“supp-data”) — it will export as “?”."_s},
            {u"reference-dangling-eq3"_s,
                u"A cross-reference points to a missing element (“eq3”) — it will export as “?”."_s},
        }));
}

TEST(ExportValidatorTest, BrokenCitations)
{
    const QList<Reference> references{reference(u"smith2020a"_s), reference(u"doe2019"_s)};
    // Renames are followed through the chain: smith2020 leads to smith2020x and on to smith2020a,
    // which the bibliography has. gone leads to alsoGone, which it lacks, so no new key is
    // offered.
    const QMap<QString, CitationKeyRename> renames{
        {u"smith2020"_s, {u"smith2020x"_s, Date()}},
        {u"smith2020x"_s, {u"smith2020a"_s, Date()}},
        {u"gone"_s, {u"alsoGone"_s, Date()}},
    };
    // smith2020 is cited twice but reported once, at its first place. The bracket with two keys
    // gives no warning, although neither key is in the bibliography.
    const QString manuscript = u"[@smith2020] [@doe2019] [@a; @b] [@gone] [@nobody] [@smith2020] [@smith2020a]"_s;
    const QList<ExportWarning> expected{
        {u"citation-broken-smith2020"_s,
            u"A citation (@smith2020) uses an old key — the reference is now @smith2020a."_s},
        {u"citation-broken-gone"_s, u"A citation (@gone) has no bibliography entry."_s},
        {u"citation-broken-nobody"_s, u"A citation (@nobody) has no bibliography entry."_s},
    };
    EXPECT_EQ(citationWarnings(manuscript, references, renames), expected);
    EXPECT_TRUE(citationWarnings(u"No citations."_s, {}, {}).isEmpty());
}

TEST(ExportValidatorTest, InlineValueReferences)
{
    struct Case {
        const char* name;
        QString manuscript;
        QList<ValueReference> expected;
    };
    using enum ComputeLanguage;
    // The part after :: is cut off only when it is a valid display spec; otherwise it stays in the
    // expression, as ::bogus does. Language names go through their aliases without regard to case,
    // so Py becomes python and tex becomes latex.
    const Case cases[] = {
        {"plain", u"Mean `{python} df.height.mean()` cm"_s, {{python, u"df.height.mean()"_s}}},
        {"display spec cut off", u"`{r} fit$coef ::.3f`"_s, {{r, u"fit$coef"_s}}},
        {"invalid spec stays in the expression", u"`{python} a ::bogus`"_s, {{python, u"a ::bogus"_s}}},
        {"JSON spec", u"`{python} s ::{\"mode\":\"all\"}`"_s, {{python, u"s"_s}}},
        {"double backticks and language case", u"``{Py} x``"_s, {{python, u"x"_s}}},
        {"latex through its aliases", u"`{tex} \\alpha`"_s, {{latex, u"\\alpha"_s}}},
        {"unknown language skipped", u"`{sql} x` and `{python} y`"_s, {{python, u"y"_s}}},
        {"ordinary code is none", u"`x = 1` and `{}`"_s, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(inlineValueReferences(c.manuscript), c.expected);
    }
}

TEST(ExportValidatorTest, SourceCellOfAnExpression)
{
    using enum ComputeLanguage;
    // Cells 0 and 2 both assign df, so the search has to choose between them. The second R cell
    // has a dotted name and an indented assignment.
    const QList<CodeCell> cells{
        {python, u"df = load()\nmean_height = 1"_s},
        {r, u"data <- read.csv('d.csv')\nfit <- lm(y ~ x)"_s},
        {python, u"df = clean(df)"_s},
        {r, u"my.df <- data.frame(col = 1)\nif (TRUE) {\n  inner <- 2\n}"_s},
    };
    struct Case {
        const char* name;
        QString expression;
        ComputeLanguage language;
        std::optional<CodeCell> expected;
    };
    // The lookup takes the name at the start of the expression and returns the last cell of that
    // language assigning it at the start of a line. Python names end at a dot, so df.height.mean()
    // looks for df and finds cell 2. R names include dots: data.frame(x) looks for data.frame and
    // must not settle for the data of cell 1.
    const Case cases[] = {
        {"the last cell that assigns the name", u"df.height.mean()"_s, python, cells[2]},
        {"an underscore name", u"mean_height"_s, python, cells[0]},
        {"an R name ends before $", u"fit$coef"_s, r, cells[1]},
        {"an R name takes its dots", u"data.frame(x)"_s, r, std::nullopt},
        {"a dotted R name", u"my.df$col"_s, r, cells[3]},
        {"an indented assignment defines nothing", u"inner"_s, r, std::nullopt},
        {"only cells of the value's language", u"fit"_s, python, std::nullopt},
        {"no leading name: the whole expression", u"1 + df"_s, python, std::nullopt},
        {"LaTeX has no cells", u"df"_s, latex, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sourceCell(c.expression, c.language, cells), c.expected);
    }
}

TEST(ExportValidatorTest, StaleValues)
{
    const QString manuscript = lines({
        u"```python"_s,
        u"a = 1"_s,
        u"b = 2"_s,
        u"```"_s,
        u"```r"_s,
        u"c <- 3"_s,
        u"```"_s,
        u"Values `{python} a`, `{python} b + 1` and `{r} c`, `{python} missing`."_s,
    });
    // These must match the text between the fences above; if a cell is edited without its hash,
    // the case meant to be current would turn stale.
    const QString pythonHash = normalizedSourceHash(u"a = 1\nb = 2"_s);
    const QString rHash = normalizedSourceHash(u"c <- 3"_s);
    struct Case {
        const char* name;
        QMap<QString, QString> hashes;
        QList<ExportWarning> expected;
    };
    const auto stale = [](const char* message) {
        return QList<ExportWarning>{{u"values-stale"_s, QString::fromUtf8(message)}};
    };
    // Keys are the language, a line feed and the expression; values are the recorded hashes. b + 1
    // leads through its name b to the Python cell, so three entries are stale when all hashes are
    // 0. A value without an entry isn't counted, as b + 1 shows in the case where all is current,
    // nor is one whose name no cell assigns. The message changes between singular and plural.
    const Case cases[] = {
        {"empty map", {}, {}},
        {"all current", {{u"python\na"_s, pythonHash}, {u"r\nc"_s, rHash}}, {}},
        {"one stale", {{u"python\na"_s, u"0"_s}, {u"r\nc"_s, rHash}},
            stale("1 computed value is stale — recompute before exporting.")},
        {"three stale", {{u"python\na"_s, u"0"_s}, {u"python\nb + 1"_s, u"0"_s}, {u"r\nc"_s, u"0"_s}},
            stale("3 computed values are stale — recompute before exporting.")},
        {"a value without a source cell does not count", {{u"python\nmissing"_s, u"0"_s}}, {}},
        {"a key of another language does not count", {{u"r\na"_s, u"0"_s}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(staleValueWarnings(manuscript, c.hashes), c.expected);
    }
}

TEST(ExportValidatorTest, UsedLanguages)
{
    using enum ComputeLanguage;
    struct Case {
        const char* name;
        QString manuscript;
        QStringList pythonPackages;
        QStringList rPackages;
        QList<DataSourceRef> sources;
        std::set<ComputeLanguage> expected;
    };
    // The result joins the languages of cells, package lists and data sources, and any one of
    // these is enough. Raw source languages are matched by exact spelling: r is R, but a capital R
    // is unknown and falls back to Python, as an empty one does.
    const Case cases[] = {
        {"nothing", u"Text"_s, {}, {}, {}, {}},
        {"cells", u"```r\nx <- 1\n```\n```python\ny = 1\n```"_s, {}, {}, {}, {r, python}},
        {"package lists", u""_s, {u"numpy"_s}, {u"dplyr"_s}, {}, {python, r}},
        {"source languages", u""_s, {}, {}, {dataSource(u"r"_s), dataSource(u"latex"_s)}, {r, latex}},
        {"unknown and empty source languages are Python", u""_s, {}, {}, {dataSource(u""_s), dataSource(u"R"_s)},
            {python}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Settings are built anew for each case, so packages and sources don't carry over to the
        // next.
        PaperSettings settings;
        settings.packages.python = c.pythonPackages;
        settings.packages.r = c.rPackages;
        settings.dataSources = c.sources;
        EXPECT_EQ(usedLanguages(c.manuscript, settings), c.expected);
    }
}
