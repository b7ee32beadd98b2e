/*
 * Checks runtime archives and swaps their unpacked contents into place. checkEntries() walks the
 * compressed tar header by header without writing anything, and extract() starts the system's tar
 * only after that walk succeeded. Neither of them compares a hash, so verifyChecksum() has to be
 * called separately and first. The swap functions rename the old item aside, rename the new one
 * in, and go back to the old one when that fails. Errors come back as texts inside std::expected.
 */
#include "runtime/ManagedRuntimeArchive.h"

#include "runtime/RuntimeLog.h"
#include "runtime/RuntimeToolRun.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <zlib.h>

#include <array>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

// Makes backup names unique, so a backup left over from an earlier run is not in the way.
QString freshUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// How many folders deep `path` ends, relative to the unpacking folder;
// nothing when it is absolute or climbs out on the way.
std::optional<int> depthInside(const QString& path)
{
    if (path.startsWith(u'/'))
        return std::nullopt;
    // The depth is checked after each piece, not just at the end: "a/../b" goes 1, 0, 1 and is
    // accepted, while "a/../../b" reaches -1 and is refused although a later piece would bring it
    // back to 0. An empty path gives 0.
    int depth = 0;
    for (const QString& piece : path.split(u'/', Qt::SkipEmptyParts)) {
        if (piece == u".")
            continue;
        if (piece == u"..") {
            if (--depth < 0)
                return std::nullopt;
        } else {
            ++depth;
        }
    }
    return depth;
}

// "a/b" gives "a"; a name without a slash gives an empty string, which stands for the unpacking
// folder itself.
QString parentOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? QString() : path.left(slash);
}

// Owns the zlib handle and closes it once, which is why copying is ruled out. read() succeeds only
// with the full length, so a stream that ends early counts as a failure.
class GzipReader {
public:
    explicit GzipReader(const QString& path)
        : m_file(gzopen(QFile::encodeName(path).constData(), "rb"))
    {
    }
    ~GzipReader()
    {
        if (m_file)
            gzclose(m_file);
    }
    GzipReader(const GzipReader&) = delete;
    GzipReader& operator=(const GzipReader&) = delete;

    bool isOpen() const { return m_file != nullptr; }
    bool read(char* into, unsigned length) { return gzread(m_file, into, length) == int(length); }
    // Decompresses the data and drops it, so an entry that is cut short is noticed here. 100000
    // bytes are taken as 65536 and then 34464; a length of 0 succeeds without reading.
    bool skip(qint64 length)
    {
        std::array<char, 65536> buffer{};
        while (length > 0) {
            const unsigned chunk = unsigned(std::min<qint64>(length, qint64(buffer.size())));
            if (!read(buffer.data(), chunk))
                return false;
            length -= chunk;
        }
        return true;
    }

private:
    gzFile m_file;
};

// A header field that fills its whole width has no terminating zero, so the search also stops at
// `length`.
QString field(const char* block, int offset, int length)
{
    int end = 0;
    while (end < length && block[offset + end] != 0)
        ++end;
    return QString::fromUtf8(block + offset, end);
}

// The size takes 12 bytes at offset 124, normally as octal digits: "00000001750" gives 1000. A
// blank field counts as 0, and text that is not octal gives nothing.
std::optional<qint64> sizeField(const char* block)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(block + 124);
    if (bytes[0] & 0x80) { // base-256, for sizes beyond the octal field
        // The first byte only carries the flag; the others follow with the highest first, so a
        // field ending in the bytes 2 and 0, with zeros before them, gives 512.
        qint64 value = 0;
        for (int i = 1; i < 12; ++i)
            value = (value << 8) | bytes[i];
        return value;
    }
    bool ok = false;
    const QString text = field(block, 124, 12).trimmed();
    const qint64 value = text.isEmpty() ? 0 : text.toLongLong(&ok, 8);
    if (!text.isEmpty() && !ok)
        return std::nullopt;
    return value;
}

// The "path" and "linkpath" records of a pax header.
void readPax(const QByteArray& data, QString& path, QString& linkPath)
{
    // Each record reads "length key=value" plus a line break, and the length counts the whole
    // record including its own digits. For "12 path=a/b" and its line break the space is at 2, so
    // 12 - 2 - 2 = 8 characters are taken: "path=a/b".
    qsizetype at = 0;
    while (at < data.size()) {
        const qsizetype space = data.indexOf(' ', at);
        if (space < 0)
            return;
        const qsizetype length = data.mid(at, space - at).toLongLong();
        // A length of 0 would keep the loop in place, and one past the end would read a partial
        // record. Parsing stops there and keeps what earlier records gave.
        if (length <= 0 || at + length > data.size())
            return;
        const QByteArray record = data.mid(space + 1, length - (space - at) - 2);
        const qsizetype equals = record.indexOf('=');
        if (equals > 0) {
            const QByteArray key = record.left(equals);
            if (key == "path")
                path = QString::fromUtf8(record.mid(equals + 1));
            else if (key == "linkpath")
                linkPath = QString::fromUtf8(record.mid(equals + 1));
        }
        at += length;
    }
}

} // namespace

std::expected<void, QString> ManagedRuntimeArchive::verifyChecksum(
    const QString& file, const QString& expected, const QString& displayName)
{
    QFile input(file);
    if (!input.open(QIODevice::ReadOnly))
        return std::unexpected(input.errorString());
    QCryptographicHash hash(QCryptographicHash::Sha256);
    while (true) {
        const QByteArray chunk = input.read(1 << 20);
        // An empty read means either the end of the file or an error. Without the second test a
        // read error would pass for a complete file and show up as a wrong checksum.
        if (chunk.isEmpty()) {
            if (input.error() != QFileDevice::NoError)
                return std::unexpected(input.errorString());
            break;
        }
        hash.addData(chunk);
    }
    // Published checksums may use upper or lower case hex digits, while toHex() gives lower case.
    if (QString::fromLatin1(hash.result().toHex()).compare(expected, Qt::CaseInsensitive) != 0)
        return std::unexpected(displayName
            + u" failed its checksum — the download may be corrupt or tampered with. Nothing was installed."_s);
    return {};
}

std::expected<void, QString> ManagedRuntimeArchive::checkEntries(const QString& archive)
{
    const QString unreadable = u"The runtime archive couldn't be read."_s;
    GzipReader reader(archive);
    if (!reader.isOpen())
        return std::unexpected(unreadable);
    // Names announced by special headers wait here for the entry that follows them.
    QString longName;
    QString longLink;
    QString paxPath;
    QString paxLink;
    std::array<char, 512> block{};
    while (true) {
        if (!reader.read(block.data(), 512))
            return std::unexpected(unreadable);
        // A block of zeros ends the archive. This is the only way to succeed: running out of data
        // before it counts as unreadable.
        if (std::all_of(block.begin(), block.end(), [](char c) { return c == 0; }))
            return {};
        const auto size = sizeField(block.data());
        if (!size || *size < 0)
            return std::unexpected(unreadable);
        // Entry data fills whole 512-byte blocks: 1000 bytes take up 1024, 512 stay 512 and 0
        // stays 0. Skipping the unpadded size would make the next header start in the wrong place.
        const qint64 padded = (*size + 511) / 512 * 512;
        const char type = block[156];
        // These entries describe the next one: 'L' holds a long path, 'K' a long link target and
        // 'x' pax records.
        if (type == 'L' || type == 'K' || type == 'x') {
            QByteArray data(*size, Qt::Uninitialized);
            if (*size > (1 << 20) || !reader.read(data.data(), unsigned(*size)) || !reader.skip(padded - *size))
                return std::unexpected(unreadable);
            if (type == 'L')
                longName = QString::fromUtf8(data.constData());
            else if (type == 'K')
                longLink = QString::fromUtf8(data.constData());
            else
                readPax(data, paxPath, paxLink);
            continue;
        }
        QString path = field(block.data(), 0, 100);
        QString link = field(block.data(), 157, 100);
        // Splits of long paths are joined again: prefix "a/b" and name "c" give "a/b/c".
        if (QByteArray(block.data() + 257, 5) == "ustar") {
            const QString prefix = field(block.data(), 345, 155);
            if (!prefix.isEmpty())
                path = prefix + u'/' + path;
        }
        // Later assignments win, so a pax path beats a long name, and both beat the path in the
        // header itself. The link target follows the same order.
        if (!longName.isEmpty())
            path = longName;
        if (!paxPath.isEmpty())
            path = paxPath;
        if (!longLink.isEmpty())
            link = longLink;
        if (!paxLink.isEmpty())
            link = paxLink;
        // The announced names hold for one entry only; kept any longer, they would hide the real
        // path of the next entry from the tests below.
        longName.clear();
        longLink.clear();
        paxPath.clear();
        paxLink.clear();

        const QString refused
            = u"The runtime archive holds “%1”, which points outside its folder. Nothing was installed."_s;
        if (type != 'g') {
            if (!depthInside(path))
                return std::unexpected(refused.arg(path));
            if (type == '3' || type == '4')
                return std::unexpected(
                    u"The runtime archive holds the device “%1”. Nothing was installed."_s.arg(path));
            // A hard link's target is counted from the unpacking folder, unlike a symbolic link's,
            // which is counted from the folder the link is in.
            if (type == '1' && !depthInside(link))
                return std::unexpected(refused.arg(path));
            if (type == '2') {
                const QString base = parentOf(path);
                // For the link "python/bin/x", the target "../lib/y" stays inside (1, 2, 1, 2, 3),
                // while "../../../y" reaches -1 and is refused. The leading slash has to be tested
                // first, because joining would hide it in the middle of the path.
                if (link.startsWith(u'/') || !depthInside(base.isEmpty() ? link : base + u'/' + link))
                    return std::unexpected(refused.arg(path));
            }
        }
        if (!reader.skip(padded))
            return std::unexpected(unreadable);
    }
}

// `folder` must already exist, since tar only changes into it. When tar itself fails, files it has
// already written stay there, so the caller has to clear the folder.
std::expected<void, QString> ManagedRuntimeArchive::extract(const QString& archive, const QString& folder)
{
    if (auto checked = checkEntries(archive); !checked)
        return checked;
    const auto output = runTool(u"/usr/bin/tar"_s, {u"-xzf"_s, archive, u"-C"_s, folder}, u"Extraction failed."_s);
    if (!output)
        return std::unexpected(output.error());
    return {};
}

std::expected<QString, QString> ManagedRuntimeArchive::runTool(const QString& executable, const QStringList& arguments,
    const std::optional<QString>& fallback, std::chrono::milliseconds timeout)
{
    const auto output = runRuntimeTool(executable, arguments, std::nullopt, timeout);
    // A timeout counts as a failure whatever the status says. A program that succeeds without
    // output returns the fallback, which is how a caller can supply a default text.
    if (!output.timedOut && output.status == 0)
        return !output.text.isEmpty() ? output.text : fallback.value_or(QString());
    if (!output.text.isEmpty())
        return std::unexpected(output.text);
    return std::unexpected(fallback.value_or(u"Validation failed."_s));
}

bool ManagedRuntimeArchive::removeItem(const QString& path)
{
    const QFileInfo info(path);
    // isDir() follows links, so a link to a folder has to be excluded here; it is then removed as
    // a file and its target stays whole. A missing path returns false.
    if (info.isDir() && !info.isSymLink())
        return QDir(path).removeRecursively();
    return QFile::remove(path);
}

// exists() follows links and is false for a dangling one, yet such a link still occupies the name,
// so it is asked for separately.
static bool existsAt(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

static std::expected<void, QString> moveItem(const QString& from, const QString& to)
{
    // rename() does not copy, so it fails when both paths are on different file systems. It also
    // fails when the target is a folder with something in it, which is why old items are moved
    // away first.
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        return std::unexpected(u"“%1” couldn't be moved to “%2”: %3"_s.arg(
            QFileInfo(from).fileName(), to, QString::fromLocal8Bit(std::strerror(errno))));
    return {};
}

std::expected<void, QString> ManagedRuntimeArchive::installStaged(const QString& staging, const QString& root)
{
    if (!QDir().mkpath(root))
        return std::unexpected(u"The folder “%1” couldn't be created."_s.arg(root));
    // The backup sits inside `root`, so moving the old entries there and back needs only renames
    // within that folder.
    const QString backup = root + u"/.lumivarka-backup-"_s + freshUuid();
    if (!QDir().mkdir(backup))
        return std::unexpected(u"The folder “%1” couldn't be created."_s.arg(backup));

    const QStringList names{u"python"_s, u"uv"_s};
    // For each name: whether its new entry may stand at the destination and
    // so has to be taken out again on a rollback.
    QList<bool> touched;
    // touched.at(i) belongs to names.at(i). If the new "uv" can't be moved in, both names are
    // undone; if the old "uv" can't be moved out, only "python" is, and the old "uv" is still
    // where it was.
    auto rollback = [&](const QString& error) -> std::expected<void, QString> {
        for (qsizetype i = 0; i < touched.size(); ++i) {
            if (!touched.at(i))
                continue;
            const QString destination = root + u'/' + names.at(i);
            removeItem(destination);
            if (existsAt(backup + u'/' + names.at(i)))
                (void)moveItem(backup + u'/' + names.at(i), destination);
        }
        removeItem(backup);
        return std::unexpected(error);
    };
    for (const QString& name : names) {
        const QString destination = root + u'/' + name;
        if (existsAt(destination))
            if (auto moved = moveItem(destination, backup + u'/' + name); !moved)
                return rollback(moved.error());
        // Set before the move, so that a failed move also brings back the old entry that has just
        // gone into the backup.
        touched << true;
        if (auto moved = moveItem(staging + u'/' + name, destination); !moved)
            return rollback(moved.error());
    }
    if (!removeItem(backup))
        qCWarning(lcNativeRuntime).noquote()
            << nativeConsolePrefix << u"The previous runtime's backup couldn't be deleted and stays at"_s << backup;
    return {};
}

std::expected<void, QString> ManagedRuntimeArchive::replaceItem(const QString& destination, const QString& replacement)
{
    const QFileInfo info(destination);
    // The backup is a hidden neighbour of the destination, so the rename stays within one folder:
    // "uv" becomes ".uv-backup-" plus a UUID.
    const QString backup = info.absolutePath() + u"/."_s + info.fileName() + u"-backup-"_s + freshUuid();
    const bool hadOld = existsAt(destination);
    if (hadOld)
        if (auto moved = moveItem(destination, backup); !moved)
            return moved;
    if (auto moved = moveItem(replacement, destination); !moved) {
        // Clears whatever may stand at the destination, so that the old item can be renamed back
        // to its place.
        removeItem(destination);
        if (hadOld)
            (void)moveItem(backup, destination);
        return moved;
    }
    if (hadOld)
        removeItem(backup);
    return {};
}

} // namespace lumivarka
