#pragma once

// The smallest set of insertions and deletions that turns one text into another:
// common prefix and suffix first, then Myers' O(ND) diff of the middle in linear space.
// A middle so different that the diff would cost more than a fixed budget of steps is
// replaced whole instead, which is still correct but no longer minimal.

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
