#pragma once

// What an inline picture shows when its bytes are missing or no picture: a
// rounded grey pill with a photo symbol and a label (the picture's
// description or file name).

#include "richtext/AttachmentImage.h"

#include <QColor>
#include <QString>

namespace lumivarka {

// Pill of (ceil(21 + w) + 24) x (ceil(max(h, 15)) + 12) for a label of w x h
// in the 12-point medium system font; corner radius 8, quaternary label
// fill, the symbol at (12, centred) 15 x 15, the label 6 points after it.
AttachmentImage makeImagePlaceholderPill(const QString& label);

// The photo symbol drawn into a square image of `size` points and filled
// with `color` where it has ink.
QImage tintedPhotoSymbol(const QColor& color, double size);

} // namespace lumivarka
