#pragma once

// Finding a comment's passage again in the manuscript's Unicode scalars. Used
// when anchors are reconciled after the text changed, and by the sidebar when
// it takes a quote from a selection.

#include "document/PaperComment.h"

#include <QString>

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lumivarka::anchors {

// A quote shorter than this is too likely to recur by chance to be searched for.
inline constexpr std::size_t minimumSearchableQuote = 12;

// The scalars from clamp(start) to clamp(max(start, end)), clamped to the text.
QString scalarText(std::span<const char32_t> scalars, ScalarRange range);

// Where `quote` occurs in the text, when it occurs exactly once and has at
// least minimumSearchableQuote scalars.
std::optional<ScalarRange> uniqueQuoteRange(const QString& quote, std::span<const char32_t> scalars);

// For each of `quotes`, what uniqueQuoteRange() finds for it, from one walk over the text
// rather than one search for each: for many quotes in a long text.
std::vector<std::optional<ScalarRange>> uniqueQuoteRanges(
    std::span<const std::u32string> quotes, std::span<const char32_t> scalars);

// A comment's mark where later comments' marks overlap it: it shows only where theirs do
// not, in parts or cut short. Positions count the text's scalars.
struct OverlappedMark {
    std::size_t start = 0; // where its first part starts, of those in the stretch of its last
    std::size_t lastStart = 0; // its last part: [lastStart, end)
    std::size_t end = 0;
    // The stretch comment marks cover without a break around its last part.
    std::size_t stretchStart = 0;
    std::size_t stretchEnd = 0;
};

// Whether overlappedPassage() may find other than the mark's last part for a quote of
// `quoteLength` scalars: nothing to look for otherwise, and no text to read.
bool overlappedPassageSought(const OverlappedMark& mark, std::size_t quoteLength);

// The scalars overlappedPassage() reads for a quote of `quoteLength` scalars: the stretch of
// the marks, and up to that many either side (its end may lie past the text's).
ScalarRange overlappedPassageReach(const OverlappedMark& mark, std::size_t quoteLength);

// The passage of a comment with that mark and `quote`, where it is other than the mark's last
// part: the stretch nearest its first part where its parts, with what other comments' marks
// cover around and between them, read as its quote; or else, when its last part is not as
// long as the quote, what an edit of the fewest scalars in one place made of the quote around
// its parts (from its last part, or from its first part or up to the quote's length of the
// stretch before it, to the end of its last part or up to that much of the stretch after
// it). `scalars` are the text's from `scalarsStart` on, to the end of the reach at least, or
// to the text's end; that start is at the reach's or before. Linear in the quote's length
// and the reach, but for a factor of its logarithm, however repetitive the text.
std::optional<ScalarRange> overlappedPassage(
    std::span<const char32_t> scalars, std::size_t scalarsStart, std::u32string_view quote, const OverlappedMark& mark);

// The range grown so that it neither starts nor ends inside a word (a run of
// letters, marks and numbers); a range on word edges comes back unchanged.
ScalarRange expandToWordBounds(ScalarRange range, std::span<const char32_t> scalars);

} // namespace lumivarka::anchors
