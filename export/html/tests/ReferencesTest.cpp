/*
 * Compares HTML for citations, bare addresses and the reference list with expected strings,
 * calling the HTMLExporter functions directly rather than building a page. Each test makes its own
 * input, so the tests share no state and can run in any order. What ties the citation and list
 * tests together is the key: a citation links to "#ref-" plus the escaped key, and the list entry
 * carries the same text as its id, so a change to one side must be made on the other.
 */
#include "export/html/HTMLReferences.h"

#include <gtest/gtest.h>

namespace lumivarka {
namespace {

using namespace Qt::StringLiterals;

// Stores the key both in the reference and in the run, so the two agree whichever is read. The
// caller chooses the number and the year suffix; nothing here derives them.
CitationFormatter::RunItem item(
    const QString& key, const QString& author, qint64 year, qsizetype number, const QString& suffix = {})
{
    CitationFormatter::RunItem run;
    run.reference.key = key;
    run.reference.author = author;
    run.reference.year = year;
    run.key = key;
    run.number = number;
    run.yearSuffix = suffix;
    return run;
}

TEST(HTMLReferences, CitationRuns)
{
    PaperSettings numeric;
    numeric.citationStyle = CitationStyle::vancouver;
    // A single numeric citation keeps its brackets inside the link. In a group, below, they move
    // outside so that each number is a link of its own.
    EXPECT_EQ(HTMLExporter::citationRun({item(u"a&b"_s, u"Lee, A"_s, 2020, 3)}, numeric),
        u"<a class=\"cite\" href=\"#ref-a&amp;b\">[3]</a>"_s);
    EXPECT_EQ(
        HTMLExporter::citationRun({item(u"a"_s, u"Lee, A"_s, 2020, 1), item(u"b"_s, u"Kim, B"_s, 2021, 2)}, numeric),
        u"<span class=\"cite-group\">[<a class=\"cite\" href=\"#ref-a\">1</a>, <a class=\"cite\" href=\"#ref-b\">2</a>]</span>"_s);
    PaperSettings authorDate;
    authorDate.citationStyle = CitationStyle::apa;
    // Year 0 stands for no year, so the text is "(Lee)" with no comma or zero after the name.
    EXPECT_EQ(HTMLExporter::citationRun({item(u"a"_s, u"Lee, A"_s, 0, 1)}, authorDate),
        u"<a class=\"cite\" href=\"#ref-a\">(Lee)</a>"_s);
    EXPECT_EQ(HTMLExporter::citationRun(
                  {item(u"a"_s, u"Lee, A"_s, 2020, 1, u"a"_s), item(u"b"_s, u"Lee, A"_s, 2020, 2, u"b"_s)}, authorDate),
        u"<span class=\"cite-group\">(<a class=\"cite\" href=\"#ref-a\">Lee, 2020a</a>; "
        u"<a class=\"cite\" href=\"#ref-b\">Lee, 2020b</a>)</span>"_s);
}

TEST(HTMLReferences, Autolinking)
{
    struct Case {
        QString html;
        QString linked;
    };
    // Closing punctuation stays outside the link: "x." links "x" and "abc)" links "abc". Input
    // that already holds a link comes back unchanged, even the DOI that follows it.
    const QList<Case> cases = {
        {u"See https://a.org/x."_s,
            u"See <a href=\"https://a.org/x\" target=\"_blank\" rel=\"noopener\">https://a.org/x</a>."_s},
        {u"doi:10.1/abc)"_s,
            u"<a href=\"https://doi.org/10.1/abc\" target=\"_blank\" rel=\"noopener\">doi:10.1/abc</a>)"_s},
        // An address that holds a DOI is linked once, never a link in its href.
        {u"https://x.org/doi:10.1/abc"_s,
            u"<a href=\"https://x.org/doi:10.1/abc\" target=\"_blank\" rel=\"noopener\">https://x.org/doi:10.1/abc</a>"_s},
        {u"<em>https://a.org</em>"_s,
            u"<em><a href=\"https://a.org\" target=\"_blank\" rel=\"noopener\">https://a.org</a></em>"_s},
        {u"<a href=\"https://a.org\">a</a> doi:10.1/x"_s, u"<a href=\"https://a.org\">a</a> doi:10.1/x"_s},
        {u"no address"_s, u"no address"_s},
    };
    for (const Case& row : cases)
        EXPECT_EQ(HTMLExporter::autolinkOutsideTags(row.html), row.linked) << row.html.toStdString();
}

TEST(HTMLReferences, Section)
{
    PaperSettings settings;
    settings.citationStyle = CitationStyle::vancouver;
    Reference lee;
    lee.key = u"lee&co"_s;
    lee.author = u"Lee, Ann"_s;
    lee.year = 2020;
    lee.title = u"Growth"_s;
    lee.setField(u"url"_s, u"https://a.org/g"_s);
    settings.references = {lee};
    // The list follows the cited keys, not the stored references: with nothing cited, the result
    // is empty although the settings hold one.
    EXPECT_EQ(HTMLExporter::referencesSection({}, settings), QString());
    // A cited key without a reference still gets an entry, which gives its citation link a target.
    const QString section = HTMLExporter::referencesSection({u"lee&co"_s, u"missing"_s}, settings);
    EXPECT_TRUE(
        section.startsWith(u"\n      <h1 class=\"unnumbered\">References</h1>\n      <ol class=\"references\">\n"
                           u"<li id=\"ref-lee&amp;co\">"_s))
        << section.toStdString();
    EXPECT_TRUE(section.contains(u"<li id=\"ref-missing\">"_s));
    EXPECT_TRUE(section.endsWith(u"</li>\n      </ol>\n"_s));
    // The ordered list numbers its own items, so a number in the text would show twice.
    EXPECT_FALSE(section.contains(u"<li id=\"ref-lee&amp;co\">1."_s));
}

} // namespace
} // namespace lumivarka
