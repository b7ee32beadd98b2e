/*
 * Shortens author names to initials plus surname and numbers the authors by affiliation line.
 * build runs shortName on an entry's name, drops the entry when the result is empty, and otherwise
 * looks its affiliation line up in a growing list. shortName takes a first comma as the sign of
 * the inverted form "Surname, Given"; both forms lose their leading titles and meet in
 * abbreviatedName, which joins initials and surname. Nothing is kept between calls except two
 * constant word sets.
 */
#include "model/AuthorByline.h"

#include "platform/Unicode.h"

#include <QSet>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace lumivarka::AuthorByline {

namespace {

// Academic and courtesy titles, lower-case, without their full stops.
const QSet<QString>& titleWords()
{
    static const QSet<QString> words{u"dr"_s, u"prof"_s, u"professor"_s, u"doctor"_s, u"phd"_s, u"md"_s, u"msc"_s,
        u"bsc"_s, u"mphil"_s, u"mr"_s, u"mrs"_s, u"ms"_s, u"mx"_s, u"miss"_s, u"sir"_s, u"dame"_s, u"rev"_s, u"fr"_s,
        u"pd"_s, u"priv"_s, u"doz"_s, u"dozent"_s, u"dipl"_s, u"ing"_s, u"rer"_s, u"nat"_s, u"med"_s, u"phil"_s,
        u"habil"_s, u"hc"_s, u"univ"_s, u"apl"_s};
    return words;
}

// Words that belong to the surname that follows them.
const QSet<QString>& surnameParticles()
{
    static const QSet<QString> words{u"von"_s, u"van"_s, u"de"_s, u"der"_s, u"den"_s, u"del"_s, u"della"_s, u"di"_s,
        u"da"_s, u"dos"_s, u"du"_s, u"la"_s, u"le"_s, u"ten"_s, u"ter"_s, u"af"_s, u"zu"_s};
    return words;
}

// The token is lower-cased for the lookup, so "Van" counts as a particle just like "van"; the sets
// must therefore hold lower-case words.
bool isParticle(QStringView token)
{
    return surnameParticles().contains(token.toString().toLower());
}

// Only the plain space separates name parts: a tab or no-break space inside a
// name is kept as part of the token.
QStringList nameTokens(QStringView text)
{
    QStringList tokens;
    for (QStringView piece : text.tokenize(u' ', Qt::SkipEmptyParts))
        tokens.append(piece.toString());
    return tokens;
}

// "Dr.", "Prof." and "Dr.-Ing." are titles; "Prof.Dr." is not (its inner full
// stop is not stripped), nor is a lone comma.
bool isTitleToken(QStringView token)
{
    bool sawPiece = false;
    // "Dr.-Ing." splits into "Dr." and "Ing.", which strip to "dr" and "ing", both listed. One
    // unlisted piece, as in "Dr.-Berg", makes the whole token part of the name.
    for (QStringView piece : token.tokenize(u'-', Qt::SkipEmptyParts)) {
        QString word = piece.toString().toLower();
        qsizetype start = 0;
        qsizetype end = word.size();
        const auto isStripped = [](QChar c) { return c == u'.' || c == u','; };
        while (start < end && isStripped(word[start]))
            ++start;
        while (end > start && isStripped(word[end - 1]))
            --end;
        if (start == end)
            continue;
        if (!titleWords().contains(word.sliced(start, end - start)))
            return false;
        sawPiece = true;
    }
    return sawPiece;
}

// Stops at the first token that is no title, so a title word further back in the name stays.
QStringList droppingLeadingTitles(QStringList tokens)
{
    qsizetype first = 0;
    while (first < tokens.size() && isTitleToken(tokens[first]))
        ++first;
    return tokens.mid(first);
}

// Particles among the given names give no initial, and when one half is empty the other is
// returned without a stray space.
QString abbreviatedName(const QStringList& givenTokens, const QString& surname)
{
    QStringList contributions;
    for (const QString& token : givenTokens) {
        if (isParticle(token))
            continue;
        QStringList initials;
        // A hyphenated name keeps its hyphen between the initials. Cutting by grapheme instead of
        // by QChar keeps a letter with its combining marks.
        for (QStringView piece : QStringView(token).tokenize(u'-', Qt::SkipEmptyParts))
            initials.append(unicode::firstGrapheme(piece).toString() + u'.');
        if (!initials.isEmpty())
            contributions.append(initials.join(u'-'));
    }
    const QString initials = contributions.join(u' ');
    if (surname.isEmpty())
        return initials;
    if (initials.isEmpty())
        return surname;
    return initials + u' ' + surname;
}

QString shortNameOfInvertedForm(QStringView surnamePart, QStringView givenPart)
{
    const QStringList surnameTokens = droppingLeadingTitles(nameTokens(surnamePart));
    // When titles are all that stands before the comma, they serve as the surname as written:
    // "Dr., Anna" gives "A. Dr.".
    const QString surname
        = surnameTokens.isEmpty() ? unicode::trimmingSpacesAndTabs(surnamePart) : surnameTokens.join(u' ');
    return abbreviatedName(droppingLeadingTitles(nameTokens(givenPart)), surname);
}

} // namespace

QString shortName(QStringView name)
{
    const QStringView stripped = unicode::trimmedSpacesAndTabs(name);
    if (stripped.isEmpty())
        return {};

    // The comma is tested before any splitting into tokens. "Anna Berg, PhD" also goes this way:
    // "PhD" is dropped as a title, no initials remain, and "Anna Berg" comes back whole.
    if (const qsizetype comma = stripped.indexOf(u','); comma >= 0)
        return shortNameOfInvertedForm(stripped.first(comma), stripped.sliced(comma + 1));

    const QStringList tokens = droppingLeadingTitles(nameTokens(stripped));
    if (tokens.isEmpty())
        return stripped.toString();
    if (tokens.size() == 1)
        return tokens.first();

    qsizetype surnameStart = tokens.size() - 1;
    // The surname begins at the first particle after the first token, or else at the last token.
    // In "Lena Maria van der Berg" the search stops at index 2, giving "L. M. van der Berg";
    // stopping there keeps "van der" together.
    for (qsizetype i = 1; i < tokens.size(); ++i) {
        if (isParticle(tokens[i])) {
            surnameStart = i;
            break;
        }
    }
    return abbreviatedName(tokens.first(surnameStart), tokens.sliced(surnameStart).join(u' '));
}

std::pair<QList<Author>, QList<QString>> build(const QList<AuthorEntry>& entries)
{
    QList<Author> authors;
    QList<QString> affiliations;
    for (const AuthorEntry& entry : entries) {
        QString name = shortName(entry.name);
        if (name.isEmpty())
            continue;
        std::optional<int> affiliationIndex;
        if (const QString line = entry.affiliationLine(); !line.isEmpty()) {
            // Authors with the lines X, Y, X get the numbers 1, 2, 1. An author skipped above
            // never reaches this point, so no line is listed without an author pointing to it.
            qsizetype position = affiliations.indexOf(line);
            if (position < 0) {
                affiliations.append(line);
                position = affiliations.size() - 1;
            }
            affiliationIndex = static_cast<int>(position + 1);
        }
        authors.append(Author{
            .name = std::move(name),
            .fullName = unicode::trimmingSpacesAndTabs(entry.name),
            .affiliationIndex = affiliationIndex,
        });
    }
    return {authors, affiliations};
}

} // namespace lumivarka::AuthorByline
