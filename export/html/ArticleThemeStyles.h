#pragma once

// The fixed style sheets of the article themes and the rules they share for
// contributors. Everything that depends on the paper (line height, body
// font, accent, brand fonts) is written by the page in separate blocks.

#include "model/HTMLExportTheme.h"

#include <QString>

namespace lumivarka::HTMLExporter {

// The sheet of `paper`, `feature`, `margin` or `journal`; `standard` has
// its own (standardStyles) and gets the paper sheet here.
QString articleThemeStyles(HTMLExportTheme theme);

QString contributorStyles();

} // namespace lumivarka::HTMLExporter
