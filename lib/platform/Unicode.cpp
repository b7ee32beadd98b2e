#include "platform/Unicode.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace lumivarka::unicode {

namespace {

// Walks a UTF-16 text one scalar at a time; an unpaired surrogate reads as U+FFFD.
class ScalarIterator {
public:
    explicit ScalarIterator(QStringView text)
        : m_text(text)
    {
    }
    bool hasNext() const { return m_index < m_text.size(); }
    qsizetype index() const { return m_index; }
    char32_t next()
    {
        const QChar unit = m_text[m_index++];
        if (unit.isHighSurrogate() && m_index < m_text.size() && m_text[m_index].isLowSurrogate())
            return QChar::surrogateToUcs4(unit, m_text[m_index++]);
        if (unit.isSurrogate())
            return 0xFFFD;
        return unit.unicode();
    }

private:
    QStringView m_text;
    qsizetype m_index = 0;
};

} // namespace

bool isSpaceOrTab(char32_t scalar)
{
    if (scalar == U'\t' || scalar == U' ')
        return true;
    if (scalar < 0x80)
        return false;
    return QChar::category(scalar) == QChar::Separator_Space;
}

bool isLineBreak(char32_t scalar)
{
    switch (scalar) {
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x85:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

bool isAlphanumeric(char32_t scalar)
{
    switch (QChar::category(scalar)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
        return true;
    default:
        return false;
    }
}

bool isWhitespaceOrNewline(char32_t scalar)
{
    return isSpaceOrTab(scalar) || isLineBreak(scalar);
}

namespace {

// Every character of both sets lies in the Basic Multilingual Plane, so the
// trims can look at UTF-16 units one at a time.
template <typename Predicate>
QStringView trimmed(QStringView text, Predicate inSet)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && inSet(text[begin].unicode()))
        ++begin;
    while (end > begin && inSet(text[end - 1].unicode()))
        --end;
    return text.sliced(begin, end - begin);
}

} // namespace

QStringView trimmedSpacesAndTabs(QStringView text)
{
    return trimmed(text, isSpaceOrTab);
}

QStringView trimmedWhitespaceAndNewlines(QStringView text)
{
    return trimmed(text, isWhitespaceOrNewline);
}

bool isBlank(QStringView text)
{
    return trimmedSpacesAndTabs(text).isEmpty();
}

qsizetype scalarCount(QStringView text)
{
    // Most text holds no surrogate, and there every unit is a scalar: a long
    // text is looked at a stretch at a time, each stretch in one pass without
    // branches, and only a stretch holding a surrogate is walked unit by unit.
    constexpr qsizetype stretch = 512;
    const char16_t* const units = text.utf16();
    const qsizetype size = text.size();
    qsizetype count = 0;
    qsizetype at = 0;
    while (at < size) {
        const qsizetype end = std::min(at + stretch, size);
        unsigned surrogates = 0;
        for (qsizetype i = at; i < end; ++i)
            surrogates |= unsigned((units[i] & 0xF800) == 0xD800);
        if (surrogates == 0) {
            count += end - at;
            at = end;
            continue;
        }
        // A pair may end past the stretch; the next one starts after it.
        for (; at < end; ++count)
            at += QChar::isHighSurrogate(units[at]) && at + 1 < size && QChar::isLowSurrogate(units[at + 1]) ? 2 : 1;
    }
    return count;
}

QList<char32_t> scalars(QStringView text)
{
    QList<char32_t> result;
    result.reserve(text.size());
    ScalarIterator it(text);
    while (it.hasNext())
        result.append(it.next());
    return result;
}

QString fromScalars(const QList<char32_t>& scalars)
{
    return QString::fromUcs4(scalars.constData(), scalars.size());
}

qsizetype utf16Offset(QStringView text, qsizetype scalarOffset)
{
    ScalarIterator it(text);
    for (qsizetype i = 0; i < scalarOffset && it.hasNext(); ++i)
        it.next();
    return it.index();
}

qsizetype scalarOffset(QStringView text, qsizetype utf16Offset)
{
    qsizetype count = 0;
    ScalarIterator it(text);
    while (it.hasNext() && it.index() < utf16Offset) {
        it.next();
        ++count;
    }
    return count;
}

QList<qsizetype> graphemeBoundaries(QStringView text)
{
    QList<qsizetype> boundaries;
    boundaries.append(0);
    if (text.isEmpty())
        return boundaries;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    qsizetype position = 0;
    while ((position = finder.toNextBoundary()) != -1 && position <= text.size()) {
        boundaries.append(position);
        if (position == text.size())
            break;
    }
    if (boundaries.last() != text.size())
        boundaries.append(text.size());
    return boundaries;
}

qsizetype graphemeCount(QStringView text)
{
    return graphemeBoundaries(text).size() - 1;
}

QStringView firstGrapheme(QStringView text)
{
    if (text.isEmpty())
        return {};
    const QList<qsizetype> boundaries = graphemeBoundaries(text);
    return text.first(boundaries.at(1));
}

} // namespace lumivarka::unicode
