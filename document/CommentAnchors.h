#pragma once

// Finding a comment's passage again in the manuscript's Unicode scalars. Used
// when anchors are reconciled after the text changed, and by the sidebar when
// it takes a quote from a selection.

#include "document/PaperComment.h"

#include <QString>

#include <optional>
#include <span>
#include <string>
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

// The range grown so that it neither starts nor ends inside a word (a run of
// letters, marks and numbers); a range on word edges comes back unchanged.
ScalarRange expandToWordBounds(ScalarRange range, std::span<const char32_t> scalars);

} // namespace lumivarka::anchors
