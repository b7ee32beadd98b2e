/*
 * Checks how a package on disk is read into a node tree, using real files, links and a pipe in a
 * temporary folder. Items that cannot be read or represented do not fail the whole read: they stay
 * in the tree as unread items with their error, disk path and type. Going over the byte or item
 * limit, or naming a package that does not exist, fails the read as a whole. Links inside the
 * package are kept as links, while the path given to the reader may itself be one.
 */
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
using lumivarka::testing::RawTreeRemoval;
using lumivarka::testing::writeFixtureFile;

namespace {

// The target is stored just as given, so it may be relative or name nothing. The link's path is
// returned so that a caller can go on with it, and a failure is reported with EXPECT because the
// function returns a value.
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
    // The length is given because the bytes include a null: read as a plain C string they would
    // end after four of the six.
    writeFixtureFile(package, u"media/a.png"_s, QByteArray("\x89PNG\0\1", 6));
    writeFixtureFile(package, u"extras/sub/b.txt"_s, "b");
    writeFixtureFile(package, u"empty.bin"_s, QByteArray());
    // An empty folder has no file to bring it into the tree, so it shows that folders are recorded
    // for themselves.
    QDir().mkpath(package + u"/hollow"_s);

    const auto tree = readPackageTree(package);
    ASSERT_TRUE(tree.has_value()) << qPrintable(tree.error().description());
    EXPECT_TRUE((*tree)->isDirectory());
    // The root takes its name from the last component of the path.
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
    // Comparing the whole map also catches items that should not be there, which separate lookups
    // would miss.
    EXPECT_EQ(describeTree(**tree), expected);
    EXPECT_EQ((*tree)->child(u"media"_s)->child(u"a.png"_s)->preferredFileName(), u"a.png"_s);
}

TEST(PackageTreeReaderTest, SymbolicLinksAndSpecialFilesComeInAsTheyAreNeverFollowed)
{
    QTemporaryDir dir;
    // The folder lies outside the package, so its text could enter the tree only if a link were
    // followed.
    const QString outside = dir.filePath(u"outside"_s);
    writeFixtureFile(outside, u"secret.txt"_s, "private");
    const QString package = dir.filePath(u"Paper.lumivarka"_s);
    writeFixtureFile(package, u"manuscript.md"_s, "text");
    writeFixtureFile(package, u"media/real.png"_s, "png");
    // The links cover a file outside, a folder outside, a relative target, a target that does not
    // exist, and the package itself; following the last one would never end.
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
    // Only the type bits of the file mode are kept, without the permissions 0600.
    EXPECT_EQ((*tree)->child(u"pipe"_s)->specialFileType(), quint32(S_IFIFO));
}

TEST(PackageTreeReaderTest, TheChosenPathMayItselfBeALink)
{
    QTemporaryDir dir;
    const QString package = dir.filePath(u"Paper.lumivarka"_s);
    writeFixtureFile(package, u"manuscript.md"_s, "text");
    // Only the starting path is resolved this way; a link found inside the package stays a link,
    // as the test above shows.
    const QString link = makeLink(package, dir.filePath(u"Shortcut.lumivarka"_s));

    const auto tree = readPackageTree(link);
    ASSERT_TRUE(tree.has_value());
    EXPECT_EQ((*tree)->childContents(u"manuscript.md"_s), QByteArray("text"));
}

TEST(PackageTreeReaderTest, FailuresNameTheMember)
{
    QTemporaryDir dir;
    const QString package = dir.filePath(u"Paper.lumivarka"_s);
    // The two files hold 10 and 4 bytes, 14 together, and with the folders a, a/b and a/b/c there
    // are five members below the package. The limits used further down are set around these
    // numbers.
    writeFixtureFile(package, u"manuscript.md"_s, "0123456789");
    writeFixtureFile(package, u"a/b/c/d.txt"_s, "deep");

    struct Case {
        const char* name;
        PackageReadLimits limits;
        FileError::Code code;
        bool namesThePackage; // else a member
    };
    // A limit of 12 bytes lets either file in alone but not both, and a limit of 3 items is below
    // the five members. In both cases the error must carry the path of a member and not of the
    // package.
    const Case cases[] = {
        {"bytes over the total", {.maxTotalBytes = 12}, FileError::Code::readTooLarge, false},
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
    // Limits that just suffice are no error: 14 bytes is exactly the total. With a depth of 3 the
    // folder a/b/c is still read, and the file inside it does not count as one level more.
    EXPECT_TRUE(readPackageTree(package, {.maxTotalBytes = 14, .maxDepth = 3, .maxItems = 6}).has_value());

    // Folders nested too deep are no failure: the deepest one read holds the
    // one past the limit as an unread item.
    const auto deep = readPackageTree(package, {.maxDepth = 2});
    ASSERT_TRUE(deep.has_value());
    // With a depth of 2 the folders a and a/b are opened, and a/b/c, the third level, is left
    // unread.
    const PackageNodePtr tooDeep = (*deep)->child(u"a"_s)->child(u"b"_s)->child(u"c"_s);
    ASSERT_TRUE(tooDeep && tooDeep->isUnread());
    EXPECT_EQ(tooDeep->unreadError()->code, FileError::Code::readTooDeep);
    // The error holds the full path, for a message to the user, while the disk path is relative to
    // the package and kept as raw bytes.
    EXPECT_EQ(tooDeep->unreadError()->path, package + u"/a/b/c"_s);
    EXPECT_EQ(tooDeep->unreadDiskPath(), QByteArray("a/b/c"));
    // The type is known although the folder was not read, so an unread folder can be told from an
    // unread file.
    EXPECT_EQ(tooDeep->specialFileType(), quint32(S_IFDIR));
    EXPECT_EQ(unreadItemPaths(**deep), QStringList{u"a/b/c"_s});

    const auto missing = readPackageTree(dir.filePath(u"Missing.lumivarka"_s));
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().code, FileError::Code::readNoSuchFile);
}

TEST(PackageTreeReaderTest, AnUnreadableMemberIsAnUnreadItem)
{
    // Permission bits do not stop the superuser, so the file would be read and the expectations
    // below would fail.
    if (::geteuid() == 0)
        GTEST_SKIP() << "the superuser reads every file";
    QTemporaryDir dir;
    const QString package = dir.filePath(u"Paper.lumivarka"_s);
    writeFixtureFile(package, u"manuscript.md"_s, "text");
    writeFixtureFile(package, u"notes/locked.txt"_s, "locked");
    const QString locked = package + u"/notes/locked.txt"_s;
    // Only the file loses its permissions. Its folder stays writable, which is what removing the
    // file at the end depends on.
    ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0), 0);

    const auto tree = readPackageTree(package);
    ASSERT_TRUE(tree.has_value());
    // The file that can be read is there with its bytes, so one locked member does not cost the
    // rest of the package.
    EXPECT_EQ((*tree)->childContents(u"manuscript.md"_s), QByteArray("text"));
    const PackageNodePtr node = (*tree)->child(u"notes"_s)->child(u"locked.txt"_s);
    ASSERT_TRUE(node && node->isUnread());
    EXPECT_EQ(node->unreadError()->code, FileError::Code::readNoPermission);
    EXPECT_EQ(node->unreadError()->path, locked);
    EXPECT_EQ(node->unreadError()->description(),
        u"The file “locked.txt” couldn’t be opened because you don’t have permission to view it."_s);
}

TEST(PackageTreeReaderTest, ANameThatIsNotUtf8IsAnUnreadItemUnderAStandIn)
{
    QTemporaryDir dir;
    const RawTreeRemoval removal(dir.path());
    const QString package = dir.filePath(u"Paper.lumivarka"_s);
    writeFixtureFile(package, u"manuscript.md"_s, "text");
    // The stand-in is the name with U+FFFD for the bad byte: the real name
    // that is just that keeps it, and the stand-in is numbered.
    writeFixtureFile(package, u"bad\uFFFD.txt"_s, "real");
    // The path is put together as bytes, because a QString cannot carry the byte 0xff through to
    // the file system.
    const QByteArray badName = QFile::encodeName(package) + "/bad\xff.txt";
    const int fd = ::open(badName.constData(), O_CREAT | O_WRONLY, 0600);
    // A file system that accepts only UTF-8 names would refuse the file here, and the test stops
    // before checking a file that does not exist.
    ASSERT_GE(fd, 0);
    ::close(fd);

    const auto tree = readPackageTree(package);
    ASSERT_TRUE(tree.has_value());
    EXPECT_EQ((*tree)->childContents(u"bad\uFFFD.txt"_s), QByteArray("real"));
    const PackageNodePtr node = (*tree)->child(u"bad\uFFFD.txt (2)"_s);
    ASSERT_TRUE(node && node->isUnread());
    EXPECT_EQ(node->unreadError()->code, FileError::Code::readCorruptFile);
    EXPECT_EQ(node->unreadDiskPath(), QByteArray("bad\xff.txt"));
    EXPECT_EQ(node->diskName(), QByteArray("bad\xff.txt"));
    EXPECT_EQ(node->specialFileType(), quint32(S_IFREG));
}

TEST(PackageTreeReaderTest, ARegularFileReadsAsOneFileNode)
{
    QTemporaryDir dir;
    writeFixtureFile(dir.path(), u"Paper.lumivarka"_s, "not a folder");
    const auto tree = readPackageTree(dir.filePath(u"Paper.lumivarka"_s));
    ASSERT_TRUE(tree.has_value());
    // The reader does not insist on a folder; a caller that needs one has to look at the kind of
    // the root.
    EXPECT_TRUE((*tree)->isRegularFile());
    EXPECT_EQ((*tree)->regularFileContents(), QByteArray("not a folder"));
}
