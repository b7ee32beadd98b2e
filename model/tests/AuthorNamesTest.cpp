/*
 * Checks the path from a raw author field to the names shown in a citation. AuthorNames::entries()
 * splits the field into entries, noting which are protected by braces;
 * CitationFormatter::familyName() reduces one entry to a family name; firstFamilyName(),
 * familyNames() and authorLabel() are checked on whole fields. The tests are table-driven, and
 * each row's name is printed on failure to tell the rows apart.
 */
#include "model/AuthorNames.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace lumivarka;

namespace {

// One row of the splitting test: an author field and the entries expected from it, in order.
struct SplitCase {
    const char* name;
    QString authors;
    QList<AuthorNames::Entry> expected;
};

// An expected entry outside brace protection. raw is the trimmed piece as written, braces
// included, while name has the braces removed.
AuthorNames::Entry plain(const QString& raw, const QString& name)
{
    return AuthorNames::Entry{.raw = raw, .name = name, .isProtected = false};
}

// An expected entry whose whole piece is one brace group, so its name is to be taken as a unit and
// not split into given and family name.
AuthorNames::Entry braced(const QString& raw, const QString& name)
{
    return AuthorNames::Entry{.raw = raw, .name = name, .isProtected = true};
}

} // namespace

// Found by GoogleTest through the entry's namespace.
namespace lumivarka::AuthorNames {
// Writes all three compared fields, so a failed comparison shows whether the raw text, the name or
// the protection differs.
void PrintTo(const Entry& entry, std::ostream* out)
{
    *out << "{raw \"" << entry.raw.toStdString() << "\", name \"" << entry.name.toStdString() << "\""
         << (entry.isProtected ? ", protected}" : "}");
}
} // namespace lumivarka::AuthorNames

TEST(AuthorNamesTest, SplittingAuthorLists)
{
    // A separator is a lower-case "and" or an "&" with blanks on both sides, at brace depth zero.
    // A stray "}" must not push the depth below zero, or the "and" in "A} and B" would no longer
    // split; an unclosed "{" keeps the depth above zero to the end, so "{Open and B" stays one
    // entry. Protection needs a single group around the whole piece: "{A}{B}" starts and ends with
    // braces but is two groups, so it is plain with the name "AB".
    const SplitCase cases[] = {
        {"empty", u""_s, {}},
        {"only blanks and breaks", u" \t\n \u2028"_s, {}},
        {"upper-case AND does not split", u"A AND B"_s, {plain(u"A AND B"_s, u"A AND B"_s)}},
        {"ampersand without blanks does not split", u"A&B"_s, {plain(u"A&B"_s, u"A&B"_s)}},
        {"and splits", u"A and B"_s, {plain(u"A"_s, u"A"_s), plain(u"B"_s, u"B"_s)}},
        {"ampersand splits", u"A & B"_s, {plain(u"A"_s, u"A"_s), plain(u"B"_s, u"B"_s)}},
        {"and between line breaks", u"Alpha, A.\nand\nBeta, B."_s,
            {plain(u"Alpha, A."_s, u"Alpha, A."_s), plain(u"Beta, B."_s, u"Beta, B."_s)}},
        {"no-break spaces count as blanks", u"A\u00A0and\u00A0B"_s, {plain(u"A"_s, u"A"_s), plain(u"B"_s, u"B"_s)}},
        {"and at the start is part of a name", u"and B"_s, {plain(u"and B"_s, u"and B"_s)}},
        {"and inside braces", u"{Alpha and Sons} and Beta"_s,
            {braced(u"{Alpha and Sons}"_s, u"Alpha and Sons"_s), plain(u"Beta"_s, u"Beta"_s)}},
        {"corporate name first, person second", u"{Alpha and Beta Institute} and Gamma, Delta"_s,
            {braced(u"{Alpha and Beta Institute}"_s, u"Alpha and Beta Institute"_s),
                plain(u"Gamma, Delta"_s, u"Gamma, Delta"_s)}},
        {"stray closing brace keeps depth at zero", u"A} and B"_s, {plain(u"A}"_s, u"A"_s), plain(u"B"_s, u"B"_s)}},
        {"two braced groups are not one protected piece", u"{A}{B}"_s, {plain(u"{A}{B}"_s, u"AB"_s)}},
        {"inner braces are removed from the name", u"{Alpha {and} Sons}"_s,
            {braced(u"{Alpha {and} Sons}"_s, u"Alpha and Sons"_s)}},
        {"protected name trimmed of spaces and tabs", u"  {  Padded Corp\t} "_s,
            {braced(u"{  Padded Corp\t}"_s, u"Padded Corp"_s)}},
        {"unclosed brace swallows later separators", u"{Open and B"_s, {plain(u"{Open and B"_s, u"Open and B"_s)}},
        {"empty pieces are dropped", u"A and  and B"_s, {plain(u"A"_s, u"A"_s), plain(u"and B"_s, u"and B"_s)}},
        {"LaTeX commands stay", u"M{\\\"u}ller, K."_s, {plain(u"M{\\\"u}ller, K."_s, u"M\\\"uller, K."_s)}},
    };
    for (const SplitCase& test : cases)
        EXPECT_EQ(AuthorNames::entries(test.authors), test.expected) << test.name;
}

TEST(AuthorNamesTest, StrippingBracesRemovesOnlyBraces)
{
    // Unbalanced braces go as well, and the blank between the groups stays.
    EXPECT_EQ(AuthorNames::strippingBraces(u"{Ab}c} {{d"_s), u"Abc d"_s);
    EXPECT_EQ(AuthorNames::strippingBraces(u""_s), u""_s);
}

TEST(AuthorNamesTest, FamilyNameOfOneEntry)
{
    struct Case {
        const char* name;
        QString entryName;
        bool isProtected;
        QString expected;
    };
    // The rows fix the precedence of the rules. An acronym of two or more characters in closing
    // parentheses wins even over protection, so "Weltgesundheitsorganisation (WHO)" gives "WHO"; a
    // single letter such as "(A)" does not count. A protected name is otherwise returned whole,
    // comma included. Editor markers are removed first, so "Beta Alpha (Eds)" gives "Alpha".
    // Corporate words match with case: "Universität Wien" stays whole, but "universität Wien" is
    // read as a person and gives "Wien".
    const Case cases[] = {
        {"given names first", u"Beta Alpha"_s, false, u"Alpha"_s},
        {"single letter last word", u"Alpha B"_s, false, u"B"_s},
        {"comma form", u"Alpha, Beta"_s, false, u"Alpha"_s},
        {"particle stays with the family name", u"van Alpha, Beta"_s, false, u"van Alpha"_s},
        {"initials word before the comma dropped", u"Alpha J.R., Beta"_s, false, u"Alpha"_s},
        {"only initials before the comma", u"J., K."_s, false, u"J."_s},
        {"Jr. after the given name", u"King, Martin Luther, Jr."_s, false, u"King"_s},
        {"Jr. before the given name", u"King, Jr., Martin Luther"_s, false, u"King"_s},
        {"editor marker Hrsg.", u"Alpha, Beta (Hrsg.)"_s, false, u"Alpha"_s},
        {"editor marker Eds", u"Beta Alpha (Eds)"_s, false, u"Alpha"_s},
        {"editor marker ed.", u"Beta Alpha  (ed.) "_s, false, u"Alpha"_s},
        {"editor marker Hg", u"Alpha, Beta(Hg)"_s, false, u"Alpha"_s},
        {"acronym", u"Federal Statistics Office (FSO)"_s, false, u"FSO"_s},
        {"acronym wins over protection", u"Weltgesundheitsorganisation (WHO)"_s, true, u"WHO"_s},
        {"acronym with umlaut and digits", u"Amt (ÄB2)"_s, false, u"ÄB2"_s},
        {"one-letter acronym is a last word", u"Studie (A)"_s, false, u"(A)"_s},
        {"protected name is whole", u"Alpha and Sons"_s, true, u"Alpha and Sons"_s},
        {"protected name with comma is whole", u"Alpha, Beta and Co"_s, true, u"Alpha, Beta and Co"_s},
        {"corporate word", u"Example Research Agency"_s, false, u"Example Research Agency"_s},
        {"corporate word with period", u"Example Inc."_s, false, u"Example Inc."_s},
        {"corporate word AG", u"Example AG"_s, false, u"Example AG"_s},
        {"corporate words compare with case", u"universität Wien"_s, false, u"Wien"_s},
        {"corporate German word", u"Universität Wien"_s, false, u"Universität Wien"_s},
        {"ampersand keeps the whole name", u"Research & Development"_s, false, u"Research & Development"_s},
        {"empty name", u""_s, false, u""_s},
    };
    for (const Case& test : cases)
        EXPECT_EQ(CitationFormatter::familyName(test.entryName, test.isProtected), test.expected) << test.name;
}

// The label depends on the number of entries: none gives "Anonymous", one the family name, two
// both names joined by " & ", and three or more the first name with "et al.".
TEST(AuthorNamesTest, FirstFamilyNamesAndLabels)
{
    struct Case {
        const char* name;
        QString authors;
        QString first;
        QString label;
    };
    // Braces matter inside a name too. In "Vincent T {van Hees}" the last word is the braced
    // group, so both its words are the family name; in "{van Hees} Vincent" the last word is
    // "Vincent". The "&" in "{Research & Development}" is protected, so that field has two
    // authors, not three.
    const Case cases[] = {
        {"no author", u"  \n"_s, u""_s, u"Anonymous"_s},
        {"one author", u"Šebrák, T."_s, u"Šebrák"_s, u"Šebrák"_s},
        {"two authors", u"Alpha, K. and {Research & Development}"_s, u"Alpha"_s, u"Alpha & Research & Development"_s},
        {"corporate first", u"{Alpha and Sons} and Beta"_s, u"Alpha and Sons"_s, u"Alpha and Sons & Beta"_s},
        {"three authors", u"Anna Alpha and Ben Beta & Cleo Gamma"_s, u"Alpha"_s, u"Alpha et al."_s},
        {"four authors", u"A, a and B, b and C, c and D, d"_s, u"A"_s, u"A et al."_s},
        {"braced family name after given names", u"Vincent T {van Hees}"_s, u"van Hees"_s, u"van Hees"_s},
        {"braced word not last", u"{van Hees} Vincent"_s, u"Vincent"_s, u"Vincent"_s},
        {"braced word before a comma", u"Alpha {B}, C."_s, u"Alpha B"_s, u"Alpha B"_s},
        {"body beginning with the", u"the Example Survey Team and Beta, B."_s, u"the Example Survey Team"_s,
            u"the Example Survey Team & Beta"_s},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(AuthorNames::firstFamilyName(test.authors), test.first) << test.name;
        EXPECT_EQ(CitationFormatter::authorLabel(test.authors), test.label) << test.name;
    }
    // familyNames() keeps the order of the entries and applies the rules to each: last word,
    // protected name, then the part before the comma.
    EXPECT_EQ(CitationFormatter::familyNames(u"Beta Alpha and {WHO} and Gamma, D."_s),
        (QStringList{u"Alpha"_s, u"WHO"_s, u"Gamma"_s}));
}
