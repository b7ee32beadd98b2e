#pragma once

// The one rule that turns an inline style and a heading level into a font.
// Every part that styles text uses it rather than its own.

#include "richtext/InlineStyle.h"
#include "theme/PaperTheme.h"

#include <QFont>

#include <optional>

class QTextCharFormat;

namespace lumivarka {

// The size is the heading size of the level (clamped to the theme's list), or
// the body size without a level. Code: the monospaced system font, regular,
// whatever bold and italic say. Otherwise the theme's font, bold for bold
// runs and in every heading, with the italic trait added for italic runs.
QFont styledFont(InlineStyle style, std::optional<int> headingLevel, const PaperTheme& theme);

// The underline goes with the style, not the font: a single underline for
// underlined runs, none otherwise.
void applyUnderline(QTextCharFormat& format, InlineStyle style);

} // namespace lumivarka
