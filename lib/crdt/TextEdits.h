#pragma once

// Edits of a text, and stretches of it that an edit must take whole.
//
// A text written by a program (Markdown, say) holds stretches that stand for
// one thing: an entity such as `&#32;` is one space, a list number is one
// marker. A diff that keeps a character of such a stretch because the new
// text happens to hold the same character (a typed `3` against the `3` of
// `&#32;`) makes the typed character the old one: another copy that replaces
// the stretch then deletes what was typed. Widening every edit that cuts into
// such a stretch to the whole of it keeps typed characters new.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lumivarka::crdt {

// Delete `deleteCount` scalars of the old text at `position`, then insert new-text scalars
// [insertStart, insertStart + insertCount) there. Positions refer to the old text; edits
// are in ascending order and do not overlap, so applying them from last to first keeps
// every position valid.
struct TextEdit {
    std::size_t position = 0;
    std::size_t deleteCount = 0;
    std::size_t insertStart = 0;
    std::size_t insertCount = 0;

    bool operator==(const TextEdit&) const = default;
};

// Scalars [start, end) of the old text that an edit replaces whole or leaves alone.
struct TextUnit {
    std::size_t start = 0;
    std::size_t end = 0;

    bool operator==(const TextUnit&) const = default;
};

// Appends the scalars of UTF-8 `text` to `out`, as Document::text() gives it; false, leaving
// `out` as it was, when the text is not well-formed.
bool appendScalars(std::string_view text, std::u32string& out);

// The edits that take `before` to `after`: the diff Document::updateText() makes.
std::vector<TextEdit> diffTexts(std::u32string_view before, std::u32string_view after);

// `edits` (ascending, apart) widened so that none deletes part of a unit or
// inserts inside one: such an edit takes the whole unit, and the unchanged
// scalars it now spans are inserted again from the new text. `units` are
// ascending and apart. Edits that end up touching are joined.
std::vector<TextEdit> widenToUnits(std::span<const TextEdit> edits, std::span<const TextUnit> units);

} // namespace lumivarka::crdt
