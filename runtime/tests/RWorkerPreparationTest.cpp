/*
 * Prepares the launch of an R worker inside a temporary folder, where shell scripts pose as
 * Rscript. One test calls prepare again and again on a single paper's library, so each step relies
 * on the files and preferences left by the steps before it. The other hands listing text straight
 * to the parser.
 */
#include "runtime/RWorkerPreparation.h"

#include "platform/PreferencesStore.h"
#include "runtime/PaperRuntimeChoices.h"
#include "runtime/tests/RuntimeFixtures.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;
using namespace lumivarka;
using namespace lumivarka::runtimetest;

namespace {

const QString rPaper = u"0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0"_s;

TEST(RWorkerPreparationTest, TheLibraryIsEmptiedWhenAnotherRscriptPreparesIt)
{
    QTemporaryDir folder;
    RuntimeResolution resolution = isolatedResolution(folder.path());
    PreferencesStore preferences(folder.path() + u"/prefs.ini"_s);
    resolution.preferences = &preferences;
    resolution.resourceFolder = folder.path() + u"/share"_s;
    resolution.environment.insert(u"SECRET_TOKEN"_s, u"x"_s);
    writeFile(resolution.resourceFolder + u"/workers/lumivarka_worker.R"_s, "cat('worker')\n");
    writeScript(folder.path() + u"/usr/bin/Rscript"_s, u"R 4.2.2"_s);
    // Not among the candidates set below, so the unpinned runs take 4.2.2 and the pin finds this
    // one through the versions folder.
    writeScript(resolution.rVersionsFolder + u"/4.4/bin/Rscript"_s, u"R 4.4"_s);
    resolution.rscriptCandidates = {folder.path() + u"/usr/bin/Rscript"_s};
    const RWorkerPreparation preparation(resolution);
    const QString library = preparation.libraryFolder(rPaper);
    writeFile(library + u"/ggplot2/DESCRIPTION"_s, "old");
    // The data folder lies inside the library but is no package, so emptying the library must pass
    // it over.
    writeFile(library + u"/data/table.csv"_s, "kept");

    const auto launch = preparation.prepare(rPaper, {});
    ASSERT_TRUE(launch) << launch.error().message().toStdString();
    EXPECT_EQ(launch->executable, folder.path() + u"/usr/bin/Rscript"_s);
    EXPECT_EQ(
        launch->arguments, (QStringList{u"--vanilla"_s, resolution.resourceFolder + u"/workers/lumivarka_worker.R"_s}));
    EXPECT_EQ(launch->environment.value(u"R_LIBS_USER"_s), library);
    EXPECT_FALSE(launch->environment.contains(u"SECRET_TOKEN"_s));
    EXPECT_FALSE(QFileInfo::exists(library + u"/ggplot2"_s)) << "packages without a marker are for another R";
    EXPECT_TRUE(QFileInfo::exists(library + u"/data/table.csv"_s));

    writeFile(library + u"/dplyr/DESCRIPTION"_s, "new");
    ASSERT_TRUE(preparation.prepare(rPaper, {}));
    EXPECT_TRUE(QFileInfo::exists(library + u"/dplyr"_s)) << "the same Rscript keeps its packages";
    ComputeEnvironment pinned;
    pinned.rVersion = u"4.4"_s;
    ASSERT_TRUE(preparation.prepare(rPaper, pinned));
    EXPECT_FALSE(QFileInfo::exists(library + u"/dplyr"_s));
    // No R 3.6 exists here, and a pin that cannot be met fails instead of falling back on another
    // Rscript.
    pinned.rVersion = u"3.6"_s;
    EXPECT_FALSE(preparation.prepare(rPaper, pinned));

    QDir().mkpath(folder.path() + u"/mylib/pkg"_s);
    // A chosen folder becomes the R library and keeps its contents, while the data root stays in
    // the paper's own library.
    PaperRuntimeChoices(preferences)
        .setExternalEnvironmentPath(folder.path() + u"/mylib"_s, ComputeLanguage::r, rPaper);
    const auto external = preparation.prepare(rPaper, {});
    ASSERT_TRUE(external);
    EXPECT_EQ(external->environment.value(u"R_LIBS_USER"_s), folder.path() + u"/mylib"_s);
    EXPECT_EQ(external->environment.value(u"LUMIVARKA_DATA_ROOT"_s), library + u"/data"_s);
    EXPECT_TRUE(QFileInfo::exists(folder.path() + u"/mylib/pkg"_s));
}

TEST(RWorkerPreparationTest, ListingLines)
{
    // Fields are name, version and a flag that counts as set only when it is "1", so "yes" gives
    // false. The blank line, the two-field "short" and the nameless row are dropped. Flagged
    // packages come first, each group by name, which puts zoo ahead of beta.
    const auto packages = RWorkerPreparation::parseListing(
        u"zoo\t1.8\t1\nbeta\t0.1\t0\n\nshort\t1\nAlpha\t2.0\t1\n\tnoname\t1\nodd\t1\tyes\n"_s);
    const QList<InstalledPackage> expected{{u"Alpha"_s, u"2.0"_s, true, std::nullopt},
        {u"zoo"_s, u"1.8"_s, true, std::nullopt}, {u"beta"_s, u"0.1"_s, false, std::nullopt},
        {u"odd"_s, u"1"_s, false, std::nullopt}};
    EXPECT_EQ(packages, expected);
}

} // namespace
