/*
 * Both builders return a fresh AttributeSet from a theme and keep no state. They differ in the
 * paragraph: the body one fills a ParagraphStyle from two theme values, while the plain one takes
 * the theme's own style for the level.
 */
#include "editor/BodyTextAttributes.h"

#include "richtext/TextAttributes.h"

namespace lumivarka {

AttributeSet bodyTextAttributes(const PaperTheme& theme)
{
    AttributeSet attributes;
    replaceFont(attributes.character, theme.font(false, false, theme.bodyPointSize));
    attributes.character.setForeground(theme.bodyColor());
    ParagraphStyle paragraph;
    paragraph.lineHeightMultiple = theme.bodyLineHeightMultiple;
    paragraph.paragraphSpacing = theme.bodyParagraphSpacing;
    attributes.paragraph = paragraph.toBlockFormat();
    return attributes;
}

AttributeSet plainTextAttributes(const PaperTheme& theme, std::optional<int> headingLevel)
{
    // Presence alone makes a heading, so a level of 0 is still treated as one; body text must be
    // passed as no level.
    const bool heading = headingLevel.has_value();
    AttributeSet attributes;
    const double size = heading ? theme.headingPointSize(*headingLevel) : theme.bodyPointSize;
    replaceFont(attributes.character, theme.font(heading, heading, size));
    // bodyColor() is the explicit foreground colour or the palette's.
    const QColor color = heading && theme.explicitHeadingColor ? *theme.explicitHeadingColor : theme.bodyColor();
    attributes.character.setForeground(color);
    attributes.paragraph = theme.paragraphStyle(headingLevel.value_or(0), !heading).toBlockFormat();
    return attributes;
}

} // namespace lumivarka
