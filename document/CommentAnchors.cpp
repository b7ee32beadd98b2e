#include "document/CommentAnchors.h"

#include "platform/Unicode.h"

#include <QChar>
#include <QList>

#include <algorithm>
#include <functional>
#include <string>

namespace lumivarka::anchors {

QString scalarText(std::span<const char32_t> scalars, ScalarRange range)
{
    const std::size_t start = std::min(range.start, scalars.size());
    const std::size_t end = std::min(std::max(range.start, range.end), scalars.size());
    return QString::fromUcs4(scalars.data() + start, static_cast<qsizetype>(end - start));
}

std::optional<ScalarRange> uniqueQuoteRange(const QString& quote, std::span<const char32_t> scalars)
{
    const QList<uint> ucs4 = quote.toUcs4();
    const std::u32string quoted(ucs4.begin(), ucs4.end());
    const std::size_t length = quoted.size();
    if (length < minimumSearchableQuote || length > scalars.size())
        return std::nullopt;

    const std::boyer_moore_horspool_searcher searcher(quoted.begin(), quoted.end());
    const auto first = std::search(scalars.begin(), scalars.end(), searcher);
    if (first == scalars.end())
        return std::nullopt;
    // Overlapping occurrences count: "abab…" may match one scalar later.
    if (std::search(first + 1, scalars.end(), searcher) != scalars.end())
        return std::nullopt;
    const auto start = static_cast<std::size_t>(first - scalars.begin());
    return ScalarRange{start, start + length};
}

ScalarRange expandToWordBounds(ScalarRange range, std::span<const char32_t> scalars)
{
    const std::size_t count = scalars.size();
    std::size_t i = std::min(range.start, count);
    std::size_t j = std::min(std::max(i, range.end), count);
    while (i > 0 && i < count && unicode::isAlphanumeric(scalars[i - 1]) && unicode::isAlphanumeric(scalars[i]))
        --i;
    while (j > 0 && j < count && unicode::isAlphanumeric(scalars[j - 1]) && unicode::isAlphanumeric(scalars[j]))
        ++j;
    return {i, j};
}

} // namespace lumivarka::anchors
