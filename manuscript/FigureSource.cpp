/*
 * Writes and reads the marker line that ties a figure to a code cell's output. What comment()
 * writes for a known language and an index of 0 or more, fromComment() reads back to an equal
 * value.
 */
#include "manuscript/FigureSource.h"

#include "model/ComputeLanguage.h"
#include "platform/Numbers.h"
#include "platform/Unicode.h"

#include <limits>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

// comment() spells this word out in its own literal, so both must change together.
const QString markerWord = u"lumivarka-figure:"_s;

} // namespace

QString FigureSource::comment() const
{
    QString text = u"<!-- lumivarka-figure: "_s + languageRaw;
    // Index 0 is left out, so "python 0" is read like "python" and written back without the
    // number.
    if (outputIndex >= 1)
        text += u' ' + QString::number(outputIndex);
    return text + u" -->"_s;
}

std::optional<FigureSource> FigureSource::fromComment(QStringView line)
{
    const QStringView trimmed = unicode::trimmedWhitespaceAndNewlines(line);
    if (!trimmed.startsWith(u"<!--") || !trimmed.endsWith(u"-->"))
        return std::nullopt;
    const QStringView inner
        = unicode::trimmedSpacesAndTabs(trimmed.size() < 7 ? QStringView() : trimmed.sliced(4, trimmed.size() - 7));
    if (!inner.startsWith(markerWord))
        return std::nullopt;
    const QList<QStringView> pieces
        = unicode::trimmedSpacesAndTabs(inner.sliced(markerWord.size())).split(u' ', Qt::SkipEmptyParts);
    if (pieces.isEmpty() || pieces.size() > 2)
        return std::nullopt;
    const std::optional<ComputeLanguage> language = enumFromRawValue<ComputeLanguage>(pieces[0]);
    if (!language)
        return std::nullopt;
    qsizetype index = 0;
    if (pieces.size() == 2) {
        const std::optional<qint64> number = numbers::parseInteger(pieces[1], true);
        if (!number || *number < 0)
            return std::nullopt;
        index = static_cast<qsizetype>(*number);
    }
    return FigureSource{rawValue(*language), index};
}

} // namespace lumivarka
