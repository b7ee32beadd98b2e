/*
 * Lists folders and reads files and link targets within limits set by the caller. A ReadFailure
 * carries errno for a system error and is left at zero when a limit is passed. Both decoding
 * listings rest on entryNames(); the overload taking a path opens and closes its own descriptor,
 * while the other functions leave the caller's open.
 */
#include "document/FolderReading.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace lumivarka::folders {

namespace {

// Closes the stream on every return path, and with it the duplicated descriptor the stream owns.
struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
using UniqueDir = std::unique_ptr<DIR, DirCloser>;

} // namespace

std::expected<QList<QByteArray>, ReadFailure> entryNames(int folder, qsizetype maxEntries)
{
    // The listing gets a descriptor of its own; the caller's stays open for openat().
    const int listing = ::dup(folder);
    if (listing < 0)
        return std::unexpected(ReadFailure{errno});
    UniqueDir dir(::fdopendir(listing));
    if (!dir) {
        // A failed fdopendir() does not take over the descriptor, so it is closed by hand; errno
        // is saved first because close() may change it.
        const int error = errno;
        ::close(listing);
        return std::unexpected(ReadFailure{error});
    }
    // A duplicate shares the position of the caller's descriptor.
    ::rewinddir(dir.get());
    QList<QByteArray> names;
    for (;;) {
        // readdir() returns null both at the end and on an error, and only errno tells them apart,
        // so it is cleared before each call.
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (!entry) {
            if (errno != 0)
                return std::unexpected(ReadFailure{errno});
            break;
        }
        QByteArray raw(entry->d_name);
        if (raw == "." || raw == "..")
            continue;
        // Checked before appending: with a limit of 2, two names pass and the third fails.
        if (names.size() >= maxEntries)
            return std::unexpected(ReadFailure{});
        names.append(std::move(raw));
    }
    std::ranges::sort(names);
    return names;
}

std::optional<QString> decodedName(const QByteArray& raw)
{
    // Invalid bytes decode to U+FFFD, so a lone 0xFF comes back as EF BF BD and fails the
    // comparison.
    QString name = QString::fromUtf8(raw);
    if (name.toUtf8() != raw)
        return std::nullopt;
    return name;
}

std::expected<QStringList, ReadFailure> decodedEntryNames(int folder)
{
    const std::expected<QList<QByteArray>, ReadFailure> raw = entryNames(folder);
    if (!raw)
        return std::unexpected(raw.error());
    QStringList names;
    for (const QByteArray& entry : *raw) {
        if (std::optional<QString> name = decodedName(entry))
            names.append(std::move(*name));
    }
    // Sorted again because QString compares UTF-16 units, not bytes: U+1F600 sorts before U+FF01
    // here but after it as UTF-8.
    std::ranges::sort(names);
    return names;
}

QStringList decodedEntryNames(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_DIRECTORY | O_NONBLOCK);
    if (fd < 0)
        return {};
    std::expected<QStringList, ReadFailure> names = decodedEntryNames(fd);
    ::close(fd);
    return names.value_or(QStringList());
}

std::expected<QByteArray, ReadFailure> readToEnd(int fd, qint64 budget)
{
    struct stat info { };
    if (::fstat(fd, &info) != 0)
        return std::unexpected(ReadFailure{errno});
    // Refused before any memory is reserved for it.
    if (info.st_size > budget)
        return std::unexpected(ReadFailure{});
    QByteArray bytes;
    bytes.reserve(qsizetype(std::max<qint64>(info.st_size, 0)));
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0) {
            // A signal arrived before any data was read, so the read is tried again.
            if (errno == EINTR)
                continue;
            return std::unexpected(ReadFailure{errno});
        }
        if (count == 0)
            break;
        // The file may have grown since it was measured.
        if (bytes.size() + count > budget)
            return std::unexpected(ReadFailure{});
        bytes.append(buffer, count);
    }
    return bytes;
}

std::expected<QByteArray, ReadFailure> readLinkAt(int folder, const QByteArray& name, qint64 budget)
{
    // One byte more than a link may hold shows a target cut short.
    const qsizetype capacity = qsizetype(std::min<qint64>(budget, PATH_MAX)) + 1;
    QByteArray target(capacity, '\0');
    const ssize_t length = ::readlinkat(folder, name.constData(), target.data(), std::size_t(target.size()));
    if (length < 0)
        return std::unexpected(ReadFailure{errno});
    // readlinkat() cuts a long target without an error. With a budget of 10 the buffer holds 11
    // bytes: a target of 10 passes, and one of 11 or more fills it and fails.
    if (length >= capacity)
        return std::unexpected(ReadFailure{});
    target.truncate(length);
    return target;
}

} // namespace lumivarka::folders
