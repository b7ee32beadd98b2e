/*
 * Checks the folder and file reading helpers against real files, through open descriptors. Each
 * helper takes a budget, and going over it must give an error marked as such and not a shortened
 * result. Errors from the system must come through with their errno value.
 */
#include "document/FolderReading.h"

#include "PackageFixtures.h"
#include "platform/UniqueFd.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace lumivarka;
using lumivarka::testing::writeFixtureFile;

namespace {

UniqueFd openFolder(const QString& path)
{
    // O_DIRECTORY makes the open fail for anything but a folder. Callers check isValid() before
    // they use the descriptor.
    return UniqueFd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

} // namespace

TEST(FolderReadingTest, ListsRawNamesInOrderWithinABudgetAndLeavesTheFolderUsable)
{
    QTemporaryDir dir;
    for (const QString& name : {u"b.txt"_s, u"a.txt"_s, u".hidden"_s})
        writeFixtureFile(dir.path(), name, "x");
    writeFixtureFile(dir.path(), u"sub/inner"_s, "y");
    // A name that is not UTF-8 is listed raw, and only decodedName() refuses it.
    const QByteArray badName = QFile::encodeName(dir.path()) + "/bad\xff";
    ::close(::open(badName.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));

    UniqueFd folder = openFolder(dir.path());
    ASSERT_TRUE(folder.isValid());
    const auto names = folders::entryNames(folder.get());
    ASSERT_TRUE(names.has_value());
    // The order is by bytes: "b.txt" comes before "bad\xff" because '.' is less than 'a'. The
    // entries "." and ".." are left out, and "sub" is listed without its contents.
    EXPECT_EQ(*names, (QList<QByteArray>{".hidden", "a.txt", "b.txt", "bad\xff", "sub"}));
    // Listed twice through the same descriptor: the listing read a duplicate.
    EXPECT_EQ(folders::entryNames(folder.get()).value_or(QList<QByteArray>{}), *names);
    EXPECT_GE(::faccessat(folder.get(), "a.txt", R_OK, 0), 0);

    // The folder has five entries, so a budget of 4 fails and 5 just fits.
    const auto overBudget = folders::entryNames(folder.get(), 4);
    ASSERT_FALSE(overBudget.has_value());
    EXPECT_TRUE(overBudget.error().isOverBudget());
    EXPECT_TRUE(folders::entryNames(folder.get(), 5).has_value());

    EXPECT_EQ(folders::decodedName("a.txt"), u"a.txt"_s);
    EXPECT_EQ(folders::decodedName("bad\xff"), std::nullopt);
    // Here the undecodable name is dropped without an error, and a missing folder gives an empty
    // list.
    EXPECT_EQ(folders::decodedEntryNames(dir.path()), (QStringList{u".hidden"_s, u"a.txt"_s, u"b.txt"_s, u"sub"_s}));
    EXPECT_TRUE(folders::decodedEntryNames(dir.filePath(u"missing"_s)).isEmpty());

    ::unlink(badName.constData()); // QTemporaryDir cannot remove what it cannot name

    const auto notAFolder = folders::entryNames(-1);
    ASSERT_FALSE(notAFolder.has_value());
    EXPECT_EQ(notAFolder.error().error, EBADF);
}

TEST(FolderReadingTest, ReadsFilesAndLinksOnlyWithinTheirBudget)
{
    QTemporaryDir dir;
    writeFixtureFile(dir.path(), u"ten.txt"_s, "0123456789");
    UniqueFd folder = openFolder(dir.path());
    ASSERT_EQ(::symlinkat("ten.txt", folder.get(), "link"), 0);

    struct Case {
        const char* name;
        qint64 budget;
        bool fits;
    };
    const Case cases[]
        = {{"more than enough", 1 << 20, true}, {"exactly", 10, true}, {"one short", 9, false}, {"nothing", 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Opened anew for each row, as reading moves the descriptor's position and the next row
        // would start at the end.
        UniqueFd file(::openat(folder.get(), "ten.txt", O_RDONLY | O_CLOEXEC));
        const auto bytes = folders::readToEnd(file.get(), c.budget);
        EXPECT_EQ(bytes.has_value(), c.fits);
        if (bytes)
            EXPECT_EQ(*bytes, "0123456789");
        else
            EXPECT_TRUE(bytes.error().isOverBudget());
    }

    EXPECT_EQ(folders::readLinkAt(folder.get(), "link", 100).value_or("failed"), "ten.txt");
    // The target "ten.txt" is 7 bytes long, one more than allowed. readlinkat() itself would cut
    // it short without an error.
    const auto shortLink = folders::readLinkAt(folder.get(), "link", 6);
    ASSERT_FALSE(shortLink.has_value());
    EXPECT_TRUE(shortLink.error().isOverBudget());
    const auto notALink = folders::readLinkAt(folder.get(), "ten.txt", 100);
    ASSERT_FALSE(notALink.has_value());
    EXPECT_EQ(notALink.error().error, EINVAL);
}
