/*
 * Turns pasted text into one identifier by running a fixed sequence of tests, where the first
 * success decides the result. Patterns that look anywhere in the text come before tests of the
 * whole text, so a labelled or linked identifier wins over a bare number. ISBN candidates must
 * also pass a checksum, and a failed one lets the later tests run. Text that passes no test gives
 * nullopt.
 */
#include "references/IdentifierDetection.h"

#include "model/ReferenceIdentifiers.h"
#include "platform/Unicode.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

// Unicode properties let \s match a no-break space, common in text copied from web pages.
constexpr auto caseless = QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption;

const QRegularExpression& doiPattern()
{
    // The tail runs up to white space, a quote or an angle bracket, so sentence punctuation can
    // still be attached; detect() strips it.
    static const QRegularExpression pattern(u"10\\.\\d{4,9}/[^\\s\"'<>]+"_s, caseless);
    return pattern;
}

const QRegularExpression& arxivPattern()
{
    static const QRegularExpression pattern(
        u"(?:arxiv[:\\s/]+|arxiv\\.org/(?:abs|pdf)/)([a-z-]+(?:\\.[a-z]{2})?/\\d{7}|\\d{4}\\.\\d{4,5})"_s, caseless);
    return pattern;
}

const QRegularExpression& pubmedPattern()
{
    static const QRegularExpression pattern(u"(?:pubmed\\.ncbi\\.nlm\\.nih\\.gov/|pmid[:\\s]+)(\\d{1,9})"_s, caseless);
    return pattern;
}

const QRegularExpression& labelledISBNPattern()
{
    static const QRegularExpression pattern(u"isbn[:\\s-]*([0-9][0-9\\s-]{8,20}[0-9xX])"_s, caseless);
    return pattern;
}

// The whole text is tested only because the callers anchor their patterns with ^ and $; nothing is
// added here.
bool matchesWhole(const QString& pattern, QStringView text)
{
    const QRegularExpression expression(pattern);
    return expression.match(text).hasMatch();
}

} // namespace

QString ReferenceIdentifier::displayText() const
{
    switch (m_kind) {
    case Kind::doi:
        return m_value;
    case Kind::pubmed:
        return u"PMID "_s + m_value;
    case Kind::arxiv:
        return u"arXiv:"_s + m_value;
    case Kind::isbn:
        return u"ISBN "_s + m_value;
    }
    return m_value;
}

bool ReferenceIdentifier::isValidISBN10(QStringView candidate)
{
    const QList<char32_t> characters = unicode::scalars(candidate);
    if (characters.size() != 10)
        return false;
    int sum = 0;
    for (qsizetype i = 0; i < 10; ++i) {
        int value = 0;
        // X stands for 10 and counts only in the last place. Weights fall from 10 to 1: 0306406152
        // sums to 132 = 12 × 11, so it is valid.
        if (characters[i] == U'X' && i == 9)
            value = 10;
        else if (QChar::isDigit(characters[i]))
            value = QChar::digitValue(characters[i]);
        else
            return false;
        sum += value * static_cast<int>(10 - i);
    }
    return sum % 11 == 0;
}

bool ReferenceIdentifier::isValidISBN13(QStringView candidate)
{
    const QList<char32_t> characters = unicode::scalars(candidate);
    if (characters.size() != 13)
        return false;
    int sum = 0;
    for (qsizetype i = 0; i < 13; ++i) {
        if (!QChar::isDigit(characters[i]))
            return false;
        // Weights alternate 1 and 3 from the left: 9783161484100 sums to 100, a multiple of 10.
        sum += QChar::digitValue(characters[i]) * (i % 2 == 0 ? 1 : 3);
    }
    return sum % 10 == 0;
}

std::optional<QString> ReferenceIdentifier::normalizedISBN(QStringView text)
{
    const QString kept = isbnCharacters(text);
    const qsizetype count = unicode::scalarCount(kept);
    if ((count == 10 && isValidISBN10(kept)) || (count == 13 && isValidISBN13(kept)))
        return kept;
    return std::nullopt;
}

std::optional<ReferenceIdentifier> ReferenceIdentifier::detect(QStringView input)
{
    const QString trimmed = unicode::trimmingWhitespaceAndNewlines(input);
    if (trimmed.isEmpty())
        return std::nullopt;
    const QString lower = trimmed.toLower();

    if (const QRegularExpressionMatch match = doiPattern().match(trimmed); match.hasMatch()) {
        QString candidate = match.captured(0);
        if (lower.contains(u"://")) {
            const qsizetype cut = candidate.indexOf(QRegularExpression(u"[?#]"_s));
            if (cut >= 0)
                candidate.truncate(cut);
        }
        // Runs after the cut, which may expose new trailing punctuation. "(see 10.1000/xyz)."
        // loses "." and then ")".
        const QStringView surrounding = u".,;:)]}>";
        while (!candidate.isEmpty() && surrounding.contains(candidate.back()))
            candidate.chop(1);
        return doi(candidate);
    }
    if (const QRegularExpressionMatch match = arxivPattern().match(lower); match.hasMatch())
        return arxiv(match.captured(1));
    if (const QRegularExpressionMatch match = pubmedPattern().match(lower); match.hasMatch())
        return pubmed(match.captured(1));
    if (const QRegularExpressionMatch match = labelledISBNPattern().match(trimmed); match.hasMatch()) {
        if (const std::optional<QString> normalized = normalizedISBN(match.captured(1)))
            return isbn(*normalized);
    }
    // The version is dropped at the "v": "2101.12345v2" becomes "2101.12345".
    if (matchesWhole(u"^\\d{4}\\.\\d{4,5}(v\\d+)?$"_s, trimmed))
        return arxiv(lower.section(u'v', 0, 0));
    if (const std::optional<QString> normalized = normalizedISBN(trimmed))
        return isbn(*normalized);
    // Cannot compete with the ISBN test above, which needs 10 or 13 characters.
    if (matchesWhole(u"^\\d{5,9}$"_s, trimmed))
        return pubmed(trimmed);
    return std::nullopt;
}

} // namespace lumivarka
