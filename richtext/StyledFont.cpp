/*
 * Picks the font for a run from its inline style and heading level, and sets or removes the
 * underline separately on the character format.
 */
#include "richtext/StyledFont.h"

#include "theme/SystemFonts.h"

#include <QTextCharFormat>

namespace lumivarka {

QFont styledFont(InlineStyle style, std::optional<int> headingLevel, const PaperTheme& theme)
{
    const double size = headingLevel ? theme.headingPointSize(*headingLevel) : theme.bodyPointSize;
    // Comes before bold and italic, so bold code in a heading takes only the heading's size.
    if (style.contains(InlineStyle::code()))
        return SystemFonts::monospacedSystemFont(size);
    const bool heading = headingLevel.has_value();
    QFont font = theme.font(style.contains(InlineStyle::bold()) || heading, heading, size);
    if (style.contains(InlineStyle::italic()))
        font.setItalic(true);
    return font;
}

void applyUnderline(QTextCharFormat& format, InlineStyle style)
{
    if (style.contains(InlineStyle::underline()))
        format.setUnderlineStyle(QTextCharFormat::SingleUnderline);
    else {
        // Either property can underline text in Qt, so both are removed.
        format.clearProperty(QTextFormat::TextUnderlineStyle);
        format.clearProperty(QTextFormat::FontUnderline);
    }
}

} // namespace lumivarka
