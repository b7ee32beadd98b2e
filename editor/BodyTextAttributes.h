#pragma once

// The body text attributes of a theme: the body font (neither bold nor
// heading, at the body size), a paragraph style with the body line height
// multiple and paragraph spacing, and the explicit foreground colour or the
// platform's text colour. The editor types in them after a load, a look
// change and a heading's end, and draws its placeholder with them.

#include "richtext/TextStorage.h"
#include "theme/PaperTheme.h"

namespace lumivarka {

AttributeSet bodyTextAttributes(const PaperTheme& theme);

} // namespace lumivarka
