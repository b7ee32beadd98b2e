#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <expected>
#include <vector>

namespace lumivarka::docx {

// Why a Word package could not be packed. The message is shown to the user
// after "The Word document couldn't be written: ".
struct ZipWriteError {
    enum class Kind {
        EntryTooLarge, // name, bytes: one entry passes the 4 GB the format can address
        TooManyEntries, // count: entries including the refused one
        ArchiveTooLarge, // bytes: the would-be size of the finished archive
        NameTooLong, // name, bytes: the UTF-8 name does not fit its 16-bit length field
    };
    Kind kind = Kind::EntryTooLarge;
    QString name;
    qint64 value = 0;

    QString message() const;
    friend bool operator==(const ZipWriteError&, const ZipWriteError&) = default;
};

// Builds a ZIP archive in memory: one disk, no ZIP64, no data descriptors, no
// extra fields, no comments. Entries are stored or raw-DEFLATEd; every entry
// carries the same fixed timestamp (1 January 1980, 00:00) so equal inputs give
// equal bytes. A failed add() or finish() leaves the writer as it was.
class ZipArchiveWriter {
public:
    static constexpr quint32 MaxEntries = 0xFFFF;
    static constexpr quint64 MaxArchiveSize = 0xFFFFFFFEULL;

    // `name` is written unchanged (forward slashes, no leading slash).
    // `compress` asks for DEFLATE; the entry is stored anyway when the
    // compressed form would not be smaller.
    std::expected<void, ZipWriteError> add(const QString& name, const QByteArray& data, bool compress);

    // The archive: local entries, central directory, end record. Does not
    // change the writer.
    std::expected<QByteArray, ZipWriteError> finish() const;

    qsizetype entryCount() const { return qsizetype(m_records.size()); }

    static quint32 crc32(const QByteArray& data);
    // A raw DEFLATE stream (no zlib header, no checksum); empty when the input
    // is empty or the stream did not fit n + n/16 + 1024 bytes.
    static QByteArray deflateRaw(const QByteArray& data);

private:
    struct CentralRecord {
        QByteArray name;
        quint16 method = 0;
        quint32 crc = 0;
        quint32 compressedSize = 0;
        quint32 size = 0;
        quint32 offset = 0;
    };

    static void putSharedFields(QByteArray& out, const CentralRecord& record);

    QByteArray m_archive;
    std::vector<CentralRecord> m_records;
};

} // namespace lumivarka::docx
