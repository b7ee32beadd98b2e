#pragma once

// The colours that tell people apart in comments and history: six opaque
// sRGB colours, and a stable index into them for any text that names a
// person, so that one person keeps one colour on every machine.

#include <QColor>
#include <QList>
#include <QStringView>

namespace lumivarka {

// Rose, indigo, teal, orange, green and blue, in that order. Made once.
const QList<QColor>& authorColorPalette();

// The palette index for `text`: the 32-bit FNV-1a hash of its UTF-8 bytes
// (offset basis 2166136261, prime 16777619) modulo the palette size.
int fnv1aHash32(QStringView text);

} // namespace lumivarka
