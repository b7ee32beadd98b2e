/*
 * Sizes table columns from character counts: each cell is measured for its longest word and
 * longest line, the column maxima become twips, and one of three rules divides the text width.
 * Because each rule multiplies before an integer division, the widths can sum to slightly less
 * than the text width, by fewer twips than there are columns.
 */
#include "export/docx/WordTableColumns.h"

#include <algorithm>
#include <numeric>

namespace lumivarka::docx {

namespace {

// An average character of the 10-point table text, bold header included,
// rounded up so that a word estimated to fit does fit in a wide face.
constexpr int twipsPerCharacter = 115;
// Word's default cell margins, left and right.
constexpr int cellPadding = 2 * 108;

struct Extent {
    qsizetype longestWord = 0;
    qsizetype longestCell = 0;
};

// Counts UTF-16 units; a newline ends both word and line, other whitespace ends only the word. "ab
// cde\nf" gives a longest word of 3 and a longest cell of 6.
Extent extent(const QString& text)
{
    Extent result;
    qsizetype word = 0;
    qsizetype line = 0;
    for (const QChar c : text) {
        if (c == u'\n') {
            line = 0;
            word = 0;
            continue;
        }
        ++line;
        word = c.isSpace() ? 0 : word + 1;
        result.longestWord = std::max(result.longestWord, word);
        result.longestCell = std::max(result.longestCell, line);
    }
    return result;
}

long long total(const std::vector<long long>& values)
{
    return std::accumulate(values.begin(), values.end(), 0LL);
}

} // namespace

std::vector<int> tableColumnWidths(const std::vector<std::vector<QString>>& rows, int textWidth)
{
    size_t columns = 1;
    for (const auto& row : rows)
        columns = std::max(columns, row.size());
    // The one-character floor, 216 + 115 = 331 twips, keeps empty columns visible to the sums and
    // both divisors below above zero.
    std::vector<long long> least(columns, cellPadding + twipsPerCharacter);
    std::vector<long long> wish(columns, cellPadding + twipsPerCharacter);
    for (const auto& row : rows) {
        for (size_t c = 0; c < row.size(); ++c) {
            const Extent e = extent(row[c]);
            least[c] = std::max(least[c], cellPadding + e.longestWord * twipsPerCharacter);
            wish[c] = std::max(wish[c], cellPadding + e.longestCell * twipsPerCharacter);
        }
    }
    // A negative width counts as 0, which leads to the last branch and gives zero widths.
    const long long available = std::max(textWidth, 0);
    std::vector<long long> widths(columns);
    const long long wished = total(wish);
    const long long needed = total(least);
    if (wished <= available) {
        for (size_t c = 0; c < columns; ++c)
            widths[c] = wish[c] * available / wished;
    } else if (needed <= available) {
        // Above zero here, since wished > available >= needed. With least 800 and 1200, wish 1000
        // and 3000 and 3000 available, the spare 1000 splits into 100 and 900, giving 900 and
        // 2100.
        const long long beyond = wished - needed;
        for (size_t c = 0; c < columns; ++c)
            widths[c] = least[c] + (wish[c] - least[c]) * (available - needed) / beyond;
    } else {
        for (size_t c = 0; c < columns; ++c)
            widths[c] = least[c] * available / needed;
    }
    return std::vector<int>(widths.begin(), widths.end());
}

} // namespace lumivarka::docx
