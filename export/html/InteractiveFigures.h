#pragma once

// Figures drawn by the figure library of the code runtimes can come with an
// interactive page: an inline SVG with hover targets. The export embeds the
// page's figure element in place of the static image.

#include <QByteArray>
#include <QString>

#include <optional>

namespace lumivarka::HTMLExporter {

// Pages larger than this are not read.
inline constexpr qsizetype maximumInteractivePageSize = 16 * 1024 * 1024;

// From the first library figure element to the last </figure>, without
// @font-face rules and capped to its drawing width; nothing for a page that
// is too large, not UTF-8, or has no figure or no hover targets.
std::optional<QString> interactiveFigureFragment(const QByteArray& page);

// The figure's style attribute begins with a max-width of the overlay's
// drawing width in points; the fragment is unchanged when either is missing.
QString capFigureWidth(const QString& fragment);

// The page's rules for such figures, with corners of `radius` CSS pixels and
// an optional card border; no line feed at either end.
QString figureLibraryStyles(int radius, bool bordered);

} // namespace lumivarka::HTMLExporter
