/*
 * Formats a length count for display: it settles the unit first, picks the matching number, then
 * words the text with or without a limit.
 */
#include "model/LengthCount.h"

#include "platform/LocaleNumbers.h"

#include <QLocale>

using namespace Qt::StringLiterals;

namespace lumivarka {

QString countText(const LengthCount& count, const std::optional<LengthLimit>& limit, std::optional<LengthUnit> unit)
{
    const LengthUnit shown = unit.value_or(limit ? limit->unit : LengthUnit::words);
    const bool characters = shown == LengthUnit::characters;
    const qint64 number = characters ? count.characters : count.words;
    const QLocale locale;
    QString text = icu::formatInteger(number, locale);
    if (limit) {
        text += u" / "_s + icu::formatInteger(limit->value, locale);
        // One word against a limit of 250 gives "1 / 250 words".
        return text + (characters ? u" characters"_s : u" words"_s);
    }
    // Only exactly 1 is singular; zero reads "0 words".
    if (number == 1)
        return text + (characters ? u" character"_s : u" word"_s);
    return text + (characters ? u" characters"_s : u" words"_s);
}

} // namespace lumivarka
