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

namespace {

// For each place i < `n` of a text: for how many scalars `pattern` (of `m`) and the text from
// i agree. The Z-algorithm: a place inside a stretch already found to agree with the
// pattern's start agrees as far as the pattern does with itself there, which the pattern's
// own array tells; every scalar of the text is compared anew once, whatever repeats in it.
// `pattern(k)` and `text(i)` give the scalars, so that either may be read backwards.
template <class Pattern, class Text>
std::vector<std::size_t> agreements(std::size_t m, const Pattern& pattern, std::size_t n, const Text& text)
{
    std::vector<std::size_t> self(m, m); // the pattern with itself
    for (std::size_t i = 1, left = 0, right = 0; i < m; ++i) {
        std::size_t k = i < right ? std::min(self[i - left], right - i) : 0;
        while (i + k < m && pattern(k) == pattern(i + k))
            ++k;
        self[i] = k;
        if (i + k > right) {
            left = i;
            right = i + k;
        }
    }
    std::vector<std::size_t> agree(n, 0);
    for (std::size_t i = 0, left = 0, right = 0; i < n; ++i) {
        std::size_t k = i < right ? std::min(self[i - left], right - i) : 0;
        if (i + k >= right) {
            while (k < m && i + k < n && pattern(k) == text(i + k))
                ++k;
            if (i + k > right) {
                left = i;
                right = i + k;
            }
        }
        agree[i] = k;
    }
    return agree;
}

struct Bound {
    std::size_t at;
    std::size_t kept; // scalars of the quote's start (or end) that read on from there
};

// Of every pair of a start in `starts` (by place, descending) and an end in `ends` (by place,
// ascending), the first in that order with the fewest scalars of a quote of `length` deleted
// and inserted to make the text between them, keeping no more of the quote than the start's
// and end's scalars; when that is fewer than `fewest`.
//
// The scalars the edit takes are length + d - 2 min(kept start + kept end, length, d), for d
// the scalars between them, which is the greater of A(end) + B(start) and |d - length|, with
// A(to) = to - 2 kept, B(from) = length - from - 2 kept. At most C scalars are then taken by
// a pair when the end lies within C of start + length and A(end) <= C - B(start): over the
// starts in turn, a window of ends that only moves down, whose least A a queue keeps. The
// least C with such a pair is found by halving.
std::optional<std::pair<std::size_t, std::size_t>> fewestEdited(
    std::span<const Bound> starts, std::span<const Bound> ends, std::size_t length, std::size_t fewest)
{
    using Cost = std::int64_t;
    std::vector<Cost> a(ends.size());
    for (std::size_t j = 0; j < ends.size(); ++j)
        a[j] = Cost(ends[j].at) - 2 * Cost(ends[j].kept);
    const auto b = [&](const Bound& from) { return Cost(length) - Cost(from.at) - 2 * Cost(from.kept); };
    std::vector<std::size_t> queue(ends.size()); // ends by place descending, their A ascending
    // The first start with an end such that the pair takes at most `most`.
    const auto firstWithin = [&](Cost most) -> std::optional<std::size_t> {
        std::size_t head = 0;
        std::size_t tail = 0;
        std::size_t next = ends.size(); // the ends from here on have been queued
        for (std::size_t i = 0; i < starts.size(); ++i) {
            const Cost low = Cost(starts[i].at) + Cost(length) - most;
            const Cost high = Cost(starts[i].at) + Cost(length) + most;
            for (; next > 0 && Cost(ends[next - 1].at) >= low; --next) {
                while (tail > head && a[queue[tail - 1]] >= a[next - 1])
                    --tail;
                queue[tail++] = next - 1;
            }
            while (head < tail && Cost(ends[queue[head]].at) > high)
                ++head;
            if (head < tail && a[queue[head]] + b(starts[i]) <= most)
                return i;
        }
        return std::nullopt;
    };
    if (fewest == 0 || !firstWithin(Cost(fewest) - 1))
        return std::nullopt;
    Cost least = 0;
    Cost most = Cost(fewest) - 1;
    while (least < most) {
        const Cost middle = least + (most - least) / 2;
        if (firstWithin(middle))
            most = middle;
        else
            least = middle + 1;
    }
    const std::size_t i = *firstWithin(least);
    const Cost low = Cost(starts[i].at) + Cost(length) - least;
    const Cost high = Cost(starts[i].at) + Cost(length) + least;
    for (std::size_t j = 0; j < ends.size(); ++j) {
        const Cost to = Cost(ends[j].at);
        if (to >= low && to <= high && a[j] + b(starts[i]) <= least)
            return std::pair(i, j);
    }
    return std::nullopt; // not reached: firstWithin found such an end
}

// overlappedPassage()'s edit of the quote, in `scalars` read as the whole text: positions
// count from their start.
ScalarRange alignedPassage(std::span<const char32_t> scalars, std::u32string_view quote, const OverlappedMark& mark)
{
    const std::size_t length = quote.size();
    const std::size_t first = mark.start;
    // How far the quote's start reads on from each place a passage may start, and its end
    // back from each place one may end.
    const std::size_t lowest = std::max(mark.stretchStart, first > length ? first - length : 0);
    const std::size_t startsEnd = std::min(scalars.size(), first + length);
    const std::vector<std::size_t> prefixes = agreements(
        length, [&](std::size_t k) { return quote[k]; }, startsEnd - lowest,
        [&](std::size_t i) { return scalars[lowest + i]; });
    const std::size_t highest = std::min({mark.stretchEnd, scalars.size(), mark.end + length});
    const std::size_t endsStart = mark.end > length ? mark.end - length : 0;
    const std::vector<std::size_t> suffixes = agreements(
        length, [&](std::size_t k) { return quote[length - 1 - k]; }, highest - endsStart,
        [&](std::size_t i) { return scalars[highest - 1 - i]; });
    const auto prefixFrom = [&](std::size_t at) { return prefixes[at - lowest]; };
    const auto suffixTo = [&](std::size_t at) { return suffixes[highest - at]; };

    // A stretch taken in before the first part, or after the last, is worth looking at where
    // the quote's start or end reads on over at least half of it: otherwise it adds more
    // scalars to the edit than it explains. (In most text that leaves a few, not all.)
    const std::size_t firstPrefix = prefixFrom(first);
    std::vector<Bound> starts{{first, firstPrefix}};
    for (std::size_t from = first; from-- > lowest;) {
        if (const std::size_t prefix = prefixFrom(from); 2 * prefix >= 2 * firstPrefix + (first - from))
            starts.push_back({from, prefix});
    }
    const std::size_t endSuffix = suffixTo(mark.end);
    std::vector<Bound> ends{{mark.end, endSuffix}};
    for (std::size_t to = mark.end + 1; to <= highest; ++to) {
        if (const std::size_t suffix = suffixTo(to); 2 * suffix >= 2 * endSuffix + (to - mark.end))
            ends.push_back({to, suffix});
    }
    // The last part alone, against which the others are weighed.
    std::size_t lastPrefix = 0;
    while (lastPrefix < length && mark.lastStart + lastPrefix < scalars.size()
        && scalars[mark.lastStart + lastPrefix] == quote[lastPrefix])
        ++lastPrefix;
    const std::size_t lastPart = mark.end - mark.lastStart;
    const std::size_t lastKept = std::min({lastPrefix + endSuffix, length, lastPart});
    const std::size_t fewest = length + lastPart - 2 * lastKept;
    if (const auto best = fewestEdited(starts, ends, length, fewest))
        return {starts[best->first].at, ends[best->second].at};
    return {mark.lastStart, mark.end};
}

// Where `quote` reads in `scalars` from the latest place in [lowest, highest], if anywhere.
std::optional<std::size_t> lastOccurrence(
    std::span<const char32_t> scalars, std::u32string_view quote, std::size_t lowest, std::size_t highest)
{
    if (highest < lowest || lowest >= scalars.size())
        return std::nullopt;
    const std::size_t length = quote.size();
    const std::size_t end = std::min(scalars.size(), highest + length);
    const std::vector<std::size_t> agree = agreements(
        length, [&](std::size_t k) { return quote[k]; }, end - lowest,
        [&](std::size_t i) { return scalars[lowest + i]; });
    for (std::size_t i = std::min(highest, end - 1) - lowest + 1; i-- > 0;) {
        if (agree[i] == length)
            return lowest + i;
    }
    return std::nullopt;
}

bool joins(const OverlappedMark& mark, std::size_t length)
{
    return length >= mark.end - mark.start && length <= mark.stretchEnd - mark.stretchStart
        && !(mark.start == mark.lastStart && length == mark.end - mark.start);
}

// A last part as long as the quote is taken for the passage, edited or not.
bool edited(const OverlappedMark& mark, std::size_t length)
{
    return length > 0 && length != mark.end - mark.lastStart;
}

} // namespace

bool overlappedPassageSought(const OverlappedMark& mark, std::size_t quoteLength)
{
    const bool alone = mark.stretchStart == mark.lastStart && mark.stretchEnd == mark.end;
    return !alone && (joins(mark, quoteLength) || edited(mark, quoteLength));
}

ScalarRange overlappedPassageReach(const OverlappedMark& mark, std::size_t quoteLength)
{
    return {mark.stretchStart > quoteLength ? mark.stretchStart - quoteLength : 0, mark.stretchEnd + quoteLength};
}

std::optional<ScalarRange> overlappedPassage(
    std::span<const char32_t> scalars, std::size_t scalarsStart, std::u32string_view quote, const OverlappedMark& mark)
{
    const std::size_t length = quote.size();
    if (!overlappedPassageSought(mark, length) || scalarsStart > overlappedPassageReach(mark, length).start)
        return std::nullopt;
    // What is read of the text holds every scalar either search looks at, and ends where the
    // text does wherever they would look past it: positions from its start find what they
    // would in the whole text.
    const OverlappedMark local{mark.start - scalarsStart, mark.lastStart - scalarsStart, mark.end - scalarsStart,
        mark.stretchStart - scalarsStart, mark.stretchEnd - scalarsStart};
    const auto inText = [&](ScalarRange range) {
        return ScalarRange{range.start + scalarsStart, range.end + scalarsStart};
    };
    // From the passage that begins where its first part does, on to the one that ends where
    // its last part does.
    if (joins(local, length)) {
        const std::size_t lowest = std::max(local.stretchStart, local.end > length ? local.end - length : 0);
        const std::size_t highest = std::min(local.start, local.stretchEnd - length);
        if (const auto from = lastOccurrence(scalars, quote, lowest, highest))
            return inText({*from, *from + length});
    }
    if (!edited(local, length) || local.end > scalars.size())
        return std::nullopt;
    const ScalarRange passage = alignedPassage(scalars, quote, local);
    if (passage == ScalarRange{local.lastStart, local.end})
        return std::nullopt;
    return inText(passage);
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
