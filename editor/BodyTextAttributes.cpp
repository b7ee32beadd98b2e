#include "editor/BodyTextAttributes.h"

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

} // namespace lumivarka
