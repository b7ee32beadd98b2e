/*
 * Checks three aids for code cells: the names a cell assigns at its top level, the change in
 * bracket depth over a line, and a hash per language over its data sources. The first two belong
 * together, since a line that starts within open brackets holds arguments and not assignments. The
 * hash must not depend on the order in which the sources are given.
 */
#include "manuscript/CodeVariables.h"

#include "model/SourceHash.h"

#include <gtest/gtest.h>

#include <QList>

using namespace Qt::StringLiterals;
using namespace lumivarka;

TEST(CodeVariablesTest, AssignedNames)
{
    struct Case {
        const char* name;
        ComputeLanguage language;
        QString code;
        // In the order of first assignment, each name once.
        QStringList expected;
    };
    const auto py = ComputeLanguage::python;
    const auto r = ComputeLanguage::r;
    // The nested row shows the depth carried along: "m = [[1," leaves 2 open, "k = [2]]," takes
    // that to 1 and "j = 3]" to 0, so "k" and "j" are skipped and "n" counts. A surplus closing
    // bracket does not push the depth below zero, or the "x" after it would be judged wrongly.
    // Dotted names and the arrow count in R but not in Python.
    const QList<Case> cases{
        {"python forms", py, u"x = 1\ny=1\ndf  = load()"_s, {u"x"_s, u"y"_s, u"df"_s}},
        {"r forms, dotted names", r, u"z <- read.csv(f)\nmy.df = 2\n.hidden <- 3"_s,
            {u"z"_s, u"my.df"_s, u".hidden"_s}},
        {"dotted is no python name", py, u"my.df = 1\nself.x = 1"_s, {}},
        {"arrow is no python assignment", py, u"x <- 1"_s, {}},
        {"not assignments", py, u"x == 1\nx += 1\nx <= 2\nx: int = 1\na, b = f()\n# y = 2\n1x = 3"_s, {}},
        {"r comparisons", r, u"x == 1\nx <= 2"_s, {}},
        {"indented lines assign nothing", py, u"  df = load()\n\tq = 1\nx = 1"_s, {u"x"_s}},
        {"assignment inside an open call", py, u"f(\nx = 1)\ny = 2"_s, {u"y"_s}},
        {"nested brackets over lines", py, u"m = [[1,\nk = [2]],\nj = 3]\nn = 1"_s, {u"m"_s, u"n"_s}},
        {"brackets in quotes and comments", py, u"s = '('\nt = 1\nu = 1 # (\nv = \"[\"\nw = 2"_s,
            {u"s"_s, u"t"_s, u"u"_s, u"v"_s, u"w"_s}},
        {"closing only is carried as zero", py, u")\nx = 1"_s, {u"x"_s}},
        {"same name once, first place", py, u"x = 1\ny = 2\nx = 3"_s, {u"x"_s, u"y"_s}},
        {"carriage returns", r, u"x <- 1\r\ny = 2\r\n"_s, {u"x"_s, u"y"_s}},
        {"latex assigns nothing", ComputeLanguage::latex, u"x = 1"_s, {}},
        {"keyword argument on its own line", py, u"fit = model(\nalpha=0.5,\n)"_s, {u"fit"_s}},
        {"r argument on its own line", r, u"m <- lm(y ~ x,\ndata = d)"_s, {u"m"_s}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(assignedVariableNames(c.code, c.language), c.expected) << c.name;
}

TEST(CodeVariablesTest, BracketDepth)
{
    struct Case {
        const char* name;
        QString line;
        // Opened less closed brackets of this one line; negative when it closes more than it
        // opens.
        int expected;
    };
    // In the escape row the backslash keeps the quoted text open, so its bracket is hidden and the
    // one after the closing quote gives 1. Quotes take precedence over comments: a hash inside
    // them does not end the scan.
    const QList<Case> cases{
        {"balanced", u"f(a[1], {b})"_s, 0},
        {"open", u"x = f(a, [b"_s, 2},
        {"close", u"  ))"_s, -2},
        {"quotes hide brackets", u"'(' \"[\""_s, 0},
        {"escapes inside quotes", u"'\\'(' ("_s, 1},
        {"unclosed quote runs to the end", u"( '(("_s, 1},
        {"comment ends the scan", u"( # )"_s, 1},
        {"hash inside quotes is no comment", u"'#' ("_s, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bracketDepthChange(c.line), c.expected) << c.name;
}

TEST(CodeVariablesTest, DataSourceListing)
{
    const auto source = [](const QString& name, const QString& language, std::optional<QString> hash) {
        DataSourceRef ref;
        ref.name = name;
        ref.languageRaw = language;
        ref.contentHash = std::move(hash);
        return ref;
    };
    // Built and passed with "b.csv" ahead of "a.csv", so that the sorting has something to do.
    const DataSourceRef rB = source(u"b.csv"_s, u"r"_s, u"H2"_s);
    const DataSourceRef rA = source(u"a.csv"_s, u"r"_s, u"H1"_s);
    const DataSourceRef julia = source(u"j.csv"_s, u"julia"_s, u"J"_s);
    const DataSourceRef py = source(u"p.csv"_s, u"python"_s, u"P"_s);
    // Without a hash it adds nothing to the listing, though the grouping still keeps it.
    const DataSourceRef unhashed = source(u"u.csv"_s, u"latex"_s, std::nullopt);

    const QMap<ComputeLanguage, QString> listing = dataSourceListing({rB, julia, rA, unhashed, py});
    // The "julia" source is filed under Python, and LaTeX has no key because its one source has no
    // hash.
    EXPECT_EQ(listing.keys(), (QList{ComputeLanguage::python, ComputeLanguage::r}));
    // One "name=hash" line per source, sorted by name and joined by line feeds before hashing.
    EXPECT_EQ(listing.value(ComputeLanguage::r), normalizedSourceHash(u"a.csv=H1\nb.csv=H2"));
    EXPECT_EQ(listing.value(ComputeLanguage::python), normalizedSourceHash(u"j.csv=J\np.csv=P"));
    EXPECT_EQ(dataSourceListing({rA, rB, py, julia}), listing);
    EXPECT_TRUE(dataSourceListing({unhashed}).isEmpty());

    // Sorted by scalar values of the composed text: "é" written decomposed
    // sorts as the composed U+00E9 does, after "z"; U+FF41 sorts before an
    // astral letter although its UTF-16 unit is greater than a surrogate's.
    const DataSourceRef decomposed = source(u"e\u0301.csv"_s, u"r"_s, u"1"_s);
    const DataSourceRef z = source(u"z.csv"_s, u"r"_s, u"2"_s);
    EXPECT_EQ(
        dataSourceListing({decomposed, z}).value(ComputeLanguage::r), normalizedSourceHash(u"z.csv=2\ne\u0301.csv=1"));
    const DataSourceRef fullwidth = source(u"\uff41"_s, u"r"_s, u"1"_s);
    // Its first UTF-16 unit is D835, below FF41, so comparing units would put it first; comparing
    // scalar values puts 1D400 after FF41.
    const DataSourceRef astral = source(u"\U0001D400"_s, u"r"_s, u"2"_s);
    EXPECT_EQ(dataSourceListing({astral, fullwidth}).value(ComputeLanguage::r),
        normalizedSourceHash(u"\uff41=1\n\U0001D400=2"));

    // Grouping keeps the order given, "b.csv" before "a.csv", unlike the listing, which sorts.
    const QMap<ComputeLanguage, QList<DataSourceRef>> grouped = dataSourcesByLanguage({rB, julia, unhashed, rA});
    EXPECT_EQ(grouped.value(ComputeLanguage::r), (QList{rB, rA}));
    EXPECT_EQ(grouped.value(ComputeLanguage::python), (QList{julia}));
    EXPECT_EQ(grouped.value(ComputeLanguage::latex), (QList{unhashed}));
}
