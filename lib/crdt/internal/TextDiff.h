#pragma once

// The smallest set of insertions and deletions that turns one text into another:
// common prefix and suffix first, then Myers' O(ND) diff of the middle in linear space.
// Where that would cost more than a fixed budget of steps (many changes scattered over a
// long text, as a replace-all makes), the stretch is diffed by lines instead, and each
// changed stretch of lines again by scalars; where lines cost too much, by words. The
// result is then no longer minimal, but every unchanged line or word stays: never is a
// whole text replaced because the diff ran out of budget, which would undo what other
// copies edited there concurrently.

#include <cstddef>
#include <string_view>
#include <vector>

namespace lumivarka::crdt::internal {

// Delete `deleteCount` scalars of the old text at `position`, then insert new-text scalars
// [insertStart, insertStart + insertCount) there. Positions refer to the old text; edits
// are in ascending order and do not overlap, so applying them from last to first keeps
// every position valid.
struct TextEdit {
    std::size_t position = 0;
    std::size_t deleteCount = 0;
    std::size_t insertStart = 0;
    std::size_t insertCount = 0;
};

std::vector<TextEdit> diffText(std::u32string_view before, std::u32string_view after);

} // namespace lumivarka::crdt::internal
