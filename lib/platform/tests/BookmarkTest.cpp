/*
 * Exercises making a bookmark for a file, resolving it back to a path, and loading the key that
 * signs it. The fixture gives each test a temporary folder with one small file and a fixed key;
 * the last test instead uses the calls without a key, which work with the standard key file. A
 * bookmark is a JSON object with a path and a signature, and the rejection rows alter one or the
 * other to show that resolving then gives nothing.
 */
#include "platform/Bookmark.h"

#include "platform/Json.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <future>
#include <vector>

using namespace Qt::StringLiterals;
using namespace lumivarka;

namespace {

class BookmarkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // GoogleTest skips the test body after a fatal failure here, so the tests can rely on the
        // folder and the file.
        ASSERT_TRUE(m_folder.isValid());
        m_file = m_folder.filePath(u"survey data.csv"_s);
        // A local QFile: its destructor writes out and closes the file before the test body runs.
        QFile file(m_file);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("a,b\n1,2\n");
    }

    // Only builds a path. The default's folders do not exist yet, so loadOrCreate() has to make
    // them.
    QString keyPath(const QString& name = u"config/Lumivarka/bookmark.key"_s) const { return m_folder.filePath(name); }

    QTemporaryDir m_folder;
    QString m_file;
    const BookmarkKey m_key{QByteArray(BookmarkKey::size, '\x42')};
};

// Replaces the path and keeps the old signature, which then belongs to a different path.
QByteArray withPath(const QByteArray& bookmark, const QString& path)
{
    QJsonObject record = json::parseObject(bookmark).value_or(QJsonObject());
    record.insert(u"path"_s, path);
    return json::toCompactBytes(record);
}

} // namespace

TEST_F(BookmarkTest, RoundTripGivesTheAbsolutePath)
{
    const auto bookmark = makeBookmark(m_file, m_key);
    ASSERT_TRUE(bookmark.has_value()) << bookmark.error().message.toStdString();
    EXPECT_EQ(resolveBookmark(*bookmark, m_key), m_file);

    // A relative path is made absolute against the current folder, and
    // "." and ".." are folded away.
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(m_folder.path()));
    // No folder "sub" exists, so this works only if the path is folded before the file is looked
    // up.
    const auto relative = makeBookmark(u"./sub/../survey data.csv"_s, m_key);
    // The current folder belongs to the whole process, so it is put back before the result is
    // checked: a failed check returns early.
    ASSERT_TRUE(QDir::setCurrent(previous));
    ASSERT_TRUE(relative.has_value());
    EXPECT_EQ(resolveBookmark(*relative, m_key), m_file);
}

TEST_F(BookmarkTest, OnlyVerifiedBookmarksOfExistingFilesResolve)
{
    const QByteArray good = makeBookmark(m_file, m_key).value_or(QByteArray());
    // Rows derived from an empty bookmark would be refused for the wrong reason.
    ASSERT_FALSE(good.isEmpty());
    const BookmarkKey otherKey(QByteArray(BookmarkKey::size, '\x43'));
    // This file exists, so the row pointing at it can only fail on its signature.
    const QString otherFile = m_folder.filePath(u"other.csv"_s);
    QFile other(otherFile);
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();

    QByteArray flippedSignature = good;
    // The text searched for is 8 bytes long, so this is the signature's first digit; it relies on
    // compact JSON, with no space after the colon.
    const qsizetype digit = flippedSignature.indexOf("\"hmac\":\"") + 8;
    // A '0' becomes '1' and anything else becomes '0', so the digit differs whatever it was.
    flippedSignature[digit] = flippedSignature[digit] == '0' ? '1' : '0';

    struct Row {
        const char* name;
        QByteArray bookmark;
    };
    // The garbage row gives its length because its first byte is zero, where a C string would end.
    // The upper-case row carries the genuine signature, so the comparison has to be exact in case.
    const Row rows[] = {
        {"made under another key", makeBookmark(m_file, otherKey).value_or(QByteArray())},
        {"path changed to another existing file", withPath(good, otherFile)},
        {"signature digit changed", flippedSignature},
        {"path made relative", withPath(good, u"survey data.csv"_s)},
        {"empty", QByteArray()},
        {"garbage bytes", QByteArray("\x00\xff\xfe garbage", 12)},
        {"a JSON array", QByteArray("[\"/etc/passwd\"]")},
        {"no signature", json::toCompactBytes(QJsonObject{{u"path"_s, m_file}})},
        {"signature of the wrong type", json::toCompactBytes(QJsonObject{{u"path"_s, m_file}, {u"hmac"_s, 7}})},
        {"signature in upper case",
            json::toCompactBytes(QJsonObject{
                {u"path"_s, m_file}, {u"hmac"_s, json::parseObject(good)->value(u"hmac"_s).toString().toUpper()}})},
        {"huge", QByteArray(1 << 20, ' ')},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(resolveBookmark(row.bookmark, m_key), std::nullopt);
    }

    // The signature still fits; only the file is gone.
    ASSERT_TRUE(QFile::remove(m_file));
    EXPECT_EQ(resolveBookmark(good, m_key), std::nullopt);
}

TEST_F(BookmarkTest, NoBookmarkOfAMissingFile)
{
    const auto bookmark = makeBookmark(m_folder.filePath(u"nothing.csv"_s), m_key);
    EXPECT_FALSE(bookmark.has_value());
    EXPECT_FALSE(makeBookmark(QString(), m_key).has_value());
}

TEST_F(BookmarkTest, KeyFileIsMadeOnceWithOwnerOnlyAccess)
{
    const QString path = keyPath();
    const auto key = BookmarkKey::loadOrCreate(path);
    ASSERT_TRUE(key.has_value()) << key.error().message.toStdString();
    EXPECT_EQ(key->bytes().size(), BookmarkKey::size);

    struct stat status { };
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
    // The mask drops the file type bits: 0100600 & 0777 is 0600, read and write for the owner
    // alone.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::Hidden),
        QStringList{u"bookmark.key"_s}); // no private file left behind

    // Reading again gives the same key: bookmarks made before still resolve.
    const auto again = BookmarkKey::loadOrCreate(path);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->bytes(), key->bytes());
    const auto bookmark = makeBookmark(m_file, *key);
    ASSERT_TRUE(bookmark.has_value());
    EXPECT_EQ(resolveBookmark(*bookmark, *again), m_file);

    // Keys of other users differ.
    const auto another = BookmarkKey::loadOrCreate(keyPath(u"elsewhere/bookmark.key"_s));
    ASSERT_TRUE(another.has_value());
    EXPECT_NE(another->bytes(), key->bytes());
}

TEST_F(BookmarkTest, ConcurrentFirstUseAgreesOnOneKey)
{
    const QString path = keyPath(u"race/bookmark.key"_s);
    // Declared after the path the lambdas refer to, so on an early return the futures are
    // destroyed first, and their destructors wait for the threads.
    std::vector<std::future<std::expected<BookmarkKey, BookmarkError>>> runs;
    for (int i = 0; i < 8; ++i)
        runs.push_back(std::async(std::launch::async, [&] { return BookmarkKey::loadOrCreate(path); }));
    std::optional<QByteArray> first;
    for (auto& run : runs) {
        const auto key = run.get();
        ASSERT_TRUE(key.has_value()) << key.error().message.toStdString();
        if (!first)
            first = key->bytes();
        EXPECT_EQ(key->bytes(), *first);
    }
    // Hidden files count too, so an attempt that lost the race may leave nothing behind.
    EXPECT_EQ(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST_F(BookmarkTest, DamagedKeyFileIsAnErrorAndLeftAlone)
{
    // Directly in the temporary folder, since QFile::open() does not create missing parent
    // folders.
    const QString path = keyPath(u"short.key"_s);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("too short");
    file.close();
    const auto key = BookmarkKey::loadOrCreate(path);
    EXPECT_FALSE(key.has_value());
    // The content must be unchanged: a new key in its place would leave bookmarks signed with the
    // old one unresolvable.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("too short"));
}

TEST_F(BookmarkTest, StandardKeyLivesInTheConfigFolder)
{
    // The test runner points XDG_CONFIG_HOME at a throw-away folder.
    const QString expected = qEnvironmentVariable("XDG_CONFIG_HOME") + u"/Lumivarka/bookmark.key"_s;
    EXPECT_EQ(BookmarkKey::standardFilePath(), expected);
    const auto bookmark = makeBookmark(m_file);
    ASSERT_TRUE(bookmark.has_value()) << bookmark.error().message.toStdString();
    EXPECT_TRUE(QFile::exists(expected));
    EXPECT_EQ(resolveBookmark(*bookmark), m_file);
    // The fixture's key differs from the standard one, so it must not accept this bookmark.
    EXPECT_EQ(resolveBookmark(*bookmark, m_key), std::nullopt);
}
