#pragma once

// The text attributes the editor gives text it makes by itself (newlines,
// spaces, paragraphs it inserts, typing after a heading or a quote), built
// afresh from a theme.
//
// The body text attributes: the body font (neither bold nor heading, at the
// body size), a paragraph style with the body line height multiple and
// paragraph spacing, and the explicit foreground colour or the desktop
// palette's text colour. The editor types in them after a load, a look change
// and a heading's end, and draws its placeholder with them.

#include "richtext/TextStorage.h"
#include "theme/PaperTheme.h"

#include <optional>

namespace lumivarka {

AttributeSet bodyTextAttributes(const PaperTheme& theme);

// Plain text of a heading level, or body text for none: the theme's font,
// bold and in the heading face at the level's size for a heading; the
// theme's paragraph style of the level; the explicit heading colour (for a
// heading), else the explicit foreground colour, else the desktop palette's
// text colour. It carries no heading level key: operations that need one add it.
AttributeSet plainTextAttributes(const PaperTheme& theme, std::optional<int> headingLevel);

} // namespace lumivarka
