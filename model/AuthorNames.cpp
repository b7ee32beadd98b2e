/*
 * Splits author lists into entries and picks the family name to print or sort by. entries finds
 * the separators with a pattern and uses a table of brace depths to ignore those inside braces;
 * makeEntry then records the piece both as written and without braces. AuthorNames::familyName
 * first looks in the written form for a braced last word and otherwise hands the brace-free name
 * to CitationFormatter::familyName, a chain of rules in which the first match wins. familyNames
 * and authorLabel build on these two steps.
 */
#include "model/AuthorNames.h"

#include "platform/Unicode.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace lumivarka::AuthorNames {

namespace {

// "\s" must cover Unicode white space (no-break spaces, line separators), as
// the lists come from pasted and imported text.
const QRegularExpression& separatorPattern()
{
    // White space is required on both sides, so neither "Anderson" nor "R&D" is cut.
    static const QRegularExpression pattern(u"\\s+(?:and|&)\\s+"_s, QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

// Brace depth before each UTF-16 unit; a stray "}" leaves it at zero.
QList<int> depthTable(QStringView text)
{
    // The depth is stored before the unit is counted, so "{a}" gives 0, 1, 1: an opening brace has
    // the depth outside it, its closing brace the depth inside. bracedLastWordStart relies on
    // this.
    QList<int> depths;
    depths.reserve(text.size());
    int depth = 0;
    for (const QChar unit : text) {
        depths.append(depth);
        if (unit == u'{')
            ++depth;
        else if (unit == u'}' && depth > 0)
            --depth;
    }
    return depths;
}

// Wholly enclosed: the brace opened by the first character closes only at
// the last one.
bool isWhollyBraced(QStringView piece)
{
    if (piece.size() < 2 || !piece.startsWith(u'{') || !piece.endsWith(u'}'))
        return false;
    int depth = 0;
    // The last character is left out of the loop, since the depth may return to zero there. "{A}
    // and {B}" starts and ends with braces too, but drops to zero at index 2 and is refused.
    for (qsizetype i = 0; i + 1 < piece.size(); ++i) {
        if (piece[i] == u'{')
            ++depth;
        else if (piece[i] == u'}' && depth > 0)
            --depth;
        if (depth == 0)
            return false;
    }
    return true;
}

Entry makeEntry(QStringView piece)
{
    Entry entry;
    // The braces must survive here, because familyName later looks for a braced last word that
    // `name` no longer shows.
    entry.raw = piece.toString();
    if (isWhollyBraced(piece)) {
        entry.name = unicode::trimmingSpacesAndTabs(strippingBraces(piece.mid(1, piece.size() - 2)));
        entry.isProtected = true;
    } else {
        entry.name = strippingBraces(piece);
    }
    return entry;
}

} // namespace

QList<Entry> entries(QStringView authorList)
{
    const QList<int> depths = depthTable(authorList);
    QList<Entry> result;
    const auto addPiece = [&](qsizetype from, qsizetype to) {
        const QStringView piece = unicode::trimmedWhitespaceAndNewlines(authorList.mid(from, to - from));
        if (!piece.isEmpty())
            result.append(makeEntry(piece));
    };

    qsizetype pieceStart = 0;
    QRegularExpressionMatchIterator matches = separatorPattern().globalMatch(authorList);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        // A match begins with white space, whose depth tells whether the separator lies inside
        // braces. "{Berg and Holt} and Lind" is cut once, at the second "and". After an unclosed
        // "{" the depth stays above zero and nothing more is cut.
        if (depths[match.capturedStart()] > 0)
            continue;
        addPiece(pieceStart, match.capturedStart());
        pieceStart = match.capturedEnd();
    }
    // The piece after the last separator, or the whole list when there was none.
    addPiece(pieceStart, authorList.size());
    return result;
}

QString strippingBraces(QStringView text)
{
    QString result;
    result.reserve(text.size());
    for (const QChar unit : text) {
        if (unit != u'{' && unit != u'}')
            result.append(unit);
    }
    return result;
}

qsizetype bracedLastWordStart(QStringView name)
{
    if (!name.endsWith(u'}'))
        return -1;
    const QList<int> depths = depthTable(name);
    // Holds the start of the latest braced word and is reset by anything outside braces that
    // follows it. For "Lena {van Berg}" it becomes 5 and stays, as the rest has depth 1. In "Lena
    // M{ü}" the brace follows a letter, so it does not open a word and the result is -1.
    qsizetype open = -1;
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (depths[i] == 0 && name[i] == u',')
            return -1;
        if (depths[i] == 0 && name[i] == u'{' && (i == 0 || name[i - 1].isSpace()))
            open = i;
        else if (depths[i] == 0 && name[i] != u'}')
            open = -1;
    }
    if (open <= 0 || !isWhollyBraced(name.sliced(open)))
        return -1;
    return open;
}

QString familyName(const Entry& entry)
{
    // BibTeX reads "Vincent T {van Hees}" as given names and one braced family
    // name, particle included; the braces stripped, only "Hees" would be left.
    if (const qsizetype open = entry.isProtected ? -1 : bracedLastWordStart(entry.raw); open > 0) {
        // Cut from `raw`, as the position refers to the text with braces. Empty braces leave
        // nothing here and fall through to the general rules.
        const QString braced = unicode::trimmingSpacesAndTabs(strippingBraces(QStringView(entry.raw).sliced(open)));
        if (!braced.isEmpty())
            return braced;
    }
    return CitationFormatter::familyName(entry.name, entry.isProtected);
}

QString firstFamilyName(QStringView authorList)
{
    const QList<Entry> all = entries(authorList);
    if (all.isEmpty())
        return QString();
    return familyName(all.first());
}

} // namespace lumivarka::AuthorNames

namespace lumivarka::CitationFormatter {

namespace {

const QRegularExpression& editorMarkerPattern()
{
    static const QRegularExpression pattern(
        u"\\s*\\((Hrsg\\.?|Hg\\.?|[Ee]ds?\\.?)\\)\\s*$"_s, QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

const QRegularExpression& acronymPattern()
{
    // Two to ten characters, the first a capital, the others capitals or digits, and only at the
    // end of the name.
    static const QRegularExpression pattern(u"\\(([A-ZÄÖÜ][A-ZÄÖÜ0-9]{1,9})\\)$"_s);
    return pattern;
}

const QRegularExpression& initialsPattern()
{
    static const QRegularExpression pattern(u"^([A-ZÄÖÜ]\\.)+$"_s);
    return pattern;
}

QStringView trimmedOf(QStringView text, QStringView characters)
{
    while (!text.isEmpty() && characters.contains(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && characters.contains(text.back()))
        text.chop(1);
    return text;
}

QList<QStringView> wordsAtSpaces(QStringView text)
{
    return text.split(u' ', Qt::SkipEmptyParts);
}

} // namespace

const QSet<QString>& corporateWords()
{
    // Entries carry no closing full stop, because familyName trims "." and "," from a word before
    // the lookup: "e.V." is found as "e.V", "Inc." as "Inc".
    static const QSet<QString> words{
        u"GmbH"_s,
        u"gGmbH"_s,
        u"mbH"_s,
        u"AG"_s,
        u"KG"_s,
        u"e.V"_s,
        u"eV"_s,
        u"Inc"_s,
        u"Ltd"_s,
        u"LLC"_s,
        u"Co"_s,
        u"Corp"_s,
        u"Gesellschaft"_s,
        u"Verband"_s,
        u"Stiftung"_s,
        u"Institut"_s,
        u"Universität"_s,
        u"Klinikum"_s,
        u"Bundesamt"_s,
        u"Ministerium"_s,
        u"Kommission"_s,
        u"Akademie"_s,
        u"Zentrum"_s,
        u"System"_s,
        u"Institute"_s,
        u"University"_s,
        u"Foundation"_s,
        u"Association"_s,
        u"Society"_s,
        u"Organization"_s,
        u"Organisation"_s,
        u"Committee"_s,
        u"Ministry"_s,
        u"Agency"_s,
        u"Center"_s,
        u"Centre"_s,
        u"Group"_s,
        u"Consortium"_s,
        u"Network"_s,
        u"Netzwerk"_s,
        u"College"_s,
        u"Hospital"_s,
    };
    return words;
}

QString familyName(QStringView name, bool isProtected)
{
    QString withoutMarker = name.toString();
    // The marker has to go first, since the acronym pattern is anchored to the end: "Example
    // Agency (EA) (Hrsg.)" becomes "Example Agency (EA)" and then gives "EA".
    withoutMarker.remove(editorMarkerPattern());
    const QString base = unicode::trimmingSpacesAndTabs(withoutMarker);

    // Checked before protection, so "{World Health Organization (WHO)}" cites as WHO.
    const QRegularExpressionMatch acronym = acronymPattern().match(base);
    // capturedView() is the whole match with its parentheses, which the trimming removes.
    if (acronym.hasMatch())
        return trimmedOf(acronym.capturedView(), u"() ").toString();

    if (isProtected)
        return base;

    const qsizetype comma = base.indexOf(u',');
    if (comma >= 0) {
        const QStringView beforeComma = unicode::trimmedSpacesAndTabs(QStringView(base).first(comma));
        QStringList kept;
        for (const QStringView word : wordsAtSpaces(beforeComma)) {
            // "J. Berg, Anna" gives "Berg". If nothing but initials stands before the comma, as in
            // "A.B., Anna", that part is kept whole so the name does not come out empty.
            if (!initialsPattern().match(word).hasMatch())
                kept.append(word.toString());
        }
        return kept.isEmpty() ? beforeComma.toString() : kept.join(u' ');
    }

    const QList<QStringView> words = wordsAtSpaces(base);
    // No person's name begins with an article: "the Example Survey Team" is a body.
    if (words.size() > 1 && (words.first() == u"the" || words.first() == u"The"))
        return base;
    for (const QStringView word : words) {
        if (corporateWords().contains(trimmedOf(word, u".,").toString()))
            return base;
    }
    // entries has already cut at a spaced "&" outside braces; one that is left, as in "R&D Team",
    // belongs to the name.
    if (base.contains(u'&'))
        return base;
    // Guards last() below, which needs a non-empty list. A name that was nothing but "(Hrsg.)"
    // arrives here empty.
    if (words.isEmpty())
        return base;
    return words.last().toString();
}

QStringList familyNames(QStringView authorList)
{
    QStringList names;
    for (const AuthorNames::Entry& entry : AuthorNames::entries(authorList))
        names.append(AuthorNames::familyName(entry));
    return names;
}

QString authorLabel(QStringView authorList)
{
    const QStringList names = familyNames(authorList);
    switch (names.size()) {
    case 0:
        return u"Anonymous"_s;
    case 1:
        return names.first();
    case 2:
        return names[0] + u" & "_s + names[1];
    default:
        return names.first() + u" et al."_s;
    }
}

} // namespace lumivarka::CitationFormatter
