/*
 * Tests what is worked out from cell sources, declared packages and a paper's lock: whether code
 * contains a package command, when two package names are the same, which packages a run needs and
 * which dated repository a locked R paper uses. The first and third tests are tables, and a
 * failing row names itself by its source or its name. Expected package lists are compared as text,
 * so their order and spelling count.
 */
#include "codecells/PackageDetection.h"
#include "codecells/CranSnapshot.h"
#include "codecells/InstallCommandDetection.h"

#include <gtest/gtest.h>

#include <QTimeZone>

using namespace Qt::StringLiterals;
using namespace lumivarka;

namespace {

// A record with no bookmark: enough where only the script's name and language matter.
DataSourceRef source(const QString& name, const QString& languageRaw)
{
    DataSourceRef ref;
    ref.name = name;
    ref.languageRaw = languageRaw;
    return ref;
}

// Turns specs into comparable text, with the version only where there is one: numpy==1.26.4, or
// just numpy.
QStringList names(const QList<PackageSpec>& specs)
{
    QStringList result;
    for (const PackageSpec& spec : specs)
        result.append(spec.version ? spec.name + u"=="_s + *spec.version : spec.name);
    return result;
}

} // namespace

TEST(PackageDetectionTest, InstallCommandsAreFoundAnywhereInTheSource)
{
    struct Case {
        const char* source;
        ComputeLanguage language;
        bool expected;
    };
    // The search is broad: a command in a comment counts, and uv_index together with install_hooks
    // is enough though nothing is installed. The word install alone or a plain import of pip is
    // not. Install.Packages shows that capitals don't hide an R command, and for LaTeX the same
    // text as in Python finds nothing.
    const Case cases[] = {
        {"# pip install numpy\nx = 1", ComputeLanguage::python, true},
        {"print('install')", ComputeLanguage::python, false},
        {"uv_index = 2\ninstall_hooks()", ComputeLanguage::python, true},
        {"!pip uninstall -y pandas", ComputeLanguage::python, true},
        {"import pip", ComputeLanguage::python, false},
        {"remotes::install_github('a/b')", ComputeLanguage::r, true},
        {"devtools::install_local('.')", ComputeLanguage::r, true},
        {"Install.Packages('x')", ComputeLanguage::r, true},
        {"remove.packages('x')", ComputeLanguage::r, true},
        {"pak::pkg_install('x')", ComputeLanguage::r, true},
        {"library(pak)", ComputeLanguage::r, false},
        {"pip install", ComputeLanguage::latex, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(containsPackageCommand(QString::fromUtf8(c.source), c.language), c.expected) << c.source;
}

TEST(PackageDetectionTest, PythonNamesCompareByTheirNormalisedForm)
{
    EXPECT_EQ(normalizedPythonPackageName(u"Scikit_Learn"), u"scikit-learn"_s);
    EXPECT_EQ(normalizedPythonPackageName(u"zope..interface"), u"zope-interface"_s);
    // A mixed run of hyphen, underscore and dot becomes a single hyphen, so a-_.b and a-b are one
    // name.
    EXPECT_EQ(normalizedPythonPackageName(u"a-_.b"), u"a-b"_s);
    EXPECT_TRUE(samePackageName(u"Scikit_Learn", u"scikit-learn", ComputeLanguage::python));
    EXPECT_FALSE(samePackageName(u"Matrix", u"matrix", ComputeLanguage::r)) << "R names are exact";
}

TEST(PackageDetectionTest, RequiredPackagesAreTheDeclaredOnesThenTheImportedOnes)
{
    struct Case {
        const char* name;
        ComputeLanguage language;
        QStringList declared;
        QList<DataSourceRef> scripts;
        QStringList sources;
        QStringList expected;
    };
    // In the row of two sources, requests comes first as declared, then pandas from the first
    // source; os belongs to Python itself and drops out, numpy follows from the second source, and
    // the second pandas adds nothing. The sklearn row shows that an import name is matched to its
    // package before the comparison, and that the declared spelling is the one kept.
    const Case cases[] = {
        {"imports, local script left out", ComputeLanguage::python, {}, {source(u"plots.py"_s, u"python"_s)},
            {u"import numpy\nimport plots"_s}, {u"numpy"_s}},
        {"declared version wins", ComputeLanguage::python, {u"numpy==1.26.4"_s}, {}, {u"import numpy as np"_s},
            {u"numpy==1.26.4"_s}},
        {"declared in another spelling", ComputeLanguage::python, {u"Scikit_Learn"_s}, {},
            {u"from sklearn import svm"_s}, {u"Scikit_Learn"_s}},
        {"declared first, then found order, each once", ComputeLanguage::python, {u"requests"_s}, {},
            {u"import pandas\nimport os"_s, u"from numpy import array\nimport pandas"_s},
            {u"requests"_s, u"pandas"_s, u"numpy"_s}},
        {"an R script is no Python module", ComputeLanguage::python, {}, {source(u"numpy.R"_s, u"r"_s)},
            {u"import numpy"_s}, {u"numpy"_s}},
        {"library and require, base packages left out", ComputeLanguage::r, {}, {},
            {u"library(ggplot2)\nrequire('dplyr')\nlibrary(stats)\nlibrary(MASS)"_s}, {u"ggplot2"_s, u"dplyr"_s}},
        {"R names compare exactly", ComputeLanguage::r, {u"Ggplot2"_s}, {}, {u"library(\"ggplot2\")"_s},
            {u"Ggplot2"_s, u"ggplot2"_s}},
        {"LaTeX needs nothing", ComputeLanguage::latex, {}, {}, {u"\\usepackage{amsmath}"_s}, {}},
    };
    for (const Case& c : cases) {
        // Only the list of the row's own language is filled, so a declared package can't come from
        // the other one.
        PackageManifest manifest;
        (c.language == ComputeLanguage::r ? manifest.r : manifest.python) = c.declared;
        EXPECT_EQ(names(requiredPackageSpecs(manifest, {}, c.scripts, c.sources, c.language)), c.expected) << c.name;
    }
}

TEST(PackageDetectionTest, LockedRPapersInstallFromTheSnapshotOfTheLockDayInUtc)
{
    // New York is five hours behind UTC on this day, so 23:30 on 7 March is 04:30 on 8 March in
    // UTC. The snapshot's date is therefore the 8th and shows that the local day isn't used.
    const QDateTime lateEvening(QDate(2024, 3, 7), QTime(23, 30), QTimeZone("America/New_York"));
    ComputeEnvironment locked;
    locked.rLock = u"ggplot2==3.5.0"_s;
    locked.rLockAt = Date::fromDateTime(lateEvening);
    EXPECT_EQ(cranSnapshotRepository(locked, ComputeLanguage::r), cranSnapshotBase.toString() + u"/cran/2024-03-08"_s);
    // The lock is one of R packages, so the other languages get no snapshot from it.
    EXPECT_EQ(cranSnapshotRepository(locked, ComputeLanguage::python), std::nullopt);
    EXPECT_EQ(cranSnapshotRepository(locked, ComputeLanguage::latex), std::nullopt);

    // A lock with no date can't name a day's snapshot, and neither can a paper with no lock at
    // all.
    ComputeEnvironment undated = locked;
    undated.rLockAt.reset();
    EXPECT_EQ(cranSnapshotRepository(undated, ComputeLanguage::r), std::nullopt);
    EXPECT_EQ(cranSnapshotRepository(ComputeEnvironment{}, ComputeLanguage::r), std::nullopt);
}
