#pragma once

// The script at the end of every article page: the remembered light or dark
// choice, tables of contents numbered like the style sheets, scrollspy,
// heading anchors, progress and top bars, back-to-top buttons, the journal
// drawer, hover previews of references and elements, and the figure lightbox.
// It defines no globals and reaches outside the page only for local storage,
// the address fragment and the clipboard.

#include "model/DocumentLabels.h"

#include <QString>

namespace lumivarka::HTMLExporter {

// Constant but for four words of the labels' language.
QString pageScript(const DocumentLabels& labels);

} // namespace lumivarka::HTMLExporter
