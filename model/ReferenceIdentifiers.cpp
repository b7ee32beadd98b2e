/*
 * Reduces loosely typed work identifiers to plain strings that can be compared for equality. The
 * functions filter Unicode scalars or cut fixed prefixes and suffixes, and none of them keeps
 * state. ISBN conversion builds on the character filter, and the arXiv extraction matches a
 * lower-case prefix, so it has to be given the output of the DOI normaliser.
 */
#include "model/ReferenceIdentifiers.h"

#include "platform/Unicode.h"

#include <array>

using namespace Qt::StringLiterals;

namespace lumivarka {

QString isbnCharacters(QStringView text)
{
    QString kept;
    // Upper-casing comes first so that a check digit typed as "x" is kept too.
    for (const char32_t scalar : unicode::scalars(text.toString().toUpper())) {
        if (QChar::isDigit(scalar) || scalar == U'X')
            kept.append(QString::fromUcs4(&scalar, 1));
    }
    return kept;
}

QString normalizedDOI(QStringView text)
{
    QString doi = unicode::trimmedWhitespaceAndNewlines(text).toString().toLower();
    static constexpr std::array prefixes{
        u"https://doi.org/", u"http://doi.org/", u"https://dx.doi.org/", u"http://dx.doi.org/", u"doi:"};
    for (const char16_t* prefix : prefixes) {
        const QStringView view(prefix);
        if (doi.startsWith(view)) {
            doi.remove(0, view.size());
            break;
        }
    }
    QStringView trimmed(doi);
    // The space is in this set because removing "doi:" from "doi: 10.1/x" leaves one in front.
    const QStringView punctuation = u" .,;";
    while (!trimmed.isEmpty() && punctuation.contains(trimmed.front()))
        trimmed = trimmed.sliced(1);
    while (!trimmed.isEmpty() && punctuation.contains(trimmed.back()))
        trimmed.chop(1);
    return trimmed.toString();
}

std::optional<QString> isbn13(QStringView text)
{
    const QString kept = isbnCharacters(text);
    const QList<char32_t> characters = unicode::scalars(kept);
    if (characters.size() == 13)
        return kept;
    if (characters.size() != 10)
        return std::nullopt;

    QList<char32_t> thirteen{U'9', U'7', U'8'};
    // The tenth character is dropped because the ISBN-10 check digit does not hold under the new
    // prefix.
    thirteen.append(characters.first(9));
    int sum = 0;
    for (qsizetype i = 0; i < thirteen.size(); ++i) {
        const int value = QChar::isDigit(thirteen[i]) ? QChar::digitValue(thirteen[i]) : 0;
        sum += value * (i % 2 == 0 ? 1 : 3);
    }
    // For 0306406152 the weighted sum is 93, so the digit is 7; the outer remainder turns 10 into
    // 0.
    const int check = (10 - sum % 10) % 10;
    return unicode::fromScalars(thirteen) + QString::number(check);
}

std::optional<QString> arxivIdFromNormalizedDOI(QStringView normalizedDoi)
{
    const QStringView prefix = u"10.48550/arxiv.";
    if (!normalizedDoi.startsWith(prefix))
        return std::nullopt;
    return normalizedDoi.sliced(prefix.size()).toString();
}

QString removingArxivVersion(QStringView arxivId)
{
    qsizetype digitsStart = arxivId.size();
    while (digitsStart > 0 && arxivId[digitsStart - 1].isDigit())
        --digitsStart;
    // Without a "v" right before the trailing digits, as in "2101.12345", the id is returned
    // whole.
    if (digitsStart == arxivId.size() || digitsStart == 0 || arxivId[digitsStart - 1] != u'v')
        return arxivId.toString();
    return arxivId.first(digitsStart - 1).toString();
}

QString numericCharacters(QStringView text)
{
    QString digits;
    for (const char32_t scalar : unicode::scalars(text)) {
        if (QChar::isDigit(scalar))
            digits.append(QString::fromUcs4(&scalar, 1));
    }
    return digits;
}

} // namespace lumivarka
