#pragma once

// Links to files outside a paper that survive saving and reopening.
//
// A bookmark is the bytes of a small JSON record holding a file's absolute
// path and an HMAC-SHA256 of that path under a secret key of this user. Papers
// travel between people and machines, and a received paper must not be able
// to point the app at arbitrary files: a bookmark whose HMAC does not verify
// under the reader's key (made by another user, on another machine, or forged)
// resolves to nothing, and the user is asked to link the file again.
//
// The key is 32 random bytes in $XDG_CONFIG_HOME/Lumivarka/bookmark.key
// (~/.config when the variable is unset or relative), mode 0600. It is made on
// first use; several processes starting at once all end up with the one key
// that reached the disk first. Tests give a key file or key bytes of their own.
//
// Bookmarks record a path, not a file identity: a moved file no longer
// resolves. Functions here are safe to call from any thread.

#include <QByteArray>
#include <QString>

#include <expected>
#include <optional>

namespace lumivarka {

struct BookmarkError {
    QString message;
};

class BookmarkKey {
public:
    static constexpr qsizetype size = 32;

    static QString standardFilePath();
    // The key at standardFilePath(), made first when there is none.
    static std::expected<BookmarkKey, BookmarkError> standard();
    // The key in `filePath`, made first when the file does not exist. A file
    // that does not hold exactly `size` bytes is an error and is left alone.
    static std::expected<BookmarkKey, BookmarkError> loadOrCreate(const QString& filePath);

    explicit BookmarkKey(QByteArray bytes);

    const QByteArray& bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
};

// A bookmark of the file at `path` (made absolute against the current folder).
// Fails when no file or folder exists there or when the key cannot be had.
std::expected<QByteArray, BookmarkError> makeBookmark(const QString& path);
std::expected<QByteArray, BookmarkError> makeBookmark(const QString& path, const BookmarkKey& key);

// The absolute path a bookmark holds, when it verifies under the key and
// something still exists at that path; otherwise nothing. Bytes that are not
// a bookmark at all also give nothing.
std::optional<QString> resolveBookmark(const QByteArray& bookmark);
std::optional<QString> resolveBookmark(const QByteArray& bookmark, const BookmarkKey& key);

} // namespace lumivarka
