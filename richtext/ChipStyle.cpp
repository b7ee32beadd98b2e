/*
 * Works out the fonts, paragraph format and character formats shared by the chips of one heading
 * level or of body text. The base format is filled first and then copied, so both typed formats
 * carry the base font.
 */
#include "richtext/ChipStyle.h"

#include "richtext/TextAttachment.h"
#include "theme/SystemFonts.h"

#include <algorithm>

namespace lumivarka {

ChipStyle chipStyle(const PaperTheme& theme, std::optional<int> headingLevel)
{
    const bool heading = headingLevel.has_value();
    const double size = heading ? theme.headingPointSize(*headingLevel) : theme.bodyPointSize;
    ChipStyle style;
    style.baseFont = theme.font(heading, heading, size);
    const double base = style.baseFont.pointSizeF();
    // A base of 12 points gives 10.8 here; at 9 points the product 8.1 is raised to 9.
    style.labelFont = SystemFonts::systemFont(std::max(0.9 * base, 9.0));
    style.valueFont = SystemFonts::monospacedSystemFont(std::max(0.88 * base, 9.0));
    style.paragraph = theme.paragraphStyle(headingLevel.value_or(0), !heading).toBlockFormat();
    style.baseFormat.setFont(style.baseFont, QTextCharFormat::FontPropertiesSpecifiedOnly);
    style.chipFormat = style.baseFormat;
    style.chipFormat.setObjectType(objectType(AttachmentKind::inlineChip));
    style.mathFormat = style.baseFormat;
    style.mathFormat.setObjectType(objectType(AttachmentKind::math));
    return style;
}

} // namespace lumivarka
