#include "document/CommentAnchors.h"

#include "platform/Unicode.h"

#include <QChar>
#include <QList>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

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

std::vector<std::optional<ScalarRange>> uniqueQuoteRanges(
    std::span<const std::u32string> quotes, std::span<const char32_t> scalars)
{
    // Every place of the text where the first scalars of a quote may begin is found by a
    // hash of the minimumSearchableQuote scalars from there, rolled along the text, and
    // looked up in a bit set of the quotes' hashes before their list; a place found there
    // is compared with each quote of that hash whole.
    constexpr std::size_t window = minimumSearchableQuote;
    constexpr std::uint64_t base = 0x100000001B3;
    constexpr unsigned filterBits = 16;
    const auto hashOf = [](std::span<const char32_t> stretch) {
        std::uint64_t hash = 0;
        for (const char32_t scalar : stretch)
            hash = hash * base + scalar;
        return hash;
    };
    const auto filterSlot = [](std::uint64_t hash) { return (hash * 0x9E3779B97F4A7C15) >> (64 - filterBits); };
    std::vector<std::optional<ScalarRange>> found(quotes.size());
    std::vector<std::pair<std::uint64_t, std::size_t>> hashes; // hash, quote
    std::vector<bool> filter(std::size_t(1) << filterBits);
    for (std::size_t k = 0; k < quotes.size(); ++k) {
        if (quotes[k].size() < window || quotes[k].size() > scalars.size())
            continue;
        hashes.emplace_back(hashOf(std::span(quotes[k]).first(window)), k);
        filter[filterSlot(hashes.back().first)] = true;
    }
    if (hashes.empty())
        return found;
    std::ranges::sort(hashes);
    std::uint64_t outgoing = 1; // base to the power of the window
    for (std::size_t i = 0; i < window; ++i)
        outgoing *= base;

    std::vector<std::size_t> occurrences(quotes.size(), 0);
    std::vector<std::size_t> first(quotes.size(), 0);
    std::uint64_t hash = hashOf(scalars.first(window));
    for (std::size_t at = 0;; ++at) {
        if (filter[filterSlot(hash)]) {
            auto candidate = std::ranges::lower_bound(hashes, std::pair(hash, std::size_t(0)));
            for (; candidate != hashes.end() && candidate->first == hash; ++candidate) {
                const std::u32string& quote = quotes[candidate->second];
                if (occurrences[candidate->second] < 2 && at + quote.size() <= scalars.size()
                    && std::equal(quote.begin(), quote.end(), scalars.begin() + std::ptrdiff_t(at))) {
                    if (occurrences[candidate->second]++ == 0)
                        first[candidate->second] = at;
                }
            }
        }
        if (at + window >= scalars.size())
            break;
        hash = hash * base + scalars[at + window] - scalars[at] * outgoing;
    }
    for (const auto& [hashValue, k] : hashes) {
        if (occurrences[k] == 1)
            found[k] = ScalarRange{first[k], first[k] + quotes[k].size()};
    }
    return found;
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
