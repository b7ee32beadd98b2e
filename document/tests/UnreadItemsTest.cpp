// Packages with items the reader cannot read: the paper opens without them,
// says which ones in its notices, and a save leaves the very items on disk as
// they were, however often it runs.

#include "document/PaperDocument.h"

#include "PackageFixtures.h"
#include "SaveTesting.h"
#include "document/PackageTreeReader.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace lumivarka;
using namespace lumivarka::testing;

namespace {

QString makePaperWithMedia(const QString& folder)
{
    PaperDocument document(u"Body text.\n"_s, PaperSettings{}, {{u"a.png"_s, "PNG"}}, {});
    const QString path = folder + u"/Paper.lumivarka"_s;
    saveOrFail(document, path);
    return path;
}

// An item by the bytes of its path, which need not be UTF-8.
struct RawItem {
    ino_t inode = 0;
    QByteArray bytes;

    bool operator==(const RawItem&) const = default;
};

RawItem rawItem(const QByteArray& path)
{
    struct stat info { };
    if (::lstat(path.constData(), &info) != 0)
        return {};
    RawItem item{info.st_ino, {}};
    // A folder is kept as links to its very files, in folders made anew.
    if (S_ISDIR(info.st_mode))
        return {0, "folder"};
    if (S_ISREG(info.st_mode)) {
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        char buffer[4096];
        for (ssize_t count; fd >= 0 && (count = ::read(fd, buffer, sizeof buffer)) > 0;)
            item.bytes.append(buffer, count);
        if (fd >= 0)
            ::close(fd);
    }
    return item;
}

void writeRaw(const QByteArray& path, const QByteArray& bytes)
{
    const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << path.constData();
    ASSERT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), bytes.size());
    ::close(fd);
}

QString nestedPath(const QString& top, int levels)
{
    QString path = top;
    for (int level = 0; level < levels; ++level)
        path += u"/d"_s;
    return path;
}

TEST(UnreadItems, ThePaperOpensSaysWhatWasSkippedAndSavesLeaveTheItemsAsTheyAre)
{
    const bool superuser = ::geteuid() == 0;
    struct Case {
        const char* name;
        bool needsPermissions; // the superuser reads every file
        // Makes the odd items; gives the raw paths, below the package, to check.
        std::function<QList<QByteArray>(const QString& package)> make;
        QString named; // in the notice
    };
    const Case cases[] = {
        {"a media file whose name is not UTF-8", false,
            [](const QString& p) {
                writeRaw(QFile::encodeName(p) + "/media/fig\xff.png", "odd bytes");
                return QList<QByteArray>{"media/fig\xff.png"};
            },
            u"media/fig\uFFFD.png"_s},
        {"an unknown folder nested 70 deep", false,
            [](const QString& p) {
                const QString deepest = nestedPath(p + u"/extra"_s, 70);
                EXPECT_TRUE(QDir().mkpath(deepest));
                writeFixtureFile(deepest, u"leaf.txt"_s, "deep");
                writeFixtureFile(p, u"extra/top.txt"_s, "top");
                const QByteArray relative = QFile::encodeName(nestedPath(u"extra"_s, 70));
                return QList<QByteArray>{relative + "/leaf.txt", relative, "extra/top.txt"};
            },
            nestedPath(u"extra"_s, 64)},
        {"a folder nested 70 deep in media", false,
            [](const QString& p) {
                const QString deepest = nestedPath(p + u"/media/set"_s, 69);
                EXPECT_TRUE(QDir().mkpath(deepest));
                writeFixtureFile(deepest, u"leaf.png"_s, "deep");
                return QList<QByteArray>{QFile::encodeName(nestedPath(u"media/set"_s, 69)) + "/leaf.png"};
            },
            nestedPath(u"media/set"_s, 63)},
        {"an unreadable media file", true,
            [](const QString& p) {
                writeFixtureFile(p, u"media/locked.png"_s, "locked");
                EXPECT_EQ(::chmod(QFile::encodeName(p + u"/media/locked.png"_s).constData(), 0), 0);
                return QList<QByteArray>{"media/locked.png"};
            },
            u"media/locked.png"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsPermissions && superuser)
            continue;
        QTemporaryDir folder;
        const RawTreeRemoval removal(folder.path());
        const QString path = makePaperWithMedia(folder.path());
        const QList<QByteArray> odd = c.make(path);
        const QByteArray root = QFile::encodeName(path) + '/';
        QList<RawItem> before;
        for (const QByteArray& item : odd)
            before.append(rawItem(root + item));
        ASSERT_NE(before.first(), RawItem{});

        auto opened = PaperDocument::openPackage(path);
        ASSERT_TRUE(opened.has_value());
        PaperDocument& document = **opened;
        ASSERT_EQ(document.notices().size(), 1);
        EXPECT_TRUE(document.notices().first().contains(u"“"_s + c.named + u"”"_s))
            << qPrintable(document.notices().first());
        EXPECT_EQ(document.media().value(u"a.png"_s), QByteArray("PNG"));

        document.setManuscript(u"Body text.\n\nAdded after the open.\n"_s);
        saveOrFail(document, path);
        saveOrFail(document, path);
        for (qsizetype i = 0; i < odd.size(); ++i)
            EXPECT_EQ(rawItem(root + odd[i]), before[i]) << odd[i].constData();

        auto reopened = PaperDocument::openPackage(path);
        ASSERT_TRUE(reopened.has_value());
        EXPECT_TRUE((*reopened)->manuscript().contains(u"Added after the open."_s));
        EXPECT_EQ((*reopened)->notices(), document.notices());
        if (c.needsPermissions) // lets the temporary folder go
            ::chmod((root + odd.first()).constData(), 0700);
    }
}

// A member the paper is made of that cannot be read still refuses the open:
// the paper would open without it and a save would write it anew.
TEST(UnreadItems, AnUnreadableMemberOfThePaperRefusesTheOpen)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "the superuser reads every file";
    for (const QString& member : {u"settings.json"_s, u"meta.json"_s, u"crdt/manuscript.crdt"_s, u"media"_s}) {
        SCOPED_TRACE(qPrintable(member));
        QTemporaryDir folder;
        const QString path = makePaperWithMedia(folder.path());
        const QString target = path + u'/' + member;
        if (!QFileInfo::exists(target))
            continue;
        ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0), 0);
        auto opened = PaperDocument::openPackage(path);
        ::chmod(QFile::encodeName(target).constData(), 0700);
        ASSERT_FALSE(opened.has_value());
        const auto* error = std::get_if<FileError>(&opened.error());
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->code, FileError::Code::readNoPermission);
        EXPECT_EQ(error->path, target);
    }
}

} // namespace
