#pragma once

// PNG bytes with plain tEXt chunks added. The thumbnail cache keeps the
// source's URI and modification time in tEXt chunks, and its readers look
// at tEXt only; Qt's writer compresses longer values into zTXt, which they
// skip, so the chunks are added here instead.

#include <QByteArray>
#include <QList>

#include <utility>

namespace lumivarka::quicklook {

// `png` with one tEXt chunk per (keyword, Latin-1 text) pair after its
// header chunk; empty when `png` does not start with a PNG header chunk.
QByteArray withTextChunks(const QByteArray& png, const QList<std::pair<QByteArray, QByteArray>>& texts);

} // namespace lumivarka::quicklook
