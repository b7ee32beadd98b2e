#pragma once

// Whether a package's rendered preview (QuickLook/Preview.pdf) still shows
// the paper. The app stores beside the PDF a signature of what it rendered:
// a SHA-256 over the manuscript, the settings in their compact JSON form with
// the compute cache's source hashes, output images and output figures
// emptied, and each media file's name and digest in the order of their UTF-8
// bytes, every part preceded by its length as a 64-bit big-endian count.
// A preview whose signature is missing or differs is stale: showing it would
// show text the paper no longer has. So is a preview whose package holds more
// than `signatureReadLimit` bytes to read for the signature: the tools that
// check it run for file managers and must end soon, and the text preview
// shows such a paper well enough.

#include <QString>

#include <optional>

namespace lumivarka::quicklook {

inline constexpr qint64 signatureReadLimit = 128 * 1024 * 1024;

enum class RenderedPreview { missing, stale, current };

RenderedPreview renderedPreviewState(const QString& packagePath);

// The signature of the package's content as it is on disk, in 64 lower-case
// hexadecimal digits; none when the manuscript or the settings cannot be read,
// or the files to read pass `signatureReadLimit`.
std::optional<QString> contentSignature(const QString& packagePath);

} // namespace lumivarka::quicklook
