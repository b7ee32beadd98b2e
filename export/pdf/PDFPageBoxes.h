#pragma once

// QPdfWriter sizes pages in whole points, so an A4 page comes out 595 × 842
// instead of 595.2 × 841.8. The page box is set to the exact size afterwards,
// keeping its top edge where the writer drew from, so nothing on the page
// moves relative to the top and left edges.

#include <QByteArray>
#include <QSizeF>

namespace lumivarka::pdf {

// `pdf` with every page's media box `size` points large, its top left corner
// where the writer's whole-point box had it; `pdf` itself when the size is
// whole already or the file cannot be rewritten. A file as QPdfWriter wrote
// it is changed in place, byte for byte, in time and memory that grow with
// its length alone; any other file is read and written again whole.
QByteArray withExactPageBoxes(QByteArray pdf, QSizeF size);

} // namespace lumivarka::pdf
