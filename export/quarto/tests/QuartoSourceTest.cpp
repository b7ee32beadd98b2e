#include "export/quarto/QuartoSource.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace lumivarka;
using namespace lumivarka::QuartoSource;

TEST(QuartoSourceTest, StripCommentsKeepsCodeAndMarkers)
{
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

TEST(QuartoSourceTest, CodeCellsCloseOnTheirOwnFence)
{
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
    EXPECT_EQ(linkedScripts(manuscript),
        (QMap<QString, QString>{{u"fit.py"_s, u"new\n"_s}, {u"model.R"_s, u"fit <- 1\n"_s}}));
    EXPECT_EQ(codeCellLines(u"```"_s, ComputeLanguage::r, u"analysis/model.R"_s, {}),
        (QStringList{u"```{r}"_s, u"{{< include src/model.R >}}"_s, u"```"_s}));
}

TEST(QuartoSourceTest, ProjectPathsAndTheSetupCell)
{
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
    EXPECT_EQ(pythonPathCell(settings), std::nullopt);
    settings.dataSources.append(source(u"helpers.py"_s, u"python"_s));
    EXPECT_EQ(
        pythonPathCell(settings), u"```{python}\n#| include: false\nimport sys\nsys.path.insert(0, \"src\")\n```"_s);
}
