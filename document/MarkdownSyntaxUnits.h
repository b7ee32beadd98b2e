#pragma once

// The stretches of a manuscript's Markdown that stand for one thing and that
// the writer replaces whole when their surroundings change: character
// entities (`&#32;` becomes a plain space once text follows it), the empty
// comments that separate pieces or keep blanks at a block's end (gone once
// text follows) and ordered list numbers (renumbered when an item comes or
// goes). Updates of the CRDT
// text take them whole (crdt/TextEdits.h), so that a character typed beside
// one is never taken for one of its characters.

#include "crdt/TextEdits.h"

#include <cstddef>
#include <string_view>
#include <vector>

namespace lumivarka {

// The units that reach into [from, to] of `text` (scalars), in order.
std::vector<crdt::TextUnit> markdownSyntaxUnits(std::u32string_view text, std::size_t from, std::size_t to);

// How far before `from` and past `to` the call above reads: a stretch of the
// text reaching this much further on both sides (or to its ends) gives the
// same units as the whole text, so a long text need not be read whole.
inline constexpr std::size_t markdownSyntaxUnitReach = 128;

// Every unit of `text`.
inline std::vector<crdt::TextUnit> markdownSyntaxUnits(std::u32string_view text)
{
    return markdownSyntaxUnits(text, 0, text.size());
}

} // namespace lumivarka
