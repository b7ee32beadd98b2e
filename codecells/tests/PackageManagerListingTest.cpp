/*
 * Checks both ends of the Python package listing: the parser, on fixed text, and the listing
 * script, on a real python3. The script's output goes straight into the parser, so the two have to
 * agree on the line format. The tests that run the script are skipped where no python3 is found.
 */
#include "codecells/PackageManagerListing.h"

#include "runtime/RuntimeToolRun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>

using namespace lumivarka;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Each line holds four fields split by tabs: name, version, 1 or 0 for top level, and the folder
// of an editable install. An empty last field becomes std::nullopt.
TEST(PackageManagerListingTest, ReadsTheInterpretersLines)
{
    // The fourth line has no name and the fifth has no tabs, so both are dropped and five lines
    // yield 3 packages.
    const QString text = u"numpy\t2.0.1\t1\t\n"
                         "six\t1.16.0\t0\t\n"
                         "mylib\t0.1\t1\t/home/u/src/mylib\n"
                         "\t1.0\t1\t\n"
                         "broken line\n"_s;
    const QList<InstalledPackage> packages = PackageManagerListing::parsePythonListing(text);
    ASSERT_EQ(packages.size(), 3);
    EXPECT_EQ(packages[0], (InstalledPackage{u"numpy"_s, u"2.0.1"_s, true, std::nullopt}));
    EXPECT_EQ(packages[1], (InstalledPackage{u"six"_s, u"1.16.0"_s, false, std::nullopt}));
    EXPECT_EQ(packages[2], (InstalledPackage{u"mylib"_s, u"0.1"_s, true, u"/home/u/src/mylib"_s}));
}

TEST(PackageManagerListingTest, TheListingScriptRunsOnTheSystemsPython)
{
    const QString python = QStandardPaths::findExecutable(u"python3"_s);
    if (python.isEmpty())
        GTEST_SKIP() << "no python3 on this computer";
    // Passes no environment of its own and allows 120 seconds.
    const RuntimeToolOutput output
        = runRuntimeTool(python, {u"-c"_s, PackageManagerListing::pythonListingScript()}, std::nullopt, 120s);
    ASSERT_FALSE(output.timedOut);
    ASSERT_EQ(output.status, 0) << output.text.toStdString();
    // Every line the script prints reads back as a package.
    const qsizetype lines = output.text.split(u'\n', Qt::SkipEmptyParts).size();
    // Equal counts mean the parser dropped nothing, so no stray or malformed line was printed.
    EXPECT_EQ(PackageManagerListing::parsePythonListing(output.text).size(), lines);
}

// Debian packages some distributions with the placeholder version 0.0.0
// (kiwisolver, mpmath); the listing reads their modules' own version, and
// what importing them prints does not reach the listing.
TEST(PackageManagerListingTest, APlaceholderVersionIsReadFromTheModule)
{
    const QString python = QStandardPaths::findExecutable(u"python3"_s);
    if (python.isEmpty())
        GTEST_SKIP() << "no python3 on this computer";
    QTemporaryDir site;
    // Creates the parent folders first, since QFile does not. The file closes when the lambda
    // returns, so its content is on disk before Python starts. A failed assertion leaves only the
    // lambda, not the test.
    const auto write = [&](const QString& path, const QByteArray& text) {
        QDir().mkpath(QFileInfo(site.filePath(path)).absolutePath());
        QFile file(site.filePath(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    };
    // The metadata says 0.0.0 and the module says 1.4.4, so the result shows which of the two was
    // read.
    write(u"kiwifixture-0.0.0.dist-info/METADATA"_s, "Metadata-Version: 2.1\nName: kiwifixture\nVersion: 0.0.0\n");
    // Names the module that belongs to the distribution.
    write(u"kiwifixture-0.0.0.dist-info/top_level.txt"_s, "kiwifixture\n");
    // The print would add a line of its own to the listing if output during the import were let
    // through.
    write(u"kiwifixture/__init__.py"_s, "print('noisy-fixture-import')\n__version__ = '1.4.4'\n");
    // This one has a normal version and no module at all, so 2.1 can come only from the metadata.
    write(u"plainfixture-2.1.dist-info/METADATA"_s, "Metadata-Version: 2.1\nName: plainfixture\nVersion: 2.1\n");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Puts the fixture folder on Python's search path and keeps the rest of the environment. Other
    // installed packages may be listed as well, so the checks look up names and not positions.
    environment.insert(u"PYTHONPATH"_s, site.path());
    const RuntimeToolOutput output
        = runRuntimeTool(python, {u"-c"_s, PackageManagerListing::pythonListingScript()}, environment, 120s);
    ASSERT_EQ(output.status, 0) << output.text.toStdString();
    const QList<InstalledPackage> packages = PackageManagerListing::parsePythonListing(output.text);
    // A missing package gives a readable text in place of a version, so the failed comparison
    // explains itself.
    const auto versionOf = [&](const QString& name) {
        for (const InstalledPackage& package : packages)
            if (package.name == name)
                return package.version;
        return u"(not listed)"_s;
    };
    EXPECT_EQ(versionOf(u"kiwifixture"_s), u"1.4.4"_s);
    EXPECT_EQ(versionOf(u"plainfixture"_s), u"2.1"_s);
    EXPECT_FALSE(output.text.contains(u"noisy-fixture-import"_s)) << output.text.toStdString();
}

} // namespace
