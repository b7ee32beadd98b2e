/*
 * Drives the object that answers the editor's questions about installed packages, with a scripted
 * runtime in place of real interpreters. A request or a cell run makes the object start a listing
 * or an install, which the runtime records; the test then completes it by index, and the answers
 * arrive through signals collected in posted. Clearing runtime.listings or runtime.installs
 * between steps makes index 0 mean the next call. Where a test watches the paper itself, the
 * manifest and environment are plain locals that the bindings read and write, so a changed lock or
 * saved list shows up directly.
 */
#include "codecells/EditorPackageStatus.h"
#include "PackageManagerTesting.h"

#include "runtime/PythonProject.h"

#include <gtest/gtest.h>

using namespace lumivarka;
using namespace lumivarka::testing;
using namespace Qt::StringLiterals;

namespace {

class EditorPackageStatusTest : public ::testing::Test {
protected:
    // Builds an object over an empty manifest and environment on first use. After answersOver it
    // returns that object instead, so ask and askInstall work on whichever one the test set up.
    EditorPackageStatus& answers()
    {
        if (m_answers == nullptr)
            listen(std::make_unique<EditorPackageStatus>(
                Binding<PackageManifest>::constant({}), Binding<ComputeEnvironment>::constant({}), runtime));
        return *m_answers;
    }
    // Answers bound to values the test reads back.
    EditorPackageStatus& answersOver(PackageManifest& manifest, ComputeEnvironment& environment)
    {
        // The bindings capture references, so both locals must stay alive for as long as the
        // object may read or write them.
        listen(std::make_unique<EditorPackageStatus>(
            Binding<PackageManifest>([&manifest] { return manifest; }, [&manifest](const auto& v) { manifest = v; }),
            Binding<ComputeEnvironment>(
                [&environment] { return environment; }, [&environment](const auto& v) { environment = v; }),
            runtime));
        return *m_answers;
    }
    // Leaves the request's third field at its default; the Update Now step sets that field by
    // hand.
    void ask(const QString& language, bool force) { answers().statusRequested(PackageStatusRequest{language, force}); }
    void askInstall(const QString& language) { answers().installRequested(language); }

    ScriptedPackageRuntime runtime;
    QList<PackageStatusPayload> posted;
    QList<ComputeLanguage> runtimeChanges;
    // Declared after the runtime and the lists, so it is destroyed first and nothing it uses or
    // reports to is gone before it.
    std::unique_ptr<EditorPackageStatus> m_answers;

private:
    // Takes over the object and records its signals. Assigning the new pointer destroys the
    // previous object and with it its connections, so a test that swaps objects does not collect
    // answers from the old one.
    void listen(std::unique_ptr<EditorPackageStatus> answers)
    {
        m_answers = std::move(answers);
        QObject::connect(m_answers.get(), &EditorPackageStatus::statusChanged,
            [this](const PackageStatusPayload& status) { posted.append(status); });
        QObject::connect(m_answers.get(), &EditorPackageStatus::runtimeChanged,
            [this](ComputeLanguage language) { runtimeChanges.append(language); });
    }
};

struct RequestCase {
    const char* name;
    QString language;
    QList<ComputeLanguage> listed;
};

TEST_F(EditorPackageStatusTest, ListsTheRequestedLanguageOrPythonAndRForOneItDoesNotKnow)
{
    const QList<RequestCase> cases{
        {"python", u"python"_s, {ComputeLanguage::python}},
        {"r", u"r"_s, {ComputeLanguage::r}},
        {"no such language", u"fortran"_s, {ComputeLanguage::python, ComputeLanguage::r}},
    };
    for (const RequestCase& row : cases) {
        SCOPED_TRACE(row.name);
        // A fresh object per row: the python listing of the first row is never completed, and
        // while it is under way the third row would not start another.
        m_answers.reset();
        runtime.listings.clear();
        ask(row.language, false);
        QList<ComputeLanguage> listed;
        for (const auto& listing : runtime.listings)
            listed.append(listing.language);
        EXPECT_EQ(listed, row.listed);
    }

    posted.clear();
    ask(u"latex"_s, true);
    ASSERT_EQ(posted.size(), 1) << "LaTeX is answered at once and never listed";
    EXPECT_EQ(posted[0].phase, PackageInstallPhase::done());
    // packages is optional, so this asks for a list that is present and empty, which differs from
    // an answer that says nothing about packages.
    EXPECT_EQ(posted[0].packages, QList<InstalledPackage>{});
    EXPECT_EQ(posted[0].languageRaw, u"latex"_s);
}

TEST_F(EditorPackageStatusTest, ServesARecentListingAndReadsAgainWhenForcedOrStale)
{
    ask(u"python"_s, false);
    ask(u"python"_s, false);
    ASSERT_EQ(runtime.listings.size(), 1) << "one listing at a time";
    EXPECT_TRUE(posted.isEmpty());
    // Completing the single listing posts one answer, although two requests were waiting for it.
    runtime.list(0, {installedPackage(u"numpy"_s, u"2.0.1"_s)});
    ASSERT_EQ(posted.size(), 1);
    EXPECT_EQ(posted[0].packages, QList<InstalledPackage>{installedPackage(u"numpy"_s, u"2.0.1"_s)});

    runtime.clock = runtime.clock.addingSeconds(14);
    ask(u"python"_s, false);
    EXPECT_EQ(runtime.listings.size(), 1) << "younger than 15 seconds: served";
    EXPECT_EQ(posted.size(), 2);

    // 14 + 2 = 16 seconds since the listing arrived, which is past the limit of 15.
    runtime.clock = runtime.clock.addingSeconds(2);
    ask(u"python"_s, false);
    EXPECT_EQ(runtime.listings.size(), 2) << "older: read again";

    // A forced request drops the listing under way; its late result is lost.
    ask(u"python"_s, true);
    ASSERT_EQ(runtime.listings.size(), 3);
    // Counted after the forced request, so the late result of listing 1 is the one thing that
    // could raise it before the next check.
    const qsizetype before = posted.size();
    runtime.list(1, {installedPackage(u"old"_s, u"1"_s)});
    EXPECT_EQ(posted.size(), before);
    runtime.list(2, {installedPackage(u"pandas"_s, u"2.2.2"_s)});
    ASSERT_EQ(posted.size(), before + 1);
    EXPECT_EQ(posted.last().packages, QList<InstalledPackage>{installedPackage(u"pandas"_s, u"2.2.2"_s)});

    // A runtime change forgets the listing.
    answers().forget(ComputeLanguage::python);
    // The clock has not moved since the pandas listing arrived, so its age alone would have let it
    // be served; a fourth listing shows that it was forgotten.
    ask(u"python"_s, false);
    EXPECT_EQ(runtime.listings.size(), 4);

    // A language that does not run here is answered at once, forced or not.
    runtime.native.remove(ComputeLanguage::r);
    posted.clear();
    ask(u"r"_s, true);
    EXPECT_EQ(runtime.listings.size(), 4);
    ASSERT_EQ(posted.size(), 1);
    EXPECT_EQ(posted[0].packages, QList<InstalledPackage>{});
}

// Walks one object through the outcomes of an install in turn: nothing saved, permission refused,
// success, failure, and a language without a native runtime. The order matters, because the counts
// of installedSpecs and the remembered names carry over from step to step.
TEST_F(EditorPackageStatusTest, InstallsTheSavedPackagesOnceTrustedAndReportsEachStep)
{
    PackageManifest manifest;
    manifest.python = {u"numpy==2.0.1"_s, u"pandas"_s};
    ComputeEnvironment environment;
    answersOver(manifest, environment);
    QList<QList<PackageSpec>> installedSpecs;
    QObject::connect(m_answers.get(), &EditorPackageStatus::packagesInstalled,
        [&](ComputeLanguage, const QList<PackageSpec>& specs) { installedSpecs.append(specs); });

    // The manifest holds python packages but none for R, so the request fails before permission is
    // asked for.
    askInstall(u"r"_s);
    ASSERT_EQ(posted.size(), 1);
    EXPECT_EQ(posted[0].phase, PackageInstallPhase::failed(u"Add a package first."_s));
    EXPECT_EQ(posted[0].languageRaw, u"r"_s);
    EXPECT_EQ(runtime.trustRequests, 0) << "nothing to install asks nothing";

    runtime.trusted = false;
    posted.clear();
    askInstall(u"python"_s);
    ASSERT_EQ(posted.size(), 1);
    EXPECT_EQ(posted[0].phase,
        PackageInstallPhase::failed(u"Not installed — this paper's code isn't allowed to run on this computer."_s));
    EXPECT_TRUE(runtime.installs.isEmpty());

    runtime.trusted = true;
    posted.clear();
    askInstall(u"python"_s);
    ASSERT_EQ(runtime.installs.size(), 1);
    // A saved line is split at the double equals sign: numpy==2.0.1 becomes a name with a version,
    // while the bare pandas has no version at all.
    EXPECT_EQ(runtime.installs[0].specs, (QList<PackageSpec>{{u"numpy"_s, u"2.0.1"_s}, {u"pandas"_s, std::nullopt}}));
    ASSERT_EQ(posted.size(), 1);
    EXPECT_EQ(posted[0].phase, PackageInstallPhase::installing());
    runtime.installs[0].done({});
    ASSERT_EQ(posted.size(), 2);
    EXPECT_EQ(posted[1].phase, PackageInstallPhase::done());
    EXPECT_EQ(posted[1].installed, (QStringList{u"numpy"_s, u"pandas"_s}));
    // The answer to the install names what was asked for but carries no package list; that comes
    // with the listing started right after it.
    EXPECT_FALSE(posted[1].packages.has_value());
    EXPECT_EQ(installedSpecs.size(), 1);
    ASSERT_EQ(runtime.listings.size(), 1) << "a native install is followed by a fresh listing";

    runtime.installs.clear();
    askInstall(u"python"_s);
    // The install reports its failure through the error side of the expected value, and the
    // message shown to the writer is the error's own text.
    runtime.installs[0].done(std::unexpected(ComputeError::packageInstall(u"pandas"_s, u"no such version"_s)));
    EXPECT_EQ(posted.last().phase,
        PackageInstallPhase::failed(ComputeError::packageInstall(u"pandas"_s, u"no such version"_s).message()));
    // Still one from the successful install: a failed install does not emit packagesInstalled.
    EXPECT_EQ(installedSpecs.size(), 1);

    // On the web engine the next answer holds the installed names at once.
    runtime.native.remove(ComputeLanguage::python);
    runtime.installs.clear();
    askInstall(u"python"_s);
    runtime.installs[0].done({});
    // Drops the install's own answers, so the one left to count belongs to the request below.
    posted.clear();
    ask(u"python"_s, false);
    ASSERT_EQ(posted.size(), 1);
    // The versions are empty even for numpy, which was requested at 2.0.1, because these names
    // come from the install and not from a listing.
    EXPECT_EQ(posted[0].packages,
        (QList<InstalledPackage>{installedPackage(u"numpy"_s, QString()), installedPackage(u"pandas"_s, QString())}));
}

// One install with the packages the listing afterwards reports. lock is the exact text expected in
// pythonLock, or nullopt when the lock must stay unset.
struct LockCase {
    const char* name;
    QStringList saved;
    QList<InstalledPackage> installed;
    std::optional<QString> lock;
};

TEST_F(EditorPackageStatusTest, AnInstallLocksWhatThePaperSavedOnceEverySavedPackageIsInstalled)
{
    // In the third row Scikit_Learn matches scikit-learn because case and the choice of underscore
    // or hyphen do not count; the lock takes the installed spelling, and numpy and six stay out
    // since the paper did not save them. In the last row mine is installed from /src, so it is
    // left out, but it does not keep six from being locked the way a missing package would.
    const QList<LockCase> cases{
        {"a saved package missing", {u"numpy"_s, u"scipy"_s}, {installedPackage(u"numpy"_s, u"2.0.1"_s)}, std::nullopt},
        {"nothing installed", {u"numpy"_s}, {}, std::nullopt},
        {"all there, names compared as the index does, nothing else locked", {u"Scikit_Learn"_s},
            {installedPackage(u"scikit-learn"_s, u"1.5.0"_s), installedPackage(u"numpy"_s, u"2.0.1"_s, false),
                installedPackage(u"six"_s, u"1.16"_s)},
            u"scikit-learn==1.5.0"_s},
        {"an editable package is left out", {u"six"_s, u"mine"_s},
            {installedPackage(u"six"_s, u"1.16"_s), installedPackage(u"mine"_s, u"0.1"_s, true, u"/src"_s)},
            u"six==1.16"_s},
    };
    for (const LockCase& row : cases) {
        SCOPED_TRACE(row.name);
        PackageManifest manifest;
        manifest.python = row.saved;
        ComputeEnvironment environment;
        // A new object for each row, so no listing or install of the row before affects this one.
        answersOver(manifest, environment);
        runtime.listings.clear();
        runtime.installs.clear();
        askInstall(u"python"_s);
        ASSERT_EQ(runtime.installs.size(), 1);
        runtime.installs[0].done({});
        ASSERT_EQ(runtime.listings.size(), 1) << "the install is followed by a listing";
        runtime.list(0, row.installed);
        EXPECT_EQ(environment.pythonLock, row.lock);
        // The time is set together with the lock, and stays unset when no lock is written.
        EXPECT_EQ(environment.pythonLockAt.has_value(), row.lock.has_value());
        EXPECT_EQ(manifest.python, row.saved) << "the saved list is the writer's";
    }
}

TEST_F(EditorPackageStatusTest, LookingAtTheInstalledPackagesChangesNothingInThePaper)
{
    PackageManifest manifest;
    manifest.python = {u"numpy"_s};
    ComputeEnvironment environment;
    answersOver(manifest, environment);
    const QList<InstalledPackage> installed{installedPackage(u"numpy"_s, u"2.0.1"_s),
        installedPackage(u"requests"_s, u"2.32"_s), installedPackage(u"idna"_s, u"3.7"_s, false)};

    for (const bool papersOwn : {false, true}) {
        SCOPED_TRACE(papersOwn ? "the paper's own environment" : "the interpreter the paper runs on");
        runtime.listings.clear();
        // Forced, because the clock stands still and the second pass would otherwise be served the
        // listing of the first.
        ask(u"python"_s, true);
        runtime.list(0, installed, papersOwn);
        EXPECT_EQ(manifest.python, QStringList{u"numpy"_s});
        EXPECT_FALSE(environment.pythonLock.has_value());
        EXPECT_FALSE(environment.pythonLockAt.has_value());
        EXPECT_EQ(posted.last().packages, installed) << "shown all the same";
    }

    // The writer's Update Now writes what the paper uses, as installed.
    runtime.listings.clear();
    // The second field does not force, yet a listing starts although a fresh one is at hand: the
    // third field, the writer's update, asks for a new reading by itself.
    answers().statusRequested(PackageStatusRequest{u"python"_s, false, true});
    ASSERT_EQ(runtime.listings.size(), 1);
    runtime.list(0, installed, true);
    // requests and idna are installed too but the paper did not save them, so the lock holds numpy
    // alone.
    EXPECT_EQ(environment.pythonLock, u"numpy==2.0.1"_s);
    EXPECT_EQ(manifest.python, QStringList{u"numpy"_s});
}

// The first clean run of a language whose paper has no lock of it locks what
// the paper uses, at the installed versions; later runs, a paper that is
// locked already and an interpreter the paper merely runs on lock nothing.
struct FirstRunCase {
    const char* name;
    QStringList saved;
    // The lock the paper starts with; when it is set, the run must leave it as it is.
    std::optional<QString> lockBefore;
    // The names passed to cellRan as used by the code, whether or not they are installed or saved.
    QStringList used;
    bool papersOwn;
    // How many listings the run must start: 0 when the paper is locked already, otherwise 1.
    qsizetype listings;
    std::optional<QString> lock;
};

TEST_F(EditorPackageStatusTest, TheFirstRunLocksWhatThePaperUsesAtItsInstalledVersions)
{
    const QList<InstalledPackage> installed{installedPackage(u"numpy"_s, u"2.0.1"_s),
        installedPackage(u"pandas"_s, u"2.2.2"_s), installedPackage(u"kiwisolver"_s, u"1.4.4"_s),
        installedPackage(u"six"_s, u"1.16"_s, false)};
    // The lock joins saved and used names without repeats and in name order: pandas saved, pandas
    // and numpy used, gives numpy then pandas, while the installed kiwisolver and six stay out. A
    // used name that is not installed adds nothing, but a saved one that is missing stops the
    // whole lock, so the fourth row locks nothing although numpy is there.
    const QList<FirstRunCase> cases{
        {"imported and declared, nothing else", {u"pandas"_s}, std::nullopt, {u"pandas"_s, u"numpy"_s}, true, 1,
            u"numpy==2.0.1\npandas==2.2.2"_s},
        {"imported only", {}, std::nullopt, {u"kiwisolver"_s}, true, 1, u"kiwisolver==1.4.4"_s},
        {"uses nothing installed", {}, std::nullopt, {u"scipy"_s}, true, 1, std::nullopt},
        {"a declared package is missing", {u"scipy"_s}, std::nullopt, {u"numpy"_s, u"scipy"_s}, true, 1, std::nullopt},
        {"locked already", {}, u"numpy==1.26.4"_s, {u"numpy"_s}, true, 0, u"numpy==1.26.4"_s},
        {"the interpreter the paper runs on", {}, std::nullopt, {u"numpy"_s}, false, 1, std::nullopt},
    };
    for (const FirstRunCase& row : cases) {
        SCOPED_TRACE(row.name);
        PackageManifest manifest;
        manifest.python = row.saved;
        ComputeEnvironment environment;
        environment.pythonLock = row.lockBefore;
        answersOver(manifest, environment);
        runtime.listings.clear();
        answers().cellRan(ComputeLanguage::python, row.used);
        ASSERT_EQ(runtime.listings.size(), row.listings);
        if (row.listings > 0)
            runtime.list(0, installed, row.papersOwn);
        EXPECT_EQ(environment.pythonLock, row.lock);
        // A time is expected just where this run wrote the lock; the row that was locked before
        // keeps its old text and gets no time.
        EXPECT_EQ(environment.pythonLockAt.has_value(), row.lock.has_value() && !row.lockBefore.has_value());
        EXPECT_EQ(manifest.python, row.saved) << "the saved list is the writer's";

        // Only the first run: the next ones neither list nor lock.
        environment.pythonLock.reset();
        // The lock was just cleared, so it cannot be what holds this run back. That also covers
        // the row that was locked before: its first run counted although it listed nothing.
        answers().cellRan(ComputeLanguage::python, row.used);
        EXPECT_EQ(runtime.listings.size(), row.listings);
        EXPECT_FALSE(environment.pythonLock.has_value());
    }

    // A language run in the web engine has no environment here to lock; R
    // locks on its own first run.
    PackageManifest manifest;
    ComputeEnvironment environment;
    answersOver(manifest, environment);
    runtime.listings.clear();
    runtime.native = {ComputeLanguage::r};
    answers().cellRan(ComputeLanguage::python, {u"numpy"_s});
    answers().cellRan(ComputeLanguage::latex, {});
    EXPECT_TRUE(runtime.listings.isEmpty());
    answers().cellRan(ComputeLanguage::r, {u"ggplot2"_s});
    ASSERT_EQ(runtime.listings.size(), 1);
    runtime.list(0, {installedPackage(u"ggplot2"_s, u"3.5.1"_s), installedPackage(u"MASS"_s, u"7.3"_s)});
    // MASS is installed but was not used, so it stays out, and the lock of R leaves the one of
    // Python alone.
    EXPECT_EQ(environment.rLock, u"ggplot2==3.5.1"_s);
    EXPECT_FALSE(environment.pythonLock.has_value());
}

// Follows a project's requirements through refusal, success and failure. Unlike the saved
// packages, they are passed to the runtime as the whole project, and its result comes back through
// projectDone.
TEST_F(EditorPackageStatusTest, InstallsAProjectsDeclaredRequirementsOnceTrusted)
{
    PythonProject project;
    project.root = u"/work/alpha"_s;
    project.name = u"alpha"_s;
    const auto request = [&] { answers().declaredRequirementsRequested(project); };

    runtime.trusted = false;
    request();
    ASSERT_EQ(posted.size(), 1);
    EXPECT_TRUE(posted[0].phase.isFailed());
    EXPECT_TRUE(runtime.projects.isEmpty());

    runtime.trusted = true;
    posted.clear();
    request();
    ASSERT_EQ(runtime.projects.size(), 1);
    EXPECT_EQ(runtime.projects[0], project);
    ASSERT_EQ(posted.size(), 1);
    EXPECT_EQ(posted[0].phase, PackageInstallPhase::installing());
    runtime.projectDone[0]({});
    ASSERT_EQ(posted.size(), 2);
    EXPECT_EQ(posted[1].phase, PackageInstallPhase::done());
    EXPECT_EQ(runtimeChanges, QList<ComputeLanguage>{ComputeLanguage::python});
    EXPECT_EQ(runtime.listings.size(), 1) << "then Python's packages are read afresh";

    // The second request that reaches the runtime, hence index 1; the refused one was never
    // recorded.
    request();
    runtime.projectDone[1](std::unexpected(ComputeError::engineLoadFailed(u"The paper isn't saved."_s)));
    EXPECT_EQ(posted.last().phase,
        PackageInstallPhase::failed(ComputeError::engineLoadFailed(u"The paper isn't saved."_s).message()));
    // The failed install also reports a runtime change, one more than after the success.
    EXPECT_EQ(runtimeChanges.size(), 2);
}

} // namespace
