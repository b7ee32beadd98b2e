/*
 * Packs entries into a ZIP archive held in memory. Each add() checks the limits, compresses where
 * that saves space, appends a local header, name and payload to the archive bytes, and keeps a
 * record of what it wrote. finish() turns those records into the central directory and joins it to
 * a copy of the archive bytes, so the recorded offsets stay valid. Sizes, offsets and counts are
 * narrowed to 16 or 32 bits without a check where they are written, which relies on the limits
 * tested beforehand.
 */
#include "export/docx/ZipArchiveWriter.h"

#include <zlib.h>

#include <algorithm>
#include <array>

namespace lumivarka::docx {

namespace {

constexpr quint16 VersionNeeded = 20;
// Bit 11 of the flags tells readers that the name is UTF-8, matching the toUtf8() in add().
constexpr quint16 Utf8NameFlag = 0x0800;
constexpr quint16 DosTime = 0;
// The day is in the low five bits and the month in the next four, so 0x0021 is month 1, day 1,
// with year 0 counted from 1980.
constexpr quint16 DosDate = 0x0021;
constexpr qint64 LocalHeaderSize = 30;
constexpr qint64 CentralHeaderSize = 46;
constexpr qint64 EndRecordSize = 22;

// ZIP fields are little-endian, so the low byte goes first whatever the host's byte order: 0x0800
// is written as 00 08.
void put16(QByteArray& out, quint16 v)
{
    out.append(char(v & 0xFF));
    out.append(char((v >> 8) & 0xFF));
}

void put32(QByteArray& out, quint32 v)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.append(char((v >> shift) & 0xFF));
}

// Entry i is the CRC remainder of the single byte i, worked out bit by bit with the reflected
// polynomial, so that crc32() can take a whole byte per step.
const std::array<quint32, 256>& crcTable()
{
    // A function-local static is initialised once even under concurrent first use.
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? (0xEDB88320u ^ (c >> 1)) : (c >> 1);
            t[i] = c;
        }
        return t;
    }();
    return table;
}

} // namespace

void ZipArchiveWriter::putSharedFields(QByteArray& out, const CentralRecord& r)
{
    // The same 24 bytes open the local header (after its signature) and sit
    // after "version made by" in the central header.
    put16(out, VersionNeeded);
    put16(out, Utf8NameFlag);
    put16(out, r.method);
    put16(out, DosTime);
    put16(out, DosDate);
    put32(out, r.crc);
    put32(out, r.compressedSize);
    put32(out, r.size);
    // Fits because add() refuses names longer than 0xFFFF bytes.
    put16(out, quint16(r.name.size()));
}

// What value holds depends on the kind: a byte count, or the number of entries for TooManyEntries.
QString ZipWriteError::message() const
{
    switch (kind) {
    case Kind::EntryTooLarge:
        return name + QStringLiteral(" is ") + QString::number(value)
            + QStringLiteral(" bytes; a Word file's parts must each stay under 4 GB.");
    case Kind::TooManyEntries:
        return QStringLiteral("The Word file would hold ") + QString::number(value)
            + QStringLiteral(" parts; it can hold at most 65535.");
    case Kind::ArchiveTooLarge:
        return QStringLiteral("The Word file would be ") + QString::number(value)
            + QStringLiteral(" bytes; it must stay under 4 GB.");
    // A name refused for its length is over 65535 bytes, so only its first 80 characters are
    // shown.
    case Kind::NameTooLong:
        return QStringLiteral("The part name ") + name.left(80) + QStringLiteral("… is ") + QString::number(value)
            + QStringLiteral(" bytes long; a Word file's part names must stay under 64 KB.");
    }
    return {};
}

// The register starts with all bits set and is inverted at the end, as ZIP readers expect; empty
// data gives 0.
quint32 ZipArchiveWriter::crc32(const QByteArray& data)
{
    const auto& table = crcTable();
    quint32 c = 0xFFFFFFFFu;
    for (char ch : data)
        c = table[(c ^ quint8(ch)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// An empty result also stands for a zlib failure, and add() answers it by storing the entry.
QByteArray ZipArchiveWriter::deflateRaw(const QByteArray& data)
{
    if (data.isEmpty())
        return {};
    const qint64 n = data.size();
    // Leaves room for data that grows a little when deflated: 1600 bytes get 1600 + 100 + 1024 =
    // 2724.
    const qint64 capacity = n + n / 16 + 1024;
    QByteArray out(capacity, '\0');

    z_stream stream{};
    // Negative window bits ask zlib for a bare DEFLATE stream, without header or checksum.
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    // zlib counts in 32-bit units: feed and drain in slices so that entries near 4 GB work.
    constexpr qint64 Slice = qint64(1) << 30;
    const char* in = data.constData();
    qint64 inLeft = n;
    char* dst = out.data();
    qint64 outLeft = capacity;
    bool done = false;
    for (;;) {
        if (stream.avail_in == 0 && inLeft > 0) {
            const qint64 take = std::min(inLeft, Slice);
            stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in));
            stream.avail_in = uInt(take);
            in += take;
            inLeft -= take;
        }
        if (stream.avail_out == 0) {
            if (outLeft == 0)
                break; // the stream does not fit: the entry is stored
            const qint64 give = std::min(outLeft, Slice);
            stream.next_out = reinterpret_cast<Bytef*>(dst);
            stream.avail_out = uInt(give);
            dst += give;
            outLeft -= give;
        }
        // Z_FINISH is passed only once the last slice has been handed over. From then on inLeft
        // stays 0, so later calls repeat Z_FINISH, as zlib requires until the stream ends.
        const int rc = deflate(&stream, inLeft == 0 ? Z_FINISH : Z_NO_FLUSH);
        if (rc == Z_STREAM_END) {
            done = true;
            break;
        }
        // Z_BUF_ERROR only means that no progress was possible with the current buffers; the next
        // pass refills them or stops when the output is used up.
        if (rc != Z_OK && rc != Z_BUF_ERROR)
            break;
    }
    // Each way out of the loop comes through here, so the count is read and zlib's state is freed
    // on failure as well.
    const qint64 written = qint64(stream.total_out);
    deflateEnd(&stream);
    if (!done)
        return {};
    out.truncate(written);
    return out;
}

// All refusals come before the first change to the archive or the records, which is what leaves
// the writer untouched after an error.
std::expected<void, ZipWriteError> ZipArchiveWriter::add(const QString& name, const QByteArray& data, bool compress)
{
    using Kind = ZipWriteError::Kind;
    if (m_records.size() >= MaxEntries)
        return std::unexpected(ZipWriteError{Kind::TooManyEntries, {}, qint64(m_records.size()) + 1});
    const qint64 n = data.size();
    if (quint64(n) >= 0xFFFFFFFFULL)
        return std::unexpected(ZipWriteError{Kind::EntryTooLarge, name, n});
    const QByteArray nameBytes = name.toUtf8();
    if (nameBytes.size() > 0xFFFF)
        return std::unexpected(ZipWriteError{Kind::NameTooLong, name, nameBytes.size()});
    // Counts the uncompressed size, the most the payload can take, since a deflated form is used
    // only when shorter. This also keeps the offset recorded below within 32 bits.
    if (quint64(m_archive.size()) + LocalHeaderSize + quint64(nameBytes.size()) + quint64(n) > MaxArchiveSize)
        return std::unexpected(ZipWriteError{Kind::EntryTooLarge, name, n});

    QByteArray payload = data;
    // Method 0 is stored, 8 is DEFLATE.
    quint16 method = 0;
    if (compress && n > 0) {
        QByteArray deflated = deflateRaw(data);
        if (!deflated.isEmpty() && deflated.size() < n) {
            payload = std::move(deflated);
            method = 8;
        }
    }
    CentralRecord record;
    record.name = nameBytes;
    record.method = method;
    // The checksum covers the uncompressed data, even when the payload is deflated.
    record.crc = crc32(data);
    record.compressedSize = quint32(payload.size());
    record.size = quint32(n);
    // Must be taken before the appends below: it is where this entry's local header starts.
    record.offset = quint32(m_archive.size());

    QByteArray header;
    header.reserve(LocalHeaderSize);
    // The signature, the 24 shared bytes and this last length make up the 30 bytes of
    // LocalHeaderSize.
    put32(header, 0x04034B50);
    putSharedFields(header, record);
    put16(header, 0); // extra field length

    m_archive.append(header);
    m_archive.append(nameBytes);
    m_archive.append(payload);
    m_records.push_back(std::move(record));
    return {};
}

// Works on copies, so it can be called again, and entries can still be added afterwards. With no
// entries the result is the 22-byte end record alone.
std::expected<QByteArray, ZipWriteError> ZipArchiveWriter::finish() const
{
    qint64 directorySize = 0;
    for (const auto& r : m_records)
        directorySize += CentralHeaderSize + r.name.size();
    // One stored entry of 10 bytes named "a.xml" takes 30 + 5 + 10 = 45 bytes, its directory entry
    // 46 + 5 = 51, and the end record 22: 118 in total.
    const qint64 total = m_archive.size() + directorySize + EndRecordSize;
    if (quint64(total) > MaxArchiveSize)
        return std::unexpected(ZipWriteError{ZipWriteError::Kind::ArchiveTooLarge, {}, total});

    QByteArray directory;
    directory.reserve(directorySize);
    for (const auto& r : m_records) {
        put32(directory, 0x02014B50);
        put16(directory, VersionNeeded); // made by: MS-DOS, 2.0
        putSharedFields(directory, r);
        put16(directory, 0); // extra field length
        put16(directory, 0); // comment length
        put16(directory, 0); // disk number start
        put16(directory, 0); // internal attributes
        put32(directory, 0); // external attributes
        put32(directory, r.offset);
        directory.append(r.name);
    }

    QByteArray out;
    out.reserve(total);
    out.append(m_archive);
    out.append(directory);
    put32(out, 0x06054B50);
    // This disk's number and the disk where the directory starts, both 0 in a one-disk archive.
    put16(out, 0);
    put16(out, 0);
    // The entry count is written twice, for this disk and for the whole archive; with one disk
    // they are equal.
    put16(out, quint16(m_records.size()));
    put16(out, quint16(m_records.size()));
    put32(out, quint32(directorySize));
    // The directory starts right after the local entries, so their total size is its offset.
    put32(out, quint32(m_archive.size()));
    put16(out, 0);
    return out;
}

} // namespace lumivarka::docx
