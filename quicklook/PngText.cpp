/*
 * Adds text to an encoded PNG without decoding it: the bytes are cut after the header chunk, the
 * new chunks go in there, each with its own length and checksum, and the rest follows unchanged.
 */
#include "quicklook/PngText.h"

#include <QtEndian>

#include <array>

namespace lumivarka::quicklook {

namespace {

constexpr QByteArrayView signature("\x89PNG\r\n\x1a\n", 8);

std::array<quint32, 256> crcTable()
{
    std::array<quint32, 256> table{};
    for (quint32 n = 0; n < 256; ++n) {
        quint32 c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xedb88320U ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

// Starts from all ones and inverts the result, as PNG prescribes for chunk checksums.
quint32 crc32(QByteArrayView bytes)
{
    static const std::array<quint32, 256> table = crcTable();
    quint32 c = 0xffffffffU;
    for (const char byte : bytes)
        c = table[(c ^ quint8(byte)) & 0xff] ^ (c >> 8);
    return c ^ 0xffffffffU;
}

void appendBigEndian(QByteArray& out, quint32 value)
{
    const quint32 bigEndian = qToBigEndian(value);
    out.append(reinterpret_cast<const char*>(&bigEndian), 4);
}

} // namespace

QByteArray withTextChunks(const QByteArray& png, const QList<std::pair<QByteArray, QByteArray>>& texts)
{
    // Signature, then IHDR: length 13, type, 13 bytes of data, CRC.
    constexpr qsizetype headerEnd = 8 + 4 + 4 + 13 + 4;
    if (png.size() < headerEnd || !png.startsWith(signature) || png.mid(12, 4) != "IHDR")
        return {};
    QByteArray out = png.left(headerEnd);
    for (const auto& [keyword, text] : texts) {
        // The checksum covers type and data, the length the data alone: keyword "Title" with text
        // "Hi" makes 12 bytes here and a length of 8.
        const QByteArray typeAndData = "tEXt" + keyword + '\0' + text;
        appendBigEndian(out, quint32(typeAndData.size() - 4));
        out += typeAndData;
        appendBigEndian(out, crc32(typeAndData));
    }
    out += png.mid(headerEnd);
    return out;
}

} // namespace lumivarka::quicklook
