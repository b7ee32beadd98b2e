#pragma once

// How wide each column of a Word table is. Word lays out a fixed table as
// told, so the widths must leave every word room on its line: a column narrower
// than its longest word breaks that word between letters.

#include <QString>

#include <vector>

namespace lumivarka::docx {

// The twips of each column of `rows` (each a row's cell texts; a short row
// leaves its last cells empty), together `textWidth`. A column's least width
// holds its longest word, its wish holds its longest cell on one line. When the
// wishes fit they share the width in their proportion; else each column gets
// its least width and the rest goes in proportion to what the wishes want
// beyond it; only when even the least widths do not fit are they scaled down.
// Widths are estimated from character counts, the table text's face being the
// reader's; at least one column.
std::vector<int> tableColumnWidths(const std::vector<std::vector<QString>>& rows, int textWidth);

} // namespace lumivarka::docx
