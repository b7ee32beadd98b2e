#pragma once

// Formulas in the text: inline math chips and, in print, display equations.
// Both are one MathTextAttachment character; the formula is typeset when it
// is drawn (AttachmentRendering.h).

#include "richtext/ChipStyle.h"
#include "richtext/StyledText.h"
#include "theme/PaperTheme.h"

#include <QString>

#include <optional>

namespace lumivarka {

// Inline math in text style at the size of its paragraph: the body size for
// body text, else the heading size of the level. Carries paperMathLatex, the
// paragraph's font (bold for headings) and paragraph style.
StyledText makeMathChip(const QString& latex, const PaperTheme& theme, int headingLevel, bool isBody);
// The same with the base font and paragraph of a chip style.
StyledText makeMathChip(const QString& latex, const DocumentLabels& labels, const ChipStyle& style);
// The same appended to `out` in place, as the reader makes thousands of them.
void appendMathChip(StyledText& out, const QString& latex, const DocumentLabels& labels, const ChipStyle& style);

// A numbered display equation with its caption, as print shows it. Carries
// paperMathLatex, paperEquationNumber, paperMathCaption (possibly empty),
// paperElementID when given, the body font and the centred title paragraph
// style.
StyledText makeBlockMathChip(const QString& latex, const QString& caption, qint64 number,
    const std::optional<QString>& elementID, const PaperTheme& theme);

} // namespace lumivarka
