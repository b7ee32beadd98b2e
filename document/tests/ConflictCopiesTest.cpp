/*
 * Checks on real temporary folders how conflict copies are recognised by name, listed for a
 * package and moved into an archive. The tests that use the disk write small packages whose bytes
 * carry a marker, so a file that ends up in the wrong place shows in the comparison. The archiving
 * tests take a snapshot of a copy as a map from path to bytes, archive it, and compare the
 * snapshot with what arrived. They set up a DataHome on a temporary folder before the first
 * archive call, because the expected archive path lies under that folder.
 */
#include "document/ConflictCopies.h"

#include "PackageFixtures.h"
#include "SyncTesting.h"
#include "document/PackageTreeReader.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace lumivarka;
using lumivarka::testing::DataHome;
using lumivarka::testing::describeTree;
using lumivarka::testing::writeFixtureFile;

namespace {

// A failed read marks the test as failed and yields an empty map, so the helper can stand inside
// an expression. Two failed reads would compare equal, but the EXPECT has already reported them.
FileMap treeAt(const QString& path)
{
    auto tree = readPackageTree(path);
    EXPECT_TRUE(tree.has_value()) << qPrintable(path);
    return tree ? describeTree(**tree) : FileMap();
}

// The marker goes into all three files, so a tree comparison tells which package the bytes came
// from: "first" gives a manuscript of "# first\n".
void writeSmallPackage(const QString& path, const QByteArray& marker)
{
    writeFixtureFile(path, u"manuscript.md"_s, "# " + marker + '\n');
    writeFixtureFile(path, u"crdt/manuscript.crdt"_s, "blob " + marker);
    writeFixtureFile(path, u"media/figure.png"_s, "png " + marker);
}

} // namespace

TEST(ConflictCopiesTest, RecognisesTheNamesSyncClientsGiveConflictCopies)
{
    struct Case {
        const char* candidate;
        const char* original;
        bool isCopy;
    };
    // A conflict mark counts between the original's stem and its last suffix, or after the whole
    // name. "Paper.v2 (conflicted copy).lumivarka" therefore belongs to "Paper.v2.lumivarka".
    // Another stem, another suffix, a bare "(1)" or an empty original gives false.
    const Case cases[] = {
        {"Draft.sync-conflict-20240102-103000-ABCDEFG.lumivarka", "Draft.lumivarka", true},
        {"Draft (Ann's conflicted copy 2024-01-02).lumivarka", "Draft.lumivarka", true},
        {"Draft (conflicted copy 2024-01-02 103000).lumivarka", "Draft.lumivarka", true},
        {"Draft (Conflict).lumivarka", "Draft.lumivarka", true},
        {"Draft (SFConflict ann 2024-01-02-10-30-00).lumivarka", "Draft.lumivarka", true},
        {"Draft_conflict-20240102-103000.lumivarka", "Draft.lumivarka", true},
        {"Draft.lumivarka (conflicted copy 2024-01-02)", "Draft.lumivarka", true},
        {"manuscript.sync-conflict-20240102-103000-ABCDEFG.crdt", "manuscript.crdt", true},
        {"manuscript (conflicted copy).crdt", "manuscript.crdt", true},
        {"Paper.v2 (conflicted copy).lumivarka", "Paper.v2.lumivarka", true},
        // Not copies of this item.
        {"Draft.lumivarka", "Draft.lumivarka", false},
        {"Draft 2 (conflicted copy).lumivarka", "Draft.lumivarka", false},
        {"Draft (1).lumivarka", "Draft.lumivarka", false},
        {"Draft (conflicted copy).md", "Draft.lumivarka", false},
        {"Other.sync-conflict-20240102-103000-ABCDEFG.lumivarka", "Draft.lumivarka", false},
        {"Draft.lumivarka.saving", "Draft.lumivarka", false},
        {"manuscript.recovered.crdt", "manuscript.crdt", false},
        {"Draft.sync-conflict-1.lumivarka", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.candidate);
        EXPECT_EQ(isConflictCopyName(QString::fromUtf8(c.candidate), QString::fromUtf8(c.original)), c.isCopy);
    }
}

TEST(ConflictCopiesTest, FindsFolderCopiesBesideThePackageAndBlobCopiesInside)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString package = folder.filePath(u"Draft.lumivarka"_s);
    writeSmallPackage(package, "local");
    writeSmallPackage(folder.filePath(u"Draft.sync-conflict-20240102-103000-ABCDEFG.lumivarka"_s), "b");
    writeSmallPackage(folder.filePath(u"Draft (Ann's conflicted copy 2024-01-02).lumivarka"_s), "a");
    writeFixtureFile(package, u"crdt/manuscript.sync-conflict-20240102-103000-ABCDEFG.crdt"_s, "blob copy");
    // Neither a file nor a link beside the package is a package copy; a
    // folder in crdt is no blob copy.
    writeFixtureFile(folder.path(), u"Draft (conflicted copy).lumivarka"_s, "a file");
    // The link leads to a real package and its name fits the pattern, so being a link is the only
    // thing that rules it out.
    ASSERT_EQ(::symlink(QFile::encodeName(package).constData(),
                  QFile::encodeName(folder.filePath(u"Draft (Conflict).lumivarka"_s)).constData()),
        0);
    ASSERT_TRUE(QDir().mkpath(package + u"/crdt/manuscript (conflicted copy).crdt"_s));
    // A whole package with a conflict name, ruled out only because its stem is "Other" and not
    // "Draft".
    writeSmallPackage(folder.filePath(u"Other (conflicted copy).lumivarka"_s), "other");

    // The order is checked too. Package copies come before blob copies, and "Draft (" comes before
    // "Draft." as a space (0x20) sorts below a dot (0x2E), although the second was written first.
    const QList<ConflictCopy> expected{
        {ConflictCopy::Kind::package, folder.filePath(u"Draft (Ann's conflicted copy 2024-01-02).lumivarka"_s)},
        {ConflictCopy::Kind::package, folder.filePath(u"Draft.sync-conflict-20240102-103000-ABCDEFG.lumivarka"_s)},
        {ConflictCopy::Kind::crdtBlob, package + u"/crdt/manuscript.sync-conflict-20240102-103000-ABCDEFG.crdt"_s},
    };
    EXPECT_EQ(unresolvedConflictCopies(package), expected);
    // A trailing slash must change neither the matches nor the paths returned, which would differ
    // if a doubled slash crept in.
    EXPECT_EQ(unresolvedConflictCopies(package + u'/'), expected);
    EXPECT_TRUE(unresolvedConflictCopies(folder.filePath(u"Missing.lumivarka"_s)).isEmpty());
}

TEST(ConflictCopiesTest, ResolvingMovesTheCopyIntoTheArchiveAndNeverReplacesAnArchivedOne)
{
    QTemporaryDir folder;
    QTemporaryDir data;
    ASSERT_TRUE(folder.isValid() && data.isValid());
    // Declared after the temporary folder, so it is destroyed while that folder still exists.
    const DataHome home(data.path());
    const QString package = folder.filePath(u"Draft.lumivarka"_s);
    writeSmallPackage(package, "local");
    const QString copyName = u"Draft (conflicted copy).lumivarka"_s;
    const QString archive = data.path() + u"/Lumivarka/Resolved Conflicts/Draft.lumivarka"_s;

    // Both rounds use the same copy name. The first round moves its folder away, which frees the
    // name beside the package while it stays taken in the archive.
    for (const QByteArray marker : {"first", "second"}) {
        SCOPED_TRACE(marker.constData());
        const QString copy = folder.filePath(copyName);
        writeSmallPackage(copy, marker);
        // Taken before the archive call, since nothing is left at this path afterwards.
        const FileMap before = treeAt(copy);
        auto archived = archiveConflictCopy({ConflictCopy::Kind::package, copy}, package);
        ASSERT_TRUE(archived.has_value()) << qPrintable(archived.error().description());
        // The first copy keeps its name. The second finds it taken and gets "-2" before the
        // suffix, not after it.
        EXPECT_EQ(
            *archived, archive + u'/' + (marker == "first" ? copyName : u"Draft (conflicted copy)-2.lumivarka"_s));
        EXPECT_FALSE(QFileInfo::exists(copy));
        EXPECT_EQ(treeAt(*archived), before);
    }
    // Read after the second round: the first copy still holds its own text, so the second did not
    // overwrite or merge into it.
    EXPECT_EQ(treeAt(archive + u'/' + copyName).value(u"manuscript.md"_s), "# first\n");

    struct stat info { };
    ASSERT_EQ(::stat(QFile::encodeName(data.path() + u"/Lumivarka/Resolved Conflicts"_s).constData(), &info), 0);
    // The mask drops the file type bits from st_mode and leaves the permissions; 0700 lets only
    // the owner list, enter or change the folder.
    EXPECT_EQ(info.st_mode & 0777, 0700u) << "the archive is the user's alone";

    // A blob copy goes the same way.
    const QString blob = package + u"/crdt/manuscript (conflicted copy).crdt"_s;
    writeFixtureFile(package, u"crdt/manuscript (conflicted copy).crdt"_s, "blob copy");
    auto archivedBlob = archiveConflictCopy({ConflictCopy::Kind::crdtBlob, blob}, package);
    ASSERT_TRUE(archivedBlob.has_value());
    EXPECT_FALSE(QFileInfo::exists(blob));
    QFile moved(*archivedBlob);
    ASSERT_TRUE(moved.open(QIODevice::ReadOnly));
    EXPECT_EQ(moved.readAll(), "blob copy");
    // The real blob sits in the same folder as the archived copy and must keep its own bytes.
    EXPECT_EQ(treeAt(package).value(u"crdt/manuscript.crdt"_s), "blob local") << "the package is left alone";
}

// A rename cannot cross file systems, so archiving has to copy the tree and then remove the
// source. Both halves are checked: the archived tree equals the snapshot and the source is gone.
TEST(ConflictCopiesTest, ResolvingOntoAnotherFileSystemCopiesWholeThenRemoves)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    struct stat tmpInfo { };
    struct stat shmInfo { };
    // Different st_dev values prove two file systems. Where they match, or /dev/shm does not
    // exist, a plain rename could do the work and the test would prove nothing, so it is skipped.
    if (::stat(QFile::encodeName(folder.path()).constData(), &tmpInfo) != 0 || ::stat("/dev/shm", &shmInfo) != 0
        || tmpInfo.st_dev == shmInfo.st_dev)
        GTEST_SKIP() << "needs /dev/shm on a file system of its own";
    QTemporaryDir data(u"/dev/shm/lumivarka-archive-XXXXXX"_s);
    ASSERT_TRUE(data.isValid());
    const DataHome home(data.path());

    const QString package = folder.filePath(u"Draft.lumivarka"_s);
    writeSmallPackage(package, "local");
    const QString copy = folder.filePath(u"Draft.sync-conflict-20240102-103000-ABCDEFG.lumivarka"_s);
    writeSmallPackage(copy, "copy");
    // A link inside the copy is moved as a link, never followed.
    ASSERT_EQ(::symlink("/etc/passwd", QFile::encodeName(copy + u"/media/link.png"_s).constData()), 0);
    const FileMap before = treeAt(copy);

    auto archived = archiveConflictCopy({ConflictCopy::Kind::package, copy}, package);
    ASSERT_TRUE(archived.has_value()) << qPrintable(archived.error().description());
    EXPECT_TRUE(archived->startsWith(data.path()));
    EXPECT_FALSE(QFileInfo::exists(copy));
    EXPECT_EQ(treeAt(*archived), before);
    // A copy that followed the link would leave a regular file here, and symLinkTarget() would be
    // empty.
    EXPECT_EQ(QFileInfo(*archived + u"/media/link.png"_s).symLinkTarget(), u"/etc/passwd"_s);
}
