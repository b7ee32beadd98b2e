#include "document/CommentAnchors.h"

#include "platform/Unicode.h"

#include <QChar>
#include <QList>

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

namespace lumivarka::anchors {

QString scalarText(std::span<const char32_t> scalars, ScalarRange range)
{
    const std::size_t start = std::min(range.start, scalars.size());
    const std::size_t end = std::min(std::max(range.start, range.end), scalars.size());
    return QString::fromUcs4(scalars.data() + start, static_cast<qsizetype>(end - start));
}

namespace {

// Horspool's search for a quote in a long text, with the table of shifts indexed by a
// scalar's low byte (scalars that share one take the smaller shift): a lookup in an array
// rather than in a map per step, which is what the search of a long paper costs.
class QuoteSearch {
public:
    explicit QuoteSearch(std::u32string_view quote)
        : m_quote(quote)
    {
        m_shift.fill(quote.size());
        for (std::size_t i = 0; i + 1 < quote.size(); ++i)
            m_shift[quote[i] & 0xFF] = quote.size() - 1 - i;
    }

    // Where the quote first occurs in `text` from `from` on, or the text's size.
    std::size_t find(std::span<const char32_t> text, std::size_t from) const
    {
        const std::size_t length = m_quote.size();
        const char32_t last = m_quote.back();
        for (std::size_t at = from; at + length <= text.size();) {
            const char32_t end = text[at + length - 1];
            if (end == last && std::equal(m_quote.begin(), m_quote.end() - 1, text.begin() + std::ptrdiff_t(at)))
                return at;
            at += m_shift[end & 0xFF];
        }
        return text.size();
    }

private:
    std::u32string_view m_quote;
    std::array<std::size_t, 256> m_shift{};
};

} // namespace

std::optional<ScalarRange> uniqueQuoteRange(const QString& quote, std::span<const char32_t> scalars)
{
    const QList<uint> ucs4 = quote.toUcs4();
    const std::u32string quoted(ucs4.begin(), ucs4.end());
    const std::size_t length = quoted.size();
    if (length < minimumSearchableQuote || length > scalars.size())
        return std::nullopt;

    const QuoteSearch search(quoted);
    const std::size_t first = search.find(scalars, 0);
    if (first == scalars.size())
        return std::nullopt;
    // Overlapping occurrences count: "abab…" may match one scalar later.
    if (search.find(scalars, first + 1) != scalars.size())
        return std::nullopt;
    return ScalarRange{first, first + length};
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
