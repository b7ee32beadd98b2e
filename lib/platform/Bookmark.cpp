/*
 * Makes and checks signed records of a file path. Making one turns the path absolute, signs it and
 * writes both as JSON; resolving parses the JSON, computes the signature again from the stored
 * path and gives the path back only if the two agree and something exists there. The overloads
 * without a key first load the user's key, which is created when its file is missing. Processes
 * agree on one key through the file system alone, with no lock.
 */
#include "platform/Bookmark.h"

#include "platform/ConstantTime.h"
#include "platform/Json.h"
#include "platform/Logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

const QString pathKey = u"path"_s;
const QString hmacKey = u"hmac"_s;

// Far above any real record (a path and 64 digits); bookmarks arrive inside
// received papers, so nothing larger is parsed.
constexpr qsizetype maximumBookmarkSize = 64 * 1024;

QString systemMessage(int error)
{
    return qt_error_string(error);
}

// Signs the path's exact UTF-8 bytes, so another spelling of the same path gives another
// signature. The 32 hash bytes become 64 hex digits, which fit in a JSON string.
QByteArray pathSignature(const QString& path, const BookmarkKey& key)
{
    return QMessageAuthenticationCode::hash(path.toUtf8(), key.bytes(), QCryptographicHash::Sha256).toHex();
}

enum class ReadOutcome { read, missing, failed };

// The outcome starts as failed, so a return that sets only a message counts as a failure.
struct KeyRead {
    ReadOutcome outcome = ReadOutcome::failed;
    QByteArray bytes;
    QString message;
};

KeyRead readKeyFile(const QString& filePath)
{
    // Whether the key is missing must come from the failed open itself: asking
    // again afterwards races with another process that creates it meanwhile.
    const int descriptor = ::open(QFile::encodeName(filePath).constData(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        // Saved at once, because building the message may overwrite errno.
        const int openError = errno;
        if (openError == ENOENT)
            return {.outcome = ReadOutcome::missing};
        return {.message = u"The bookmark key %1 cannot be read: %2"_s.arg(filePath, systemMessage(openError))};
    }
    QFile file;
    // On success the QFile owns the descriptor and closes it; on failure it is still ours to
    // close.
    if (!file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        return {.message = u"The bookmark key %1 cannot be read: %2"_s.arg(filePath, file.errorString())};
    }
    // One byte more than a key is asked for, so that a longer file shows: 40 bytes on disk give 33
    // here and are refused, where reading just 32 would accept them.
    QByteArray bytes = file.read(BookmarkKey::size + 1);
    if (bytes.size() != BookmarkKey::size)
        return {.message
            = u"The bookmark key %1 is damaged: it does not hold %2 bytes."_s.arg(filePath).arg(BookmarkKey::size)};
    return {.outcome = ReadOutcome::read, .bytes = std::move(bytes)};
}

// write() may take fewer bytes than offered, so the loop goes on from where it stopped. On false,
// errno still holds the reason for the caller.
bool writeAll(int descriptor, const QByteArray& bytes)
{
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t result = ::write(descriptor, bytes.constData() + written, bytes.size() - written);
        if (result < 0) {
            // A signal came before any byte was written, so the same range is tried again.
            if (errno == EINTR)
                continue;
            return false;
        }
        written += result;
    }
    return true;
}

// Makes the new folder entry last through a crash. Best effort: the key is already in place, so a
// failure here is not reported.
void syncFolder(const QByteArray& folder)
{
    const int descriptor = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return;
    ::fsync(descriptor);
    ::close(descriptor);
}

// Publishes a new key without ever replacing one: the key is written in full
// under a private name and then linked to the final name, which fails when
// another process got there first. A reader therefore never sees a partial
// key, and every process ends up using the same one.
std::expected<void, BookmarkError> createKeyFile(const QString& filePath)
{
    const QString folder = QFileInfo(filePath).absolutePath();
    if (!QDir().mkpath(folder))
        return std::unexpected(BookmarkError{u"The folder %1 cannot be created."_s.arg(folder)});

    QByteArray key(BookmarkKey::size, Qt::Uninitialized);
    QRandomGenerator::system()->generate(key.begin(), key.end());

    const QByteArray finalName = QFile::encodeName(filePath);
    // The random suffix keeps concurrent creators apart. The name stays in the same folder because
    // neither link nor rename can cross file systems.
    const QByteArray privateName
        = finalName + ".new-" + QByteArray::number(QRandomGenerator::system()->generate64(), 16);
    // O_EXCL refuses an existing name, and giving the mode at creation means the file is at no
    // moment open to other users.
    const int descriptor = ::open(privateName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (descriptor < 0) {
        const int openError = errno;
        return std::unexpected(
            BookmarkError{u"The bookmark key %1 cannot be created: %2"_s.arg(filePath, systemMessage(openError))});
    }
    // The contents must reach the disk before the final name exists, or a crash could leave that
    // name on an empty or partial key.
    const bool written = writeAll(descriptor, key) && ::fsync(descriptor) == 0;
    // Taken before close(), which may change errno; it means something only when the write failed.
    const int writeError = errno;
    ::close(descriptor);
    if (!written) {
        ::unlink(privateName.constData());
        return std::unexpected(
            BookmarkError{u"The bookmark key %1 cannot be written: %2"_s.arg(filePath, systemMessage(writeError))});
    }

    int result = ::link(privateName.constData(), finalName.constData());
    int linkError = result == 0 ? 0 : errno;
    if (linkError == EPERM || linkError == ENOTSUP || linkError == EOPNOTSUPP) {
        // File systems without hard links; renaming without replacing is as safe.
        result = ::renameat2(AT_FDCWD, privateName.constData(), AT_FDCWD, finalName.constData(), RENAME_NOREPLACE);
        // After a successful rename the private name is gone already, and the unlink below fails
        // without harm.
        linkError = result == 0 ? 0 : errno;
    }
    ::unlink(privateName.constData());
    // EEXIST counts as success: another process's key is in place and the one made here is
    // dropped.
    if (linkError != 0 && linkError != EEXIST)
        return std::unexpected(
            BookmarkError{u"The bookmark key %1 cannot be created: %2"_s.arg(filePath, systemMessage(linkError))});
    syncFolder(QFile::encodeName(folder));
    return {};
}

} // namespace

BookmarkKey::BookmarkKey(QByteArray bytes)
    : m_bytes(std::move(bytes))
{
}

QString BookmarkKey::standardFilePath()
{
    // An unset variable comes back as an empty string, so the check below covers both.
    QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    // The XDG rules ignore a relative path here.
    if (configHome.isEmpty() || !QDir::isAbsolutePath(configHome))
        configHome = QDir::homePath() + u"/.config"_s;
    return configHome + u"/Lumivarka/bookmark.key"_s;
}

std::expected<BookmarkKey, BookmarkError> BookmarkKey::standard()
{
    return loadOrCreate(standardFilePath());
}

std::expected<BookmarkKey, BookmarkError> BookmarkKey::loadOrCreate(const QString& filePath)
{
    // Only a missing file leads to creation. An unreadable or wrongly sized one goes straight to
    // the error, since replacing the key would make every earlier bookmark fail to verify.
    KeyRead read = readKeyFile(filePath);
    if (read.outcome == ReadOutcome::missing) {
        if (std::expected<void, BookmarkError> created = createKeyFile(filePath); !created)
            return std::unexpected(created.error());
        // The file is read back rather than using the bytes just made, because it may hold the key
        // of a process that was faster.
        read = readKeyFile(filePath);
    }
    switch (read.outcome) {
    case ReadOutcome::read:
        return BookmarkKey(std::move(read.bytes));
    case ReadOutcome::missing:
        // Possible when the file is deleted between creation and the second read; there is no
        // further attempt, so this cannot loop.
        return std::unexpected(BookmarkError{u"The bookmark key %1 vanished after it was made."_s.arg(filePath)});
    case ReadOutcome::failed:
        break;
    }
    return std::unexpected(BookmarkError{read.message});
}

std::expected<QByteArray, BookmarkError> makeBookmark(const QString& path)
{
    std::expected<BookmarkKey, BookmarkError> key = BookmarkKey::standard();
    if (!key)
        return std::unexpected(key.error());
    return makeBookmark(path, *key);
}

std::expected<QByteArray, BookmarkError> makeBookmark(const QString& path, const BookmarkKey& key)
{
    if (path.isEmpty())
        return std::unexpected(BookmarkError{u"A bookmark needs a file path."_s});
    // The cleaned form is what gets signed: /a/b/../c.png becomes /a/c.png. Symbolic links are not
    // resolved.
    const QString absolutePath = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (!QFileInfo::exists(absolutePath))
        return std::unexpected(BookmarkError{u"There is no file at %1."_s.arg(absolutePath)});
    const QJsonObject record{
        {pathKey, absolutePath},
        {hmacKey, QString::fromLatin1(pathSignature(absolutePath, key))},
    };
    return json::toCompactBytes(record);
}

std::optional<QString> resolveBookmark(const QByteArray& bookmark)
{
    if (bookmark.isEmpty())
        return std::nullopt;
    std::expected<BookmarkKey, BookmarkError> key = BookmarkKey::standard();
    if (!key) {
        // The caller gets the same empty result as for a bookmark that does not verify; only the
        // log tells the two apart.
        qCWarning(lcDocument, "%ls", qUtf16Printable(key.error().message));
        return std::nullopt;
    }
    return resolveBookmark(bookmark, *key);
}

std::optional<QString> resolveBookmark(const QByteArray& bookmark, const BookmarkKey& key)
{
    if (bookmark.isEmpty() || bookmark.size() > maximumBookmarkSize)
        return std::nullopt;
    const std::expected<QJsonObject, json::ParseError> record = json::parseObject(bookmark);
    if (!record)
        return std::nullopt;
    const std::optional<QString> path = json::toString(record->value(pathKey));
    const std::optional<QString> signature = json::toString(record->value(hmacKey));
    // A relative path would depend on the current folder, and makeBookmark writes only absolute
    // ones.
    if (!path || !signature || path->isEmpty() || !QDir::isAbsolutePath(*path))
        return std::nullopt;
    // Checked before the existence test, so a path that does not verify is never looked up on
    // disk.
    if (!equalInConstantTime(signature->toLatin1(), pathSignature(*path, key)))
        return std::nullopt;
    if (!QFileInfo::exists(*path))
        return std::nullopt;
    return *path;
}

} // namespace lumivarka
