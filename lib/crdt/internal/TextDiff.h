#pragma once

// The smallest set of insertions and deletions that turns one text into another:
// common prefix and suffix first, then Myers' O(ND) diff of the middle in linear space.
// Where that would cost more than a fixed budget of steps (many changes scattered over a
// long text, as a replace-all makes), the stretch is diffed by lines instead, and each
// changed stretch of lines again by scalars; where lines cost too much, by words. The
// result is then no longer minimal, but every unchanged line or word stays: never is a
// whole text replaced because the diff ran out of budget, which would undo what other
// copies edited there concurrently.

#include "crdt/TextEdits.h"

#include <cstddef>
#include <string_view>
#include <vector>

namespace lumivarka::crdt::internal {

using crdt::TextEdit;

std::vector<TextEdit> diffText(std::u32string_view before, std::u32string_view after);

} // namespace lumivarka::crdt::internal
