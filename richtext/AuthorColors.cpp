/*
 * Maps any text to a steady slot in a fixed list of colours; since the modulus is the list's
 * length, adding or removing a colour reassigns people's colours.
 */
#include "richtext/AuthorColors.h"

#include <QByteArray>

namespace lumivarka {

const QList<QColor>& authorColorPalette()
{
    static const QList<QColor> palette{
        QColor::fromRgbF(1.0f, 0.392f, 0.51f),
        QColor::fromRgbF(0.369f, 0.36f, 0.902f),
        QColor::fromRgbF(0.188f, 0.69f, 0.78f),
        QColor::fromRgbF(1.0f, 0.584f, 0.0f),
        QColor::fromRgbF(0.204f, 0.78f, 0.349f),
        QColor::fromRgbF(0.0f, 0.478f, 1.0f),
    };
    return palette;
}

int fnv1aHash32(QStringView text)
{
    quint32 hash = 2166136261u;
    for (const char byte : text.toUtf8()) {
        // Without the cast, a byte above 127 held in a signed char would sign-extend and flip the
        // hash's upper bits.
        hash ^= static_cast<quint8>(byte);
        hash *= 16777619u;
    }
    return static_cast<int>(hash % static_cast<quint32>(authorColorPalette().size()));
}

} // namespace lumivarka
