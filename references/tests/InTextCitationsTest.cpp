/*
 * Checks how citation marks such as [@key] are read from text, joined into runs and passed to a
 * callback that renders each run. Where describeRun is that callback, the expected strings show
 * grouping, numbers and suffixes without the wording of any style. The other tests cover the
 * pieces a renderer combines: the enclosing brackets, the author label and the letters that tell
 * works of one author and year apart. The last test joins label, year and letter in one rendered
 * citation.
 */
#include "references/InTextCitations.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace lumivarka;

namespace {

// The title is optional because it matters only to the suffix tests, where it decides the order of
// the letters.
Reference reference(const QString& key, const QString& author, qint64 year, const QString& title = QString())
{
    Reference result;
    result.key = key;
    result.author = author;
    result.year = year;
    result.title = title;
    return result;
}

// Prints a run as its keys with number and suffix, so a test sees how
// citations were grouped and resolved.
QString describeRun(const QList<CitationFormatter::RunItem>& items)
{
    QStringList parts;
    for (const CitationFormatter::RunItem& item : items)
        parts.append(item.key + u'#' + QString::number(item.number) + item.yearSuffix);
    return u'<' + parts.join(u'|') + u'>';
}

} // namespace

TEST(InTextCitationsTest, CitedKeys)
{
    EXPECT_EQ(CitationFormatter::citedKeys(u"[@b] [@a] [@b]"), (QStringList{u"b"_s, u"a"_s, u"b"_s}));
    EXPECT_EQ(CitationFormatter::uniqueCitedKeys(u"[@b] [@a] [@b]"), (QStringList{u"b"_s, u"a"_s}));
    // None of these is a citation: a key may not be empty or contain a space, a semicolon or a
    // line feed. Two keys in one pair of brackets are therefore not read as two citations.
    EXPECT_EQ(CitationFormatter::citedKeys(u"[@a b] [@ a] [@] [@a; @b] [@x\ny]"), QStringList{});
    // The key ends at the first closing bracket, so a second one is left over. Letters outside
    // ASCII and colons are accepted in a key.
    EXPECT_EQ(CitationFormatter::citedKeys(u"[@a]] [@Müller:2020]"), (QStringList{u"a"_s, u"Müller:2020"_s}));
}

TEST(InTextCitationsTest, RunsAndResolution)
{
    const QList<Reference> references{reference(u"a"_s, u"Alpha"_s, 2020), reference(u"b"_s, u"Beta"_s, 2019),
        reference(u"a"_s, u"Second with the same key"_s, 2001)};
    // A citation's number is its position in this list plus one, so b is 1 and a is 2 whatever the
    // order of the references.
    const QStringList keys{u"b"_s, u"a"_s};
    // Marks join into one run across spaces, tabs and at most one comma or semicolon, and that
    // separator disappears with them. A word, a second semicolon or a line feed ends the run and
    // stays in the text. A mark whose key has no reference is copied as written and also ends the
    // run, so "[@a]; [@x]; [@b]" calls the renderer twice.
    const struct {
        const char* name;
        QString text;
        QString expected;
    } cases[] = {
        {"space", u"See [@a] [@b]."_s, u"See <a#2|b#1>."_s},
        {"semicolon", u"[@a]; [@b]"_s, u"<a#2|b#1>"_s},
        {"comma before", u"[@a] ,[@b]"_s, u"<a#2|b#1>"_s},
        {"adjacent", u"[@a][@b]"_s, u"<a#2|b#1>"_s},
        {"tab", u"[@a]\t;\t[@b]"_s, u"<a#2|b#1>"_s},
        {"word between", u"[@a] and [@b]"_s, u"<a#2> and <b#1>"_s},
        {"two semicolons", u"[@a];; [@b]"_s, u"<a#2>;; <b#1>"_s},
        {"line feed", u"[@a]\n[@b]"_s, u"<a#2>\n<b#1>"_s},
        {"unknown key splits the run", u"[@a]; [@x]; [@b]"_s, u"<a#2>; [@x]; <b#1>"_s},
        {"case-sensitive keys", u"[@A]"_s, u"[@A]"_s},
        {"extra bracket copied", u"[@a]]"_s, u"<a#2>]"_s},
        {"key not in the number list", u"[@c]"_s, u"[@c]"_s},
        {"no citations", u"plain [text]"_s, u"plain [text]"_s},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(CitationFormatter::formatCitations(test.text, keys, references, describeRun), test.expected)
            << test.name;
    }

    // The first reference with a key is the one cited; a key absent from the
    // number list counts as 1.
    const QString first = CitationFormatter::formatCitations(
        u"[@a]", {}, references, [](const QList<CitationFormatter::RunItem>& items) {
            return items.first().reference.author + QString::number(items.first().number);
        });
    EXPECT_EQ(first, u"Alpha1"_s);
    // Without references both keys are unknown, so the text comes back unchanged although the
    // number list knows them.
    EXPECT_EQ(CitationFormatter::formatCitations(u"[@a] [@b]", keys, {}, describeRun), u"[@a] [@b]"_s);
}

TEST(InTextCitationsTest, YearSuffixLettersAndEnclosing)
{
    // The letters count like spreadsheet columns, without a zero digit. There are 26 single
    // letters (0 to 25) and 26 * 26 = 676 pairs, so index 701 is the last pair, zz, and 702 starts
    // the triples with aaa.
    const std::pair<qsizetype, QString> letters[] = {{0, u"a"_s}, {25, u"z"_s}, {26, u"aa"_s}, {27, u"ab"_s},
        {51, u"az"_s}, {52, u"ba"_s}, {701, u"zz"_s}, {702, u"aaa"_s}};
    for (const auto& [index, expected] : letters)
        EXPECT_EQ(CitationFormatter::yearSuffix(index), expected) << index;

    // Numeric styles use square brackets and commas, and an empty list still yields the bare
    // brackets.
    for (const CitationStyle style : {CitationStyle::ama, CitationStyle::vancouver}) {
        EXPECT_EQ(CitationFormatter::enclose({u"1"_s}, style), u"[1]"_s);
        EXPECT_EQ(CitationFormatter::enclose({u"1"_s, u"2"_s}, style), u"[1, 2]"_s);
        EXPECT_EQ(CitationFormatter::enclose({}, style), u"[]"_s);
    }
    // Author-based styles use round brackets and separate the citations with semicolons, because a
    // citation can itself contain a comma.
    for (const CitationStyle style :
        {CitationStyle::apa, CitationStyle::chicago, CitationStyle::harvard, CitationStyle::mla}) {
        EXPECT_EQ(CitationFormatter::enclose({u"Alpha, 2020"_s}, style), u"(Alpha, 2020)"_s);
        EXPECT_EQ(CitationFormatter::enclose({u"A, 2020a"_s, u"B, 2019"_s}, style), u"(A, 2020a; B, 2019)"_s);
        EXPECT_EQ(CitationFormatter::enclose({}, style), u"()"_s);
    }
}

TEST(InTextCitationsTest, AuthorLabelOfAReference)
{
    // Text of nothing but white space counts as no author. Braces protect a name, so the "and" in
    // {Alpha and Sons} does not separate authors and the braces are dropped from the label. Two
    // authors are joined with &, three shorten to "et al.", and an organization with a short form
    // in round brackets is labelled by that short form.
    const struct {
        QString authors;
        QString label;
    } cases[] = {
        {u""_s, u"Anonymous"_s},
        {u"  \n"_s, u"Anonymous"_s},
        {u"Alpha, A."_s, u"Alpha"_s},
        {u"Alpha, K. and {Research & Development}"_s, u"Alpha & Research & Development"_s},
        {u"Alpha, A. and Beta, B. and Gamma, C."_s, u"Alpha et al."_s},
        {u"{Alpha and Sons} and Beta"_s, u"Alpha and Sons & Beta"_s},
        {u"Weltgesundheitsorganisation (WHO)"_s, u"WHO"_s},
    };
    for (const auto& test : cases)
        EXPECT_EQ(CitationFormatter::authorLabel(reference(u"k"_s, test.authors, 2020)), test.label)
            << test.authors.toStdString();
}

TEST(InTextCitationsTest, YearSuffixesGroupByLabelAndYear)
{
    const QList<Reference> references{
        reference(u"s2"_s, u"Smith, J."_s, 2020, u"beta study"_s),
        reference(u"s1"_s, u"Smith, K."_s, 2020, u"Alpha study"_s),
        reference(u"s3"_s, u"Smith, A."_s, 2020, u"alpha study"_s), // equal title folded: ordered by key
        reference(u"s4"_s, u"Smith, J."_s, 2021, u"Other year"_s),
        reference(u"j1"_s, u"Smith, J. and Jones, K."_s, 2020, u"Two authors"_s),
        reference(u"j2"_s, u"Smith, J. and Jones, K."_s, 2020, u"Also two"_s),
        reference(u"n1"_s, u"Smith, J."_s, 0, u"No year"_s),
        reference(u"u1"_s, u"Smith, J."_s, 2020, u"Not cited"_s),
        reference(u"s2"_s, u"Smith, Z."_s, 2020, u"Duplicate key ignored"_s),
    };
    // Three cited works share the label Smith and the year 2020. Their folded titles put "alpha
    // study" (s1, s3) before "beta study" (s2), and the tie goes to the lower key, which gives s1
    // a, s3 b and s2 c. The two works by Smith & Jones form a group of their own, where "Also two"
    // precedes "Two authors". s4 and n1 are alone with their label and year and get no letter, and
    // the uncited u1 takes none.
    const QMap<QString, QString> suffixes
        = CitationFormatter::citationYearSuffixes(u"[@s1] [@s2] [@s3] [@s4] [@j1]; [@j2] [@n1] [@s2]", references);
    EXPECT_EQ(suffixes,
        (QMap<QString, QString>{
            {u"s1"_s, u"a"_s}, {u"s3"_s, u"b"_s}, {u"s2"_s, u"c"_s}, {u"j2"_s, u"a"_s}, {u"j1"_s, u"b"_s}}));

    // The suffixes reach the renderer with the citations.
    const QString text = CitationFormatter::formatCitations(
        u"[@s2]", {u"s1"_s, u"s2"_s, u"s3"_s}, references, [](const QList<CitationFormatter::RunItem>& items) {
            return CitationFormatter::authorLabel(items.first().reference) + u", "_s
                + QString::number(items.first().reference.year) + items.first().yearSuffix;
        });
    EXPECT_EQ(text, u"Smith, 2020c"_s);
}
