#pragma once

// The page pieces that depend on the paper's look: the MathJax engine, the
// accent colours and the brand's font families, and the font-stack helpers
// the page builders share.

#include "model/PaperSettings.h"

#include <QString>

namespace lumivarka::HTMLExporter {

// The MathJax release the pages load and the subresource-integrity hash of
// exactly its tex-mml-chtml.js, so a changed file on the CDN is refused.
inline constexpr auto mathJaxVersion = u"3.2.2";
inline constexpr auto mathJaxIntegrity = u"sha384-Wuix6BuhrWbjDBs24bXrjf4ZQ5aFeFWBuKkFekO2t8xFU0iNaLQfp2K6/1Nxveei";

// Whether HTML written into the page holds a formula element whose TeX the
// engine must typeset. The renderer draws formulas itself, so its pages have none.
bool needsMath(const QString& html);

struct MathJaxBlocks {
    QString head; // inside <head>
    QString bodyStart; // right after <body>
};

// Nothing without math. With math: the engine from the application's
// resource ":/mathjax/mathjax-tex-svg.js" inline when it exists, else the
// pinned release from the CDN with its integrity hash and a notice that
// appears when it cannot be loaded.
MathJaxBlocks mathJaxBlocks(bool needsMath);

// A style block with the accent colours of the paper's named or custom
// accent for light and dark; empty when it has neither.
QString accentStyle(const PaperSettings& settings);

// A style block naming the brand's body and heading families in front of
// the theme's fallback stack; empty without brand faces.
QString brandFontStyle(const PaperSettings& settings);

// `fallback` with the brand's body family in front, or unchanged.
QString brandBodyFontStack(const QString& fallback, const PaperSettings& settings);

// A font family name as a double-quoted CSS string that cannot end the
// style element.
QString cssQuotedFamily(const QString& family);

} // namespace lumivarka::HTMLExporter
