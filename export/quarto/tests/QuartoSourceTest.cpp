/*
 * Checks how manuscript text is read before it becomes a Quarto paper: author notes are removed,
 * code cells and their scripts are collected, and project paths are rewritten. The main test reads
 * each text directly and again after its notes were stripped, and expects the same text, line sets
 * and parse, while counting the parses the direct way took. Two helpers turn parses and line sets
 * into values that can be compared and printed.
 */
#include "export/quarto/QuartoSource.h"
#include "markdown/ParseCounter.h"
#include "markdown/Walker.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace lumivarka;
using namespace lumivarka::QuartoSource;

TEST(QuartoSourceTest, StripCommentsKeepsCodeAndMarkers)
{
    // Both kinds of carriage return become plain newlines. Taking out a comment leaves the spaces
    // on either side, hence the two between P and Q. Markers are recognised by case: the one with
    // a capital L is removed like an ordinary note.
    const struct {
        const char* name;
        QString text;
        QString expected;
    } cases[] = {
        {"carriage returns", u"a\r\n```\nb\r\n```\rc"_s, u"a\n```\nb\n```\nc"_s},
        {"comment in code stays", u"```\n<!-- x -->\n```\nP <!-- x --> Q"_s, u"```\n<!-- x -->\n```\nP  Q"_s},
        {"unterminated opener stays", u"a <!-- b"_s, u"a <!-- b"_s},
        {"markers stay", u"<!--lumivarka-id: fig1 -->\n<!-- Lumivarka-x -->"_s, u"<!--lumivarka-id: fig1 -->\n"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(stripComments(c.text), c.expected) << c.name;
}

namespace {

// Every node of a parse with its lines and literal, in order.
QString outline(const markdown::Document& parse)
{
    QString out;
    markdown::Walker walker(parse.root());
    while (const auto event = walker.next()) {
        // The walker reports a container on the way in and on the way out; counting only the first
        // keeps each node to one line.
        if (!event->entering)
            continue;
        const markdown::SourceRange range = event->node.sourceRange();
        out += u"%1 %2-%3 %4\n"_s.arg(int(event->node.kind()))
                   .arg(range.start.line)
                   .arg(range.end.line)
                   .arg(QString::fromUtf8(event->node.literal().data(), qsizetype(event->node.literal().size())));
    }
    return out;
}

// QSet has no fixed order, so the lines are sorted before two sets are compared as lists.
QList<qsizetype> sorted(const QSet<qsizetype>& lines)
{
    QList<qsizetype> list(lines.cbegin(), lines.cend());
    std::sort(list.begin(), list.end());
    return list;
}

} // namespace

// Notes of the author on lines of their own go from the one parse as they go
// from the text; where taking them out could change what the other lines
// are, the text without them is read again. Either way the source is the
// one a reading of the text without notes gives.
TEST(QuartoSourceTest, NotesOnTheirOwnLinesLeaveTheParseOfTheText)
{
    // The last field is 1 when the notes can be dropped from the existing parse and 2 when the
    // text must be read again. In "a note after a list" the unindented note ends the list; without
    // it, "more" continues the item, so the first parse can't be reused.
    const struct {
        const char* name;
        QString text;
        int parses;
    } cases[] = {
        {"a note between paragraphs", u"One.\n\n<!-- a note -->\n\nTwo $x$ [@a].\n"_s, 1},
        {"notes right under a paragraph and a table",
            u"One.\n<!-- a note -->\nTwo.\n\n| a |\n|---|\n| 1 |\n<!-- b --> <!-- c -->\n---\n"_s, 1},
        {"a note beside a marker", u"<!-- a note --> <!-- lumivarka-id: fig1 -->\n![A](media/a.png)\n"_s, 1},
        {"a note in code stays", u"```\n<!-- x -->\n```\n\n<!-- y -->\n"_s, 1},
        {"a note after a list", u"- item\n<!-- a note -->\n  more\n"_s, 2},
        {"a note between indented code", u"One.\n\n    a\n<!-- a note -->\n    b\n"_s, 2},
        {"a note across lines", u"One.\n\n<!-- a\nnote -->\n\nTwo.\n"_s, 2},
        {"a note inside a paragraph", u"One <!-- a note --> two.\n"_s, 2},
        {"a note before words", u"<!-- a note --> words\n"_s, 2},
    };
    for (const auto& c : cases) {
        const Source expected = strippedSource(stripComments(c.text));
        std::optional<Source> source;
        {
            // The expected source is built before this block, so its own parse doesn't enter the
            // count.
            markdown::ParseCounter counter(1);
            source = strippedSource(c.text);
            EXPECT_EQ(counter.count(), c.parses) << c.name;
        }
        EXPECT_EQ(source->text, expected.text) << c.name;
        EXPECT_EQ(sorted(source->layout.codeBlockLines), sorted(expected.layout.codeBlockLines)) << c.name;
        EXPECT_EQ(sorted(source->layout.codeBlockOpenings), sorted(expected.layout.codeBlockOpenings)) << c.name;
        EXPECT_EQ(sorted(source->layout.htmlLines), sorted(expected.layout.htmlLines)) << c.name;
        // Both parses are dereferenced next, so a missing one must end the test here.
        ASSERT_TRUE(source->parse && expected.parse) << c.name;
        EXPECT_EQ(outline(*source->parse), outline(*expected.parse)) << c.name;
    }
}

TEST(QuartoSourceTest, CodeCellsCloseOnTheirOwnFence)
{
    // The first fence has four backticks, so the line with three is code and the line with five
    // closes it. The latex block and the quoted cell are not collected, which leaves five cells.
    // The last has no closing fence and runs to the end of the text.
    const QString manuscript = u"````python\nx = 1\n```\n`````\n"
                               u"```latex\n\\alpha\n```\n"
                               u"> ```python\n> y\n> ```\n"
                               u"```r file=analysis/model.R\nfit <- 1\n```\n"
                               u"```python file=scripts/fit.py\nold\n```\n"
                               u"```python file=fit.py\nnew\n```\n"
                               u"```python\nlast"_s;
    const QList<CodeCell> cells = codeCells(manuscript);
    ASSERT_EQ(cells.size(), 5);
    EXPECT_EQ(cells[0].body, u"x = 1\n```"_s);
    EXPECT_EQ(cells[1].opening.language, ComputeLanguage::r);
    EXPECT_EQ(cells[4].body, u"last"_s);
    // Scripts are keyed by file name without folders, so scripts/fit.py and fit.py collide and the
    // later cell wins. Their text ends in a newline, unlike the body of a cell.
    EXPECT_EQ(linkedScripts(manuscript),
        (QMap<QString, QString>{{u"fit.py"_s, u"new\n"_s}, {u"model.R"_s, u"fit <- 1\n"_s}}));
    EXPECT_EQ(codeCellLines(u"```"_s, ComputeLanguage::r, u"analysis/model.R"_s, {}),
        (QStringList{u"```{r}"_s, u"{{< include src/model.R >}}"_s, u"```"_s}));
}

TEST(QuartoSourceTest, ProjectPathsAndTheSetupCell)
{
    // A path is rewritten only where it directly follows a quote; the bare one at the end keeps
    // its slash.
    EXPECT_EQ(relativizeProjectPaths(u"open('/data/x.csv'); open(\"/src/y.py\"); /data/z.csv"),
        u"open('data/x.csv'); open(\"src/y.py\"); /data/z.csv"_s);

    auto source = [](const QString& name, const QString& language) {
        DataSourceRef ref;
        ref.name = name;
        ref.languageRaw = language;
        return ref;
    };
    PaperSettings settings;
    settings.dataSources = {source(u"a.R"_s, u"r"_s), source(u"t.csv"_s, u"python"_s)};
    // Neither source is enough: one is an R script, and the other is marked as Python but named as
    // a table.
    EXPECT_EQ(pythonPathCell(settings), std::nullopt);
    settings.dataSources.append(source(u"helpers.py"_s, u"python"_s));
    // Putting src first on the path lets cells import helpers.py by name, and the include option
    // keeps this cell out of the rendered paper.
    EXPECT_EQ(
        pythonPathCell(settings), u"```{python}\n#| include: false\nimport sys\nsys.path.insert(0, \"src\")\n```"_s);
}
