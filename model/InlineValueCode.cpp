/*
 * Splits a span's text into language word and code by slicing views, and copies only the code that
 * is returned.
 */
#include "model/InlineValueCode.h"

#include "platform/Unicode.h"

namespace lumivarka {

std::optional<InlineValueCode> parseInlineValueCode(QStringView text)
{
    const QStringView trimmed = unicode::trimmedSpacesAndTabs(text);
    if (!trimmed.startsWith(u'{'))
        return std::nullopt;
    const qsizetype close = trimmed.indexOf(u'}', 1);
    if (close < 0)
        return std::nullopt;
    // For "{python} df.mean()" close is 7, so sliced(1, 6) is "python" and sliced(8) is "
    // df.mean()", trimmed next.
    const std::optional<ComputeLanguage> language = computeLanguageFromFenceInfo(trimmed.sliced(1, close - 1));
    if (!language)
        return std::nullopt;
    const QStringView rest = unicode::trimmedSpacesAndTabs(trimmed.sliced(close + 1));
    if (rest.isEmpty())
        return std::nullopt;
    return InlineValueCode{.language = *language, .rest = rest.toString()};
}

} // namespace lumivarka
