#pragma once

// Pictures for the Word package. PNG, JPEG and GIF pass through byte for
// byte; a PDF becomes a PNG of its first page, as in the HTML export; other
// images the platform decodes are drawn and encoded as PNG at 300 dots per
// inch, and kept in a process-wide cache (main thread only).

#include "export/docx/WordPicture.h"

#include <QByteArray>
#include <QSizeF>

#include <optional>

namespace lumivarka::docx::WordPictures {

// `size` in points (none: the image's own size at its declared resolution, 72
// dpi when it declares none), scaled down to `maxWidth` keeping proportions.
std::optional<WordPicture> imagePicture(const QByteArray& data, const std::optional<QSizeF>& size, double maxWidth);

// LaTeX math drawn as PNG: display or inline (text) style at `fontSize`
// points, in black. Inline pictures get a one-point margin and a descent that
// sinks them onto the baseline. Nothing for blank or untypesettable LaTeX.
std::optional<WordPicture> mathPicture(const QString& latex, bool display, double fontSize);

} // namespace lumivarka::docx::WordPictures
