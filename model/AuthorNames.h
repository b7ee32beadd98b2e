#pragma once

// Author lists in the BibTeX manner: people separated by " and " or " & ", a
// piece wholly wrapped in braces kept as one unit (a corporate author), family
// name first when a comma is present. Everything that shows or sorts by
// authors — citation labels, year-suffix groups, citation keys, chips and
// bibliography entries — splits lists and picks family names here, so they all
// agree.
//
// Pure functions on texts. The patterns and word sets behind them are built
// once per process, safely against concurrent first use. No input makes any of
// them fail.

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace lumivarka::AuthorNames {

// One person or body of an author list.
struct Entry {
    // The piece as written, trimmed of white space and line breaks, braces kept.
    QString raw;
    // For a protected piece the text inside the outer braces, trimmed of spaces
    // and tabs; otherwise the piece. Every "{" and "}" removed in both cases.
    // LaTeX commands are not decoded here.
    QString name;
    // The piece was wholly enclosed in one pair of braces.
    bool isProtected = false;

    bool operator==(const Entry&) const = default;
};

// The entries in order of appearance. The list is cut at every whitespace-
// surrounded "and" or "&" (case-sensitive: "AND" does not cut) outside braces;
// a stray closing brace never lets the depth go below zero. Blank pieces are
// dropped, so a blank list gives no entries.
QList<Entry> entries(QStringView authorList);

// The text with every "{" and "}" removed, all else unchanged.
QString strippingBraces(QStringView text);

// Where a name without a comma ends in a word wholly in braces ("Vincent T
// {van Hees}"), the position of that word's brace; -1 otherwise, and for a
// name that is one braced piece.
qsizetype bracedLastWordStart(QStringView name);

// The family name of an entry: the braced last word of a name without a comma
// ("Vincent T {van Hees}" gives "van Hees"), else CitationFormatter::familyName
// of its name.
QString familyName(const Entry& entry);

// The family name of the first entry; the empty text when the list has none.
QString firstFamilyName(QStringView authorList);

} // namespace lumivarka::AuthorNames

namespace lumivarka::CitationFormatter {

// Words that mark a name as a corporate author ("Example Research Agency"),
// compared exactly, case-sensitively.
const QSet<QString>& corporateWords();

// The family name to print for an entry's `name`. In order: a trailing editor
// marker ("(Hrsg.)", "(Eds)", …) is dropped; a trailing parenthesised acronym
// ("(WHO)") is the family name; a protected name is whole; "Family, Given"
// gives the words before the comma without initials-only words; otherwise a
// corporate name, one with "&" or one that begins with "the" is whole, and any
// other name gives its last word.
QString familyName(QStringView name, bool isProtected);

// The family name of every entry of the list, in order.
QStringList familyNames(QStringView authorList);

// The author part of an author-date citation, from an author list:
// "Anonymous" for none, the name for one, "A & B" for two, "A et al." for
// three or more. Not translated: the same in every paper language.
QString authorLabel(QStringView authorList);

} // namespace lumivarka::CitationFormatter
