/*
 * Checks the ZIP writer from two sides: Python's zipfile and the unzip tool read whole archives
 * back, and the little-endian helpers look at single header fields those tools would not report.
 * Entries are added one by one and finish() returns the archive bytes, which are written to a
 * temporary file for the tools. The remaining tests cover the limits, where a refused entry must
 * leave the writer unchanged, and the texts of the errors.
 */
#include "export/docx/ZipArchiveWriter.h"
#include "ToolRunner.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QRandomGenerator>

using namespace lumivarka::docx;

namespace {

// Without the unsigned casts a byte of 0x80 or more could be sign-extended and fill the high bits.
// The caller makes sure that both bytes exist.
quint16 le16(const QByteArray& b, qsizetype at)
{
    return quint16(quint8(b[at]) | (quint8(b[at + 1]) << 8));
}

quint32 le32(const QByteArray& b, qsizetype at)
{
    return quint32(le16(b, at)) | (quint32(le16(b, at + 2)) << 16);
}

// Lists what python's zipfile reads back: "name|method|flags|size|sha" per
// entry after testzip() verified every CRC.
const char* const kZipReader = R"(
import sys, zipfile, hashlib
with zipfile.ZipFile(sys.argv[1]) as z:
    bad = z.testzip()
    if bad is not None:
        print('BAD', bad); sys.exit(1)
    for i in z.infolist():
        data = z.read(i)
        print('%s|%d|%d|%d|%s' % (i.filename, i.compress_type, i.flag_bits, len(data), hashlib.sha1(data).hexdigest()))
)";

// A fixed seed gives the same bytes on each run, so the expected compression method cannot vary.
QByteArray randomBytes(qsizetype n, quint32 seed)
{
    QRandomGenerator gen(seed);
    QByteArray out(n, '\0');
    for (auto& c : out)
        c = char(gen.bounded(256));
    return out;
}

} // namespace

TEST(ZipArchiveWriter, EmptyArchiveIsTheEndRecordAlone)
{
    ZipArchiveWriter writer;
    const auto bytes = writer.finish();
    ASSERT_TRUE(bytes.has_value());
    // The signature and 18 zero bytes: a 22-byte end record with no entries, no directory and no
    // comment.
    EXPECT_EQ(*bytes, QByteArray::fromHex("504b0506000000000000000000000000000000000000"));
}

TEST(ZipArchiveWriter, Crc32MatchesTheZipCheckValue)
{
    EXPECT_EQ(ZipArchiveWriter::crc32({}), 0u);
    EXPECT_EQ(ZipArchiveWriter::crc32("123456789"), 0xCBF43926u);
}

TEST(ZipArchiveWriter, StandardReadersGetEveryEntryBackInOrder)
{
    struct Case {
        QString name;
        QByteArray data;
        bool compress;
        int expectedMethod;
    };
    const QByteArray text = QByteArray("<w:p><w:r><w:t>Results</w:t></w:r></w:p>").repeated(200);
    // The flag asks for compression, the method tells what happened: 8 is deflate, 0 is stored.
    // Deflate would make a single byte or an empty part longer, so both are stored like the noise.
    const std::vector<Case> cases = {
        {QStringLiteral("[Content_Types].xml"), text, true, 8},
        {QStringLiteral("word/stored.xml"), text, false, 0},
        // Noise does not shrink: asked to compress, it is stored anyway.
        {QStringLiteral("word/media/noise.bin"), randomBytes(5000, 7), true, 0},
        {QStringLiteral("word/empty.xml"), QByteArray(), true, 0},
        {QStringLiteral("word/m\u00e4rz/\u00fcbersicht.xml"), QByteArray("x"), true, 0},
        // Large enough that zlib has to be fed in more than one call.
        {QStringLiteral("word/big.xml"), randomBytes(300000, 3) + text.repeated(40), true, 8},
    };
    ZipArchiveWriter writer;
    for (const auto& c : cases)
        ASSERT_TRUE(writer.add(c.name, c.data, c.compress).has_value()) << c.name.toStdString();
    const auto bytes = writer.finish();
    ASSERT_TRUE(bytes.has_value());

    testtools::TempFile file(*bytes, QStringLiteral("a.zip"));
    const auto listing
        = testtools::run(testtools::python3(), {QStringLiteral("-c"), QString::fromUtf8(kZipReader), file.path()});
    ASSERT_EQ(listing.exitCode, 0) << listing.output.toStdString();
    const QStringList lines = QString::fromUtf8(listing.output).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), qsizetype(cases.size()));
    for (size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        // 0x0800 is the flag bit for UTF-8 names, expected on each entry, plain ASCII names
        // included.
        const QString expected
            = QStringLiteral("%1|%2|%3|%4|%5")
                  .arg(c.name)
                  .arg(c.expectedMethod)
                  .arg(0x0800)
                  .arg(c.data.size())
                  .arg(QString::fromLatin1(QCryptographicHash::hash(c.data, QCryptographicHash::Sha1).toHex()));
        EXPECT_EQ(lines[qsizetype(i)], expected);
    }
    const auto unzip = testtools::run(QStringLiteral("unzip"), {QStringLiteral("-t"), file.path()});
    EXPECT_EQ(unzip.exitCode, 0) << unzip.output.toStdString();

    // A stored entry's two sizes agree, and the empty entry has CRC 0.
    const qsizetype emptyName = bytes->indexOf("word/empty.xml");
    ASSERT_GT(emptyName, 30);
    // The first match lies in the entry's local header, since the central directory follows the
    // entries. That header has 30 fixed bytes ahead of the name.
    const qsizetype header = emptyName - 30;
    EXPECT_EQ(le32(*bytes, header), 0x04034B50u);
    EXPECT_EQ(le16(*bytes, header + 8), 0);
    EXPECT_EQ(le16(*bytes, header + 10), 0);
    // The date packs years since 1980, month and day, so 0x0021 is 1 January 1980. A fixed stamp
    // keeps the clock out of the archive, so equal inputs can give equal bytes.
    EXPECT_EQ(le16(*bytes, header + 12), 0x0021);
    EXPECT_EQ(le32(*bytes, header + 14), 0u);
    EXPECT_EQ(le32(*bytes, header + 18), 0u);
    EXPECT_EQ(le32(*bytes, header + 22), 0u);
    // Length fields count UTF-8 bytes, not characters.
    const QByteArray umlautName = QStringLiteral("word/m\u00e4rz/\u00fcbersicht.xml").toUtf8();
    const qsizetype umlaut = bytes->indexOf(umlautName);
    // The name length is at offset 26, four bytes before the name: 23 characters, but 25 bytes
    // with the two umlauts.
    EXPECT_EQ(le16(*bytes, umlaut - 4), umlautName.size());
}

TEST(ZipArchiveWriter, TenThousandEntriesReadBackAndEqualInputsGiveEqualBytes)
{
    // Contents run from empty to six copies, and every second entry asks for compression. The
    // fatal ASSERT macros return without a value, so they would not compile in this lambda.
    auto build = [] {
        ZipArchiveWriter writer;
        for (int i = 0; i < 10000; ++i) {
            const QByteArray data = QByteArray("entry ").append(QByteArray::number(i)).repeated(i % 7);
            EXPECT_TRUE(writer.add(QStringLiteral("parts/%1.xml").arg(i), data, i % 2 == 0).has_value());
        }
        return writer.finish();
    };
    const auto bytes = build();
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(*build(), *bytes);
    // The total entry count is at offset 10 of the 22-byte end record, 12 bytes from the end.
    EXPECT_EQ(le16(*bytes, bytes->size() - 12), 10000);

    testtools::TempFile file(*bytes, QStringLiteral("many.zip"));
    const auto unzip = testtools::run(QStringLiteral("unzip"), {QStringLiteral("-tq"), file.path()});
    EXPECT_EQ(unzip.exitCode, 0) << unzip.output.toStdString();
    const auto listing
        = testtools::run(testtools::python3(), {QStringLiteral("-c"), QString::fromUtf8(kZipReader), file.path()});
    ASSERT_EQ(listing.exitCode, 0) << listing.output.left(500).toStdString();
    const QStringList lines = QString::fromUtf8(listing.output).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 10000);
    EXPECT_TRUE(lines[9999].startsWith(QStringLiteral("parts/9999.xml|")));
}

TEST(ZipArchiveWriter, TheEntryPastTheLimitIsRefusedAndLeavesTheWriterAsItWas)
{
    ZipArchiveWriter writer;
    for (quint32 i = 0; i < ZipArchiveWriter::MaxEntries; ++i)
        ASSERT_TRUE(writer.add(QString::number(i), {}, false).has_value());
    // finish() can be called again on the same writer, so this result serves as a snapshot for the
    // comparison after the refusal.
    const auto before = writer.finish();
    ASSERT_TRUE(before.has_value());

    const auto refused = writer.add(QStringLiteral("one-more"), QByteArray("x"), true);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().kind, ZipWriteError::Kind::TooManyEntries);
    EXPECT_EQ(
        refused.error().message(), QStringLiteral("The Word file would hold 65536 parts; it can hold at most 65535."));
    // The count field has 16 bits, so 65535 is the most it can state. Equal bytes below show that
    // the refused entry left neither data nor a directory record behind.
    EXPECT_EQ(writer.entryCount(), 65535);
    EXPECT_EQ(*writer.finish(), *before);
}

TEST(ZipArchiveWriter, ErrorMessagesCarryTheirValues)
{
    using Kind = ZipWriteError::Kind;
    // The errors are built directly, since meeting these limits for real would take about 4 GB of
    // data.
    EXPECT_EQ((ZipWriteError{Kind::EntryTooLarge, QStringLiteral("word/media/image1.png"), 4294967295}).message(),
        QStringLiteral("word/media/image1.png is 4294967295 bytes; a Word file's parts must each stay under 4 GB."));
    EXPECT_EQ((ZipWriteError{Kind::ArchiveTooLarge, {}, 4294967295}).message(),
        QStringLiteral("The Word file would be 4294967295 bytes; it must stay under 4 GB."));

    ZipArchiveWriter writer;
    // The name length field also has 16 bits and cannot state 70000 bytes. The refused name is not
    // counted as an entry.
    const auto tooLong = writer.add(QString(70000, u'a'), QByteArray("x"), false);
    ASSERT_FALSE(tooLong.has_value());
    EXPECT_EQ(tooLong.error().kind, Kind::NameTooLong);
    EXPECT_EQ(writer.entryCount(), 0);
}
