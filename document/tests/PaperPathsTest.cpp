// Turning what the user hands the app into the package to open.

#include "document/PaperPaths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QUrl>

namespace lumivarka {
namespace {

using namespace Qt::StringLiterals;

TEST(PaperPathsTest, PackagePathForFindsThePackageFromAnythingThatNamesIt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString package = QDir::cleanPath(dir.filePath(u"Notes.lumivarka"_s));
    ASSERT_TRUE(QDir().mkpath(package + u"/media"_s));
    // The folder is deleted when the test ends; the tests after this one in
    // the same process keep the folder they started in.
    const QString startFolder = QDir::currentPath();
    // Declared after dir, so it is destroyed first: the process leaves the temporary folder before
    // the folder is removed.
    const auto restore = qScopeGuard([&] { QDir::setCurrent(startFolder); });
    // The relative argument Notes.lumivarka can match the absolute package path only while the
    // process stands in this folder.
    QDir::setCurrent(dir.path());

    struct Case {
        const char* name;
        QString argument;
        QString expected;
    };
    // Notes.lumivarka and its media folder are on disk, but manuscript.md, figure.png and
    // Other.LUMIVARKA are not, so those answers have to come from the spelling of the path. The
    // part that ends in the package extension, in either case, is the package; a path with no such
    // part comes back cleaned but otherwise unchanged.
    const Case cases[] = {
        {"ThePackage", package, package},
        {"TrailingSlash", package + u"/"_s, package},
        {"AFileInside", package + u"/manuscript.md"_s, package},
        {"AFolderInside", package + u"/media/figure.png"_s, package},
        {"AFileUrl", QUrl::fromLocalFile(package + u"/manuscript.md"_s).toString(), package},
        {"Relative", u"Notes.lumivarka"_s, package},
        {"UpperCaseExtension", dir.filePath(u"Other.LUMIVARKA"_s), QDir::cleanPath(dir.filePath(u"Other.LUMIVARKA"_s))},
        {"NoPackageAnywhere", dir.filePath(u"plain/file.txt"_s), QDir::cleanPath(dir.filePath(u"plain/file.txt"_s))},
    };
    for (const Case& c : cases)
        EXPECT_EQ(paperPaths::packagePathFor(c.argument), c.expected) << c.name;
}

TEST(PaperPathsTest, SameLocationSeesThroughLinksAndSpelling)
{
    QTemporaryDir dir;
    const QString package = dir.filePath(u"A.lumivarka"_s);
    ASSERT_TRUE(QDir().mkpath(package));
    ASSERT_TRUE(QFile::link(package, dir.filePath(u"Link.lumivarka"_s)));
    // The two names are spelled differently, so the link has to be followed; comparing cleaned
    // paths would not be enough.
    EXPECT_TRUE(paperPaths::isSameLocation(package, dir.filePath(u"Link.lumivarka"_s)));
    EXPECT_TRUE(paperPaths::isSameLocation(package, dir.path() + u"/./A.lumivarka"_s));
    EXPECT_FALSE(paperPaths::isSameLocation(package, dir.filePath(u"B.lumivarka"_s)));
    EXPECT_TRUE(paperPaths::isSameLocation(dir.filePath(u"New.lumivarka"_s), dir.filePath(u"New.lumivarka"_s)))
        << "a place not yet written is compared by its spelling";
}

TEST(PaperPathsTest, SuggestedNamesAreSafeFileNames)
{
    EXPECT_EQ(paperPaths::suggestedPackagePath(u"/home/u"_s, u"Results"_s), u"/home/u/Results.lumivarka"_s);
    // A slash would turn A into a folder, so it becomes a hyphen. The leading dot in the next line
    // gets an underscore before it, since Unix systems hide names that start with a dot.
    EXPECT_EQ(paperPaths::suggestedPackagePath(u"/home/u"_s, u"A/B"_s), u"/home/u/A-B.lumivarka"_s);
    EXPECT_EQ(paperPaths::suggestedPackagePath(u"/home/u"_s, u".hidden"_s), u"/home/u/_.hidden.lumivarka"_s);
    // The extension is recognised without regard to case, so x.Lumivarka does not grow into
    // x.Lumivarka.lumivarka.
    EXPECT_EQ(paperPaths::withPackageExtension(u"x.Lumivarka"_s), u"x.Lumivarka"_s);
    EXPECT_EQ(paperPaths::withPackageExtension(u"x"_s), u"x.lumivarka"_s);
}

} // namespace
} // namespace lumivarka
