#pragma once

// The helpers every logo slot shares: whether bytes are an image the app can
// draw, the content type of a logo file, a PDF logo as a small PNG for the
// HTML export, choosing a logo file, and a one-image memo so a window does
// not decode its logo on every redraw.

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>
#include <variant>

namespace lumivarka {

// The bytes decoded as an image (PNG, JPEG, SVG, WebP as far as Qt's image
// plugins go; PDF through page 1), when both sides are greater than 0.
std::optional<QImage> drawableImage(const QByteArray& bytes);

// Page 1 of a PDF fitted into 200 by 36 points (never enlarged), drawn at
// twice that size and encoded as PNG. None for anything that is no PDF or has
// an empty page.
std::optional<QByteArray> pdfLogoPNG(const QByteArray& pdf);

// By the lower-cased extension: png, jpg/jpeg, gif, svg, webp; else
// "application/octet-stream" (PDF too: PDF bytes go through pdfLogoPNG()).
QString logoContentType(const QString& path);

struct PickedLogo {
    QByteArray bytes;
    QString extension; // as the file name has it, not lower-cased; may be empty

    bool operator==(const PickedLogo&) const = default;
};

// Nothing (cancelled), a failure text, or the picked image.
using LogoPick = std::variant<std::monostate, QString, PickedLogo>;

// Reads a chosen file: "Couldn't read <name> — <reason>" when it cannot be
// read, "<name> isn't an image Lumivarka can draw." when drawableImage()
// refuses it.
LogoPick loadPickedLogo(const QString& path);
// The window's open panel for a logo is settings/BrandLogoPicker.h.

// Main thread only; one per document window.
class LogoImageMemo {
public:
    // The cached image while `name` and the byte count are those of the last
    // call (a failed decode stays none); otherwise decodes anew.
    std::optional<QImage> image(const QString& name, const QByteArray& bytes);

private:
    struct Key {
        QString name;
        qsizetype byteCount = 0;
    };
    std::optional<Key> m_key;
    std::optional<QImage> m_cached;
};

} // namespace lumivarka
