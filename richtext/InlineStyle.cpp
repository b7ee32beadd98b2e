/*
 * Reads and writes a run's style bits as one integer attribute, treating a missing key and the
 * empty set as the same style.
 */
#include "richtext/InlineStyle.h"

namespace lumivarka {

InlineStyle inlineStyle(const QTextFormat& format)
{
    return InlineStyle{intAttribute(format, TextAttribute::paperInlineStyle).value_or(0)};
}

void setInlineStyle(QTextFormat& format, InlineStyle style)
{
    if (style.isEmpty())
        removeAttribute(format, TextAttribute::paperInlineStyle);
    else
        setAttribute(format, TextAttribute::paperInlineStyle, style.rawValue);
}

} // namespace lumivarka
