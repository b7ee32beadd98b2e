#include "document/MarkdownSyntaxUnits.h"

#include <algorithm>

namespace lumivarka {

namespace {

// No unit is longer than this, so a window this much wider than the stretch asked about finds all.
constexpr std::size_t longestUnit = 40;
// A unit starting in that window is read to its end, and its start looks one scalar back.
static_assert(markdownSyntaxUnitReach >= 2 * longestUnit + 1);

// What the writer puts between pieces that would run together, and after
// blanks at the end of a block.
constexpr std::u32string_view emptyComment = U"<!-- -->";

bool isDigit(char32_t c)
{
    return c >= U'0' && c <= U'9';
}

bool isHexDigit(char32_t c)
{
    return isDigit(c) || (c >= U'a' && c <= U'f') || (c >= U'A' && c <= U'F');
}

bool isLetter(char32_t c)
{
    return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
}

// The end of the entity starting with the `&` at `at`, or `at` when there is none.
std::size_t entityEnd(std::u32string_view text, std::size_t at)
{
    std::size_t i = at + 1;
    const auto run = [&](auto accepts, std::size_t most) {
        const std::size_t from = i;
        while (i < text.size() && i - from < most && accepts(text[i]))
            ++i;
        return i - from;
    };
    if (i < text.size() && text[i] == U'#') {
        ++i;
        std::size_t digits = 0;
        if (i < text.size() && (text[i] == U'x' || text[i] == U'X')) {
            ++i;
            digits = run(isHexDigit, 6);
        } else {
            digits = run(isDigit, 7);
        }
        if (digits == 0)
            return at;
    } else {
        if (i >= text.size() || !isLetter(text[i]))
            return at;
        run([](char32_t c) { return isLetter(c) || isDigit(c); }, 31);
    }
    return i < text.size() && text[i] == U';' ? i + 1 : at;
}

// The end of the ordered-list number and its delimiter in the line starting at `at`, or `at`.
std::size_t listNumberEnd(std::u32string_view text, std::size_t& at)
{
    std::size_t i = at;
    while (i < text.size() && i - at < 16 && (text[i] == U' ' || text[i] == U'\t'))
        ++i;
    const std::size_t digits = i;
    while (i < text.size() && i - digits < 9 && isDigit(text[i]))
        ++i;
    if (i == digits || i >= text.size() || (text[i] != U'.' && text[i] != U')'))
        return at;
    ++i;
    if (i < text.size() && text[i] != U' ' && text[i] != U'\t' && text[i] != U'\n')
        return at;
    at = digits;
    return i;
}

} // namespace

std::vector<crdt::TextUnit> markdownSyntaxUnits(std::u32string_view text, std::size_t from, std::size_t to)
{
    std::vector<crdt::TextUnit> units;
    to = std::min(to, text.size());
    const std::size_t begin = from > longestUnit ? from - longestUnit : 0;
    const std::size_t end = std::min(text.size(), to + longestUnit);
    for (std::size_t i = begin; i < end;) {
        std::size_t start = i;
        std::size_t unitEnd = i;
        if (i == 0 || text[i - 1] == U'\n')
            unitEnd = listNumberEnd(text, start);
        if (unitEnd == start && text[i] == U'&')
            unitEnd = entityEnd(text, i);
        if (unitEnd == start && text.substr(i).starts_with(emptyComment))
            unitEnd = i + emptyComment.size();
        if (unitEnd == start) {
            ++i;
            continue;
        }
        if (start <= to && unitEnd >= from)
            units.push_back({start, unitEnd});
        i = unitEnd;
    }
    return units;
}

} // namespace lumivarka
