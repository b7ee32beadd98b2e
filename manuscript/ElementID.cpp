#include "manuscript/ElementID.h"

#include "platform/Unicode.h"

#include <unicode/uchar.h>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

const QString elementMarkerWord = u"lumivarka-id:"_s;

bool hasNumericType(char32_t scalar)
{
    return u_getIntPropertyValue(static_cast<UChar32>(scalar), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

char32_t firstScalar(QStringView text)
{
    if (text.size() >= 2 && text[0].isHighSurrogate() && text[1].isLowSurrogate())
        return QChar::surrogateToUcs4(text[0], text[1]);
    return text[0].unicode();
}

} // namespace

std::optional<QString> elementIDFromComment(QStringView comment)
{
    const QStringView line = unicode::trimmedWhitespaceAndNewlines(comment);
    if (!line.startsWith(u"<!--") || !line.endsWith(u"-->"))
        return std::nullopt;
    // "<!-->" and "<!--->" overlap their ends and hold nothing.
    const QStringView inner
        = unicode::trimmedSpacesAndTabs(line.size() < 7 ? QStringView() : line.sliced(4, line.size() - 7));
    if (!inner.startsWith(elementMarkerWord))
        return std::nullopt;
    const QStringView id = unicode::trimmedSpacesAndTabs(inner.sliced(elementMarkerWord.size()));
    if (id.isEmpty())
        return std::nullopt;
    for (const char32_t scalar : unicode::scalars(id)) {
        if (unicode::isWhitespaceOrNewline(scalar))
            return std::nullopt;
    }
    return id.toString();
}

std::optional<ReferenceKind> referenceKindFromElementID(QStringView id)
{
    for (const ReferenceKind kind : allCases<ReferenceKind>()) {
        const QString prefix = rawValue(kind);
        if (!id.startsWith(prefix) || id.size() == prefix.size())
            continue;
        // Characters as a reader sees them: the prefix must end at a
        // character boundary ("fig" + a combining mark is no "fig"), and each
        // character after it is numeric by its first scalar, so a digit with
        // a combining mark still counts.
        const QList<qsizetype> boundaries = unicode::graphemeBoundaries(id);
        if (!boundaries.contains(prefix.size()))
            return std::nullopt;
        for (qsizetype b = 0; b + 1 < boundaries.size(); ++b) {
            if (boundaries[b] < prefix.size())
                continue;
            if (!hasNumericType(firstScalar(id.sliced(boundaries[b]))))
                return std::nullopt;
        }
        return kind;
    }
    return std::nullopt;
}

QString newElementID(ReferenceKind kind, const QSet<QString>& existing)
{
    const QString prefix = rawValue(kind);
    for (qsizetype n = 1;; ++n) {
        QString candidate = prefix + QString::number(n);
        if (!existing.contains(candidate))
            return candidate;
    }
}

} // namespace lumivarka
