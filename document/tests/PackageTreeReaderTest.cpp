#include "document/PackageTreeReader.h"

#include "PackageFixtures.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace lumivarka;
using lumivarka::testing::describeTree;
using lumivarka::testing::writeFixtureFile;

namespace {

QString makeLink(const QString& target, const QString& link)
{
    EXPECT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0)
        << qPrintable(link);
    return link;
}

} // namespace

TEST(PackageTreeReaderTest, ReadsFoldersAndFilesWithTheirBytes)
{
    QTemporaryDir dir;
    const QString package = dir.filePath(u"Paper.lumivarka"_s);
    writeFixtureFile(package, u"manuscript.md"_s, "# Title\n");
    writeFixtureFile(package, u"media/a.png"_s, QByteArray("\x89PNG\0\1", 6));
    writeFixtureFile(package, u"extras/sub/b.txt"_s, "b");
    writeFixtureFile(package, u"empty.bin"_s, QByteArray());
    QDir().mkpath(package + u"/hollow"_s);

    const auto tree = readPackageTree(package);
    ASSERT_TRUE(tree.has_value()) << qPrintable(tree.error().description());
    EXPECT_TRUE((*tree)->isDirectory());
    EXPECT_EQ((*tree)->preferredFileName(), u"Paper.lumivarka"_s);
    const FileMap expected{
        {u"empty.bin"_s, QByteArray()},
        {u"extras/"_s, QByteArray()},
        {u"extras/sub/"_s, QByteArray()},
        {u"extras/sub/b.txt"_s, "b"},
        {u"hollow/"_s, QByteArray()},
        {u"manuscript.md"_s, "# Title\n"},
        {u"media/"_s, QByteArray()},
        {u"media/a.png"_s, QByteArray("\x89PNG\0\1", 6)},
    };
    EXPECT_EQ(describeTree(**tree), expected);
    EXPECT_EQ((*tree)->child(u"media"_s)->child(u"a.png"_s)->preferredFileName(), u"a.png"_s);
}

TEST(PackageTreeReaderTest, SymbolicLinksAndSpecialFilesComeInAsTheyAreNeverFollowed)
{
    QTemporaryDir dir;
    const QString outside = dir.filePath(u"outside"_s);
    writeFixtureFile(outside, u"secret.txt"_s, "private");
    const QString package = dir.filePath(u"Paper.lumivarka"_s);
    writeFixtureFile(package, u"manuscript.md"_s, "text");
    writeFixtureFile(package, u"media/real.png"_s, "png");
    makeLink(outside + u"/secret.txt"_s, package + u"/media/linked.png"_s);
    makeLink(outside, package + u"/extras"_s);
    makeLink(u"../manuscript.md"_s, package + u"/media/relative.md"_s);
    makeLink(package + u"/nowhere"_s, package + u"/dangling"_s);
    makeLink(package, package + u"/media/loop"_s);
    ASSERT_EQ(::mkfifo(QFile::encodeName(package + u"/pipe"_s).constData(), 0600), 0);

    const auto tree = readPackageTree(package);
    ASSERT_TRUE(tree.has_value()) << qPrintable(tree.error().description());
    // Links hold their target, never what it names; the pipe was never opened
    // (opening it would have blocked the read).
    const FileMap expected{
        {u"dangling -> "_s, (package + u"/nowhere"_s).toUtf8()},
        {u"extras -> "_s, outside.toUtf8()},
        {u"manuscript.md"_s, "text"},
        {u"media/"_s, QByteArray()},
        {u"media/linked.png -> "_s, (outside + u"/secret.txt"_s).toUtf8()},
        {u"media/loop -> "_s, package.toUtf8()},
        {u"media/real.png"_s, "png"},
        {u"media/relative.md -> "_s, "../manuscript.md"},
        {u"pipe|"_s, QByteArray()},
    };
    EXPECT_EQ(describeTree(**tree), expected);
    EXPECT_EQ((*tree)->child(u"pipe"_s)->specialFileType(), quint32(S_IFIFO));
}

TEST(PackageTreeReaderTest, TheChosenPathMayItselfBeALink)
{
    QTemporaryDir dir;
    const QString package = dir.filePath(u"Paper.lumivarka"_s);
    writeFixtureFile(package, u"manuscript.md"_s, "text");
    const QString link = makeLink(package, dir.filePath(u"Shortcut.lumivarka"_s));

    const auto tree = readPackageTree(link);
    ASSERT_TRUE(tree.has_value());
    EXPECT_EQ((*tree)->childContents(u"manuscript.md"_s), QByteArray("text"));
}

TEST(PackageTreeReaderTest, FailuresNameTheMember)
{
    QTemporaryDir dir;
    const QString package = dir.filePath(u"Paper.lumivarka"_s);
    writeFixtureFile(package, u"manuscript.md"_s, "0123456789");
    writeFixtureFile(package, u"a/b/c/d.txt"_s, "deep");

    struct Case {
        const char* name;
        PackageReadLimits limits;
        FileError::Code code;
        bool namesThePackage; // else a member
    };
    const Case cases[] = {
        {"bytes over the total", {.maxTotalBytes = 12}, FileError::Code::readTooLarge, false},
        {"folders nested too deep", {.maxDepth = 2}, FileError::Code::readTooDeep, true},
        {"too many items", {.maxItems = 3}, FileError::Code::readTooLarge, false},
    };
    for (const Case& c : cases) {
        const auto tree = readPackageTree(package, c.limits);
        ASSERT_FALSE(tree.has_value()) << c.name;
        EXPECT_EQ(tree.error().code, c.code) << c.name;
        if (c.namesThePackage)
            EXPECT_EQ(tree.error().path, package) << c.name;
        else
            EXPECT_TRUE(tree.error().path.startsWith(package + u'/')) << c.name << qPrintable(tree.error().path);
    }
    EXPECT_TRUE(readPackageTree(package, {.maxTotalBytes = 14, .maxDepth = 3, .maxItems = 6}).has_value());

    const auto missing = readPackageTree(dir.filePath(u"Missing.lumivarka"_s));
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().code, FileError::Code::readNoSuchFile);
}

TEST(PackageTreeReaderTest, AnUnreadableMemberFailsTheRead)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "the superuser reads every file";
    QTemporaryDir dir;
    const QString package = dir.filePath(u"Paper.lumivarka"_s);
    writeFixtureFile(package, u"manuscript.md"_s, "text");
    writeFixtureFile(package, u"notes/locked.txt"_s, "locked");
    const QString locked = package + u"/notes/locked.txt"_s;
    ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0), 0);

    const auto tree = readPackageTree(package);
    ASSERT_FALSE(tree.has_value());
    EXPECT_EQ(tree.error().code, FileError::Code::readNoPermission);
    EXPECT_EQ(tree.error().path, locked);
    EXPECT_EQ(tree.error().description(),
        u"The file “locked.txt” couldn’t be opened because you don’t have permission to view it."_s);
}

TEST(PackageTreeReaderTest, ANameThatIsNotUtf8FailsTheRead)
{
    QTemporaryDir dir;
    const QString package = dir.filePath(u"Paper.lumivarka"_s);
    writeFixtureFile(package, u"manuscript.md"_s, "text");
    const QByteArray badName = QFile::encodeName(package) + "/bad\xff.txt";
    const int fd = ::open(badName.constData(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);

    const auto tree = readPackageTree(package);
    ASSERT_FALSE(tree.has_value());
    EXPECT_EQ(tree.error().code, FileError::Code::readCorruptFile);
}

TEST(PackageTreeReaderTest, ARegularFileReadsAsOneFileNode)
{
    QTemporaryDir dir;
    writeFixtureFile(dir.path(), u"Paper.lumivarka"_s, "not a folder");
    const auto tree = readPackageTree(dir.filePath(u"Paper.lumivarka"_s));
    ASSERT_TRUE(tree.has_value());
    EXPECT_TRUE((*tree)->isRegularFile());
    EXPECT_EQ((*tree)->regularFileContents(), QByteArray("not a folder"));
}
