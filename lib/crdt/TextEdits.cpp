#include "crdt/TextEdits.h"

#include "crdt/internal/TextDiff.h"
#include "crdt/internal/Utf8.h"

#include <algorithm>

namespace lumivarka::crdt {

namespace {

// Whether old-text stretch [from, to) (an insertion point when empty) cuts into `unit`.
bool cutsInto(const TextUnit& unit, std::size_t from, std::size_t to)
{
    if (from == to)
        return unit.start < from && from < unit.end;
    return unit.start < to && from < unit.end && (unit.start < from || to < unit.end);
}

} // namespace

std::vector<TextEdit> diffTexts(std::u32string_view before, std::u32string_view after)
{
    return internal::diffText(before, after);
}

std::vector<TextEdit> widenToUnits(std::span<const TextEdit> edits, std::span<const TextUnit> units)
{
    std::vector<TextEdit> widened;
    widened.reserve(edits.size());
    std::size_t next = 0;
    while (next < edits.size()) {
        // Old stretch [from, to) and new stretch [insertFrom, insertTo) of the edit being grown.
        std::size_t from = edits[next].position;
        std::size_t to = from + edits[next].deleteCount;
        std::size_t insertFrom = edits[next].insertStart;
        std::size_t insertTo = insertFrom + edits[next].insertCount;
        ++next;
        // The first unit that could still be cut: units end in ascending order.
        auto unit = std::ranges::lower_bound(units, from, {}, &TextUnit::end);
        for (bool grew = true; grew;) {
            grew = false;
            for (auto it = unit; it != units.end() && it->start <= to; ++it) {
                if (!cutsInto(*it, from, to))
                    continue;
                // Between a unit's edge and the edit the text is unchanged:
                // old and new scalars there correspond one to one.
                if (it->start < from) {
                    insertFrom -= from - it->start;
                    from = it->start;
                }
                if (it->end > to) {
                    insertTo += it->end - to;
                    to = it->end;
                }
                grew = true;
            }
            // Edits the widened one reached are part of it.
            while (next < edits.size() && edits[next].position < to) {
                const TextEdit& e = edits[next];
                const std::size_t end = e.position + e.deleteCount;
                insertTo = e.insertStart + e.insertCount + (to > end ? to - end : 0);
                to = std::max(to, end);
                ++next;
                grew = true;
            }
        }
        if (!widened.empty()) {
            TextEdit& last = widened.back();
            if (last.position + last.deleteCount == from && last.insertStart + last.insertCount == insertFrom) {
                last.deleteCount += to - from;
                last.insertCount += insertTo - insertFrom;
                continue;
            }
        }
        widened.push_back({from, to - from, insertFrom, insertTo - insertFrom});
    }
    return widened;
}

bool appendScalars(std::string_view text, std::u32string& out)
{
    return internal::decodeUtf8(text, out);
}

} // namespace lumivarka::crdt
