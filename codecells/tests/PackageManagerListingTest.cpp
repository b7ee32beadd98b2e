#include "codecells/PackageManagerListing.h"

#include "runtime/RuntimeToolRun.h"

#include <QStandardPaths>

#include <gtest/gtest.h>

#include <chrono>

using namespace lumivarka;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

TEST(PackageManagerListingTest, ReadsTheInterpretersLines)
{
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
    const RuntimeToolOutput output
        = runRuntimeTool(python, {u"-c"_s, PackageManagerListing::pythonListingScript()}, std::nullopt, 120s);
    ASSERT_FALSE(output.timedOut);
    ASSERT_EQ(output.status, 0) << output.text.toStdString();
    // Every line the script prints reads back as a package.
    const qsizetype lines = output.text.split(u'\n', Qt::SkipEmptyParts).size();
    EXPECT_EQ(PackageManagerListing::parsePythonListing(output.text).size(), lines);
}

} // namespace
