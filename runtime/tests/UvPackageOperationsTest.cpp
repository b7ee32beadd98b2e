/*
 * Checks what UvWorkerPreparation asks of uv once a paper has a Python: listing packages, listing
 * interpreters and installing a project's dependencies, plus PythonResolver's memory of the
 * default version. A shell script takes uv's place, so the tests steer it through answer files and
 * read its log to see which calls were made. Two parsers of uv's output are tested directly on
 * text. Failures of uv are expected to give empty lists or an error message.
 */
#include "runtime/UvWorkerPreparation.h"

#include "platform/PreferencesStore.h"
#include "runtime/PaperRuntimeChoices.h"
#include "runtime/PythonProject.h"
#include "runtime/PythonResolver.h"
#include "runtime/RuntimeInstalledPackages.h"
#include "runtime/tests/RuntimeFixtures.h"

using namespace Qt::StringLiterals;
using namespace lumivarka;
using namespace lumivarka::runtimetest;

namespace {

const QString paper = u"6A7B8C9D-0E1F-4A2B-9C3D-4E5F60718293"_s;

// A stand-in for uv that logs each call and answers from files beside it:
// pip-list.json, pip-tree.txt and python-list.json for the listings (a
// missing file makes the call fail), install-output and install-status for
// "pip install". "python list" also notes the install folder it was given.
const char* const recordingUv = R"sh(#!/bin/sh
dir="$(dirname "$0")"
printf '%s\n' "$*" >> "$dir/uv.log"
case "$1 $2" in
  "pip list") exec cat "$dir/pip-list.json" ;;
  "pip tree") exec cat "$dir/pip-tree.txt" ;;
  "python list")
    printf '%s' "$UV_PYTHON_INSTALL_DIR" > "$dir/install-dir"
    exec cat "$dir/python-list.json" ;;
  "pip install")
    cat "$dir/install-output" 2>/dev/null
    exit "$(cat "$dir/install-status" 2>/dev/null || echo 0)" ;;
  venv*)
    mkdir -p "$4/bin"
    printf '#!/bin/sh\necho 3.12.4\n' > "$4/bin/python3"
    chmod +x "$4/bin/python3" ;;
esac
exit 0
)sh";

// Gives each test its own folder tree, preferences and system Python. The resolution starts
// without uv; a test that needs it calls installUv before using a preparation.
class UvPackageOperationsTest : public ::testing::Test {
protected:
    // Also called by hand in the middle of a test, so it has to rebuild everything the tests
    // change. Replacing m_resolution drops earlier uvCandidates and the pointer to the old
    // preferences store before that store is destroyed.
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        m_resolution = isolatedResolution(m_folder.path());
        m_preferences = std::make_unique<PreferencesStore>(m_folder.path() + u"/prefs.ini"_s);
        m_resolution.preferences = m_preferences.get();
        m_resolution.resourceFolder = path(u"share"_s);
        writeFile(m_resolution.resourceFolder + u"/workers/lumivarka_worker.py"_s, "pass\n");
        writeScript(path(u"usr/bin/python3"_s), u"3.11.2"_s);
        m_resolution.systemPythonCandidates = {path(u"usr/bin/python3"_s)};
    }

    QString path(const QString& relative) const { return m_folder.path() + u'/' + relative; }
    // The script finds its log and answers through the folder of its own path, so it and the files
    // from answer() must share the tools folder.
    void installUv()
    {
        writeFile(path(u"tools/uv"_s), recordingUv, true);
        m_resolution.uvCandidates = {path(u"tools/uv"_s)};
    }
    void answer(const QString& file, const QByteArray& text) { writeFile(path(u"tools/"_s + file), text); }
    // One entry per call, with the arguments joined by spaces. A log that does not exist yet reads
    // as no calls.
    QStringList uvCalls() const
    {
        return QString::fromUtf8(fileBytes(path(u"tools/uv.log"_s))).split(u'\n', Qt::SkipEmptyParts);
    }
    QString environmentPython() const { return m_resolution.envsFolder() + u'/' + paper + u"/bin/python3"_s; }

    // Members are destroyed in reverse order, so the preferences store goes while the folder
    // holding prefs.ini still exists.
    QTemporaryDir m_folder;
    RuntimeResolution m_resolution;
    std::unique_ptr<PreferencesStore> m_preferences;
};

// The parser takes a listing whole or not at all: one bad row gives an empty list rather than a
// partial one, so a reader never sees a list that silently lacks a package.
TEST(InstalledPackageListingTest, PipListRowsAndTheirOrder)
{
    // The capital G tests the ordering. Compared by character code "Gamma" would come before
    // "alpha"; lower-cased it falls between "alpha" and "pandas". "beta" still follows "pandas"
    // because it is not in this set.
    const QSet<QString> topLevel{u"pandas"_s, u"Gamma"_s, u"alpha"_s};
    struct Row {
        const char* name;
        QByteArray json;
        QList<InstalledPackage> expected;
    };
    const QList<Row> rows{
        {"top-level first, each group by lower-cased name",
            R"([{"name":"numpy","version":"2.1.0"},{"name":"Gamma","version":"1"},{"name":"beta","version":"2"},
                {"name":"pandas","version":"2.2.3","extra":true},{"name":"alpha","version":"3"}])",
            {{u"alpha"_s, u"3"_s, true, {}}, {u"Gamma"_s, u"1"_s, true, {}}, {u"pandas"_s, u"2.2.3"_s, true, {}},
                {u"beta"_s, u"2"_s, false, {}}, {u"numpy"_s, u"2.1.0"_s, false, {}}}},
        {"an editable install keeps its folder; null means none",
            R"([{"name":"mylib","version":"0.1","editable_project_location":"/home/me/mylib"},
                {"name":"other","version":"1","editable_project_location":null}])",
            {{u"mylib"_s, u"0.1"_s, false, u"/home/me/mylib"_s}, {u"other"_s, u"1"_s, false, {}}}},
        {"one row without a version empties the list", R"([{"name":"numpy","version":"2.1.0"},{"name":"pandas"}])", {}},
        {"a version that is not text empties the list", R"([{"name":"numpy","version":2}])", {}},
        {"not an array", R"({"name":"numpy","version":"2.1.0"})", {}},
        {"not JSON at all", "warning: something\n[]", {}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(installedPackagesFromPipList(row.json, topLevel), row.expected) << row.name;
}

TEST(InstalledPackageListingTest, TopLevelNamesFromADepthZeroTree)
{
    // A line counts only as a name, one space and a "v" with a version directly after it. That
    // drops the pandas line for its trailing "(*)", the indented contourpy line, "novers 1.0" for
    // the missing "v", "lone v" for the missing version and "two  v1.0" for its double space.
    EXPECT_EQ(topLevelPackageNames(u"numpy v2.1.0\npandas v2.2.3 (*)\nv 1.0\nmatplotlib v3.9.2\n"
                                   u"├── contourpy v1.3.0\nnovers 1.0\nlone v\ntwo  v1.0\n\n"_s),
        (QSet<QString>{u"numpy"_s, u"matplotlib"_s}));
    EXPECT_TRUE(topLevelPackageNames(u""_s).isEmpty());
}

TEST_F(UvPackageOperationsTest, InstalledPackagesOfAPaper)
{
    installUv();
    const UvWorkerPreparation preparation(m_resolution);
    EXPECT_TRUE(preparation.installedPackages(paper).isEmpty()) << "no environment yet";
    EXPECT_TRUE(uvCalls().isEmpty()) << "and nothing is asked of uv";

    // Preparing runs the script's venv branch, which creates the bin/python3 that the listing
    // looks for.
    ASSERT_TRUE(preparation.prepare(paper, {}));
    answer(u"pip-list.json"_s, R"([{"name":"six","version":"1.16.0"},{"name":"Pandas","version":"2.2.3"}])");
    answer(u"pip-tree.txt"_s, "Pandas v2.2.3\n├── six v1.16.0\n");
    EXPECT_EQ(preparation.installedPackages(paper),
        (QList<InstalledPackage>{{u"Pandas"_s, u"2.2.3"_s, true, {}}, {u"six"_s, u"1.16.0"_s, false, {}}}));
    // The first logged call is the venv from prepare. The other two are compared as a set, so
    // either listing may run first.
    const QStringList calls = uvCalls().mid(1);
    EXPECT_EQ(QSet<QString>(calls.begin(), calls.end()),
        (QSet<QString>{u"pip list --quiet --format json --python "_s + environmentPython(),
            u"pip tree --depth 0 --python "_s + environmentPython()}));

    // The script replaces itself with cat, so a missing answer file makes uv itself exit with an
    // error.
    QFile::remove(path(u"tools/pip-tree.txt"_s));
    EXPECT_EQ(preparation.installedPackages(paper),
        (QList<InstalledPackage>{{u"Pandas"_s, u"2.2.3"_s, false, {}}, {u"six"_s, u"1.16.0"_s, false, {}}}))
        << "a failed tree marks nothing top-level";
    // The package list is the one that cannot be missed: without it nothing is returned, while a
    // lost tree costs only the top-level marks.
    QFile::remove(path(u"tools/pip-list.json"_s));
    EXPECT_TRUE(preparation.installedPackages(paper).isEmpty());
}

TEST_F(UvPackageOperationsTest, AnExternalPythonIsListedUntilItIsGone)
{
    installUv();
    writeScript(path(u"venv/bin/python3"_s), u"3.12.1"_s);
    // The choice stores the interpreter file itself. uv is then pointed at that path, and no
    // managed environment has to be prepared first.
    PaperRuntimeChoices(*m_preferences)
        .setExternalEnvironmentPath(path(u"venv/bin/python3"_s), ComputeLanguage::python, paper);
    answer(u"pip-list.json"_s, R"([{"name":"requests","version":"2.32.3"}])");
    const UvWorkerPreparation preparation(m_resolution);
    EXPECT_EQ(preparation.installedPackages(paper), (QList<InstalledPackage>{{u"requests"_s, u"2.32.3"_s, false, {}}}));
    EXPECT_TRUE(uvCalls().contains(u"pip list --quiet --format json --python "_s + path(u"venv/bin/python3"_s)));

    QFile::remove(path(u"venv/bin/python3"_s));
    // The count is taken before the second listing to show that a vanished interpreter is noticed
    // without asking uv.
    const qsizetype before = uvCalls().size();
    EXPECT_TRUE(preparation.installedPackages(paper).isEmpty());
    EXPECT_EQ(uvCalls().size(), before);
}

TEST_F(UvPackageOperationsTest, InstalledPythonVersions)
{
    EXPECT_TRUE(UvWorkerPreparation(m_resolution).installedPythonVersions().isEmpty()) << "without uv";

    installUv();
    const QString root = m_resolution.pythonVersionsRoot();
    // Only two rows survive. /usr/bin lies outside the versions root, the second 3.10.2 repeats a
    // version already taken, one row has no version, and "-elsewhere" shares the root's text but
    // is a sibling folder, not a child.
    const QJsonArray rows{
        QJsonObject{{u"version"_s, u"3.9.18"_s}, {u"path"_s, root + u"/cpython-3.9.18-linux/bin/python3"_s}},
        QJsonObject{{u"version"_s, u"3.12.7"_s}, {u"path"_s, u"/usr/bin/python3.12"_s}},
        QJsonObject{{u"version"_s, u"3.10.2"_s}, {u"path"_s, root + u"/cpython-3.10.2-linux/bin/python3"_s}},
        QJsonObject{{u"version"_s, u"3.10.2"_s}, {u"path"_s, root + u"/cpython-3.10.2-other/bin/python3"_s}},
        QJsonObject{{u"version"_s, u""_s}, {u"path"_s, root + u"/cpython-x/bin/python3"_s}},
        QJsonObject{{u"path"_s, root + u"/cpython-3.13.0-linux/bin/python3"_s}},
        QJsonObject{{u"version"_s, u"3.11.9"_s}, {u"path"_s, root + u"-elsewhere/cpython-3.11.9/bin/python3"_s}},
    };
    answer(u"python-list.json"_s, QJsonDocument(rows).toJson());
    // Newest first, compared number by number: 3.10.2 precedes 3.9.18 because 10 is more than 9,
    // although as text "3.9" would rank higher.
    EXPECT_EQ(UvWorkerPreparation(m_resolution).installedPythonVersions(),
        (QList<InstalledPythonVersion>{{u"3.10.2"_s, root + u"/cpython-3.10.2-linux/bin/python3"_s},
            {u"3.9.18"_s, root + u"/cpython-3.9.18-linux/bin/python3"_s}}));
    EXPECT_EQ(uvCalls(), QStringList{u"python list --only-installed --output-format json"_s});
    // uv learns the install folder from UV_PYTHON_INSTALL_DIR. The script writes it without a
    // newline, so the bytes must match exactly.
    EXPECT_EQ(fileBytes(path(u"tools/install-dir"_s)), root.toUtf8());

    QFile::remove(path(u"tools/python-list.json"_s));
    EXPECT_TRUE(UvWorkerPreparation(m_resolution).installedPythonVersions().isEmpty()) << "uv failed";
}

// One install attempt. The output and status are what the script prints and exits with; they have
// no effect in rows where uv or the manifest is absent, since the install call is not reached.
struct ProjectInstallRow {
    const char* name;
    bool withUv = true;
    bool withManifest = true;
    QByteArray output;
    int status = 0;
    std::optional<QString> error; // nothing: installed
};

TEST_F(UvPackageOperationsTest, InstallingAProjectsDependencies)
{
    // The error text is a fixed lead followed by uv's trimmed output, so a silent failure ends
    // right after the colon and its space.
    const QList<ProjectInstallRow> rows{
        {"installed", true, true, "Installed 3 packages", 0, std::nullopt},
        {"no uv", false, true, {}, 0, u"The native Python runtime isn't available."_s},
        {"no pyproject.toml", true, false, {}, 0, u"analysis has no pyproject.toml to install from."_s},
        {"uv refuses", true, true, "  No solution found for numpy==0.0.1\n", 1,
            u"Couldn't install analysis's dependencies: No solution found for numpy==0.0.1"_s},
        {"uv fails silently", true, true, {}, 2, u"Couldn't install analysis's dependencies: "_s},
    };
    for (const ProjectInstallRow& row : rows) {
        SCOPED_TRACE(row.name);
        // Starts each row from an empty folder. Otherwise the log, the script and the environment
        // of the row before would remain. SetUp must come second, as it writes its files into the
        // tree that was just deleted.
        QDir(m_folder.path()).removeRecursively();
        SetUp();
        if (row.withUv)
            installUv();
        const QString root = path(u"project"_s);
        writeFile(root + u"/requirements.txt"_s, "numpy\n");
        if (row.withManifest)
            writeFile(root + u"/pyproject.toml"_s, "[project]\nname = \"analysis\"\ndependencies = [\"numpy\"]\n");
        answer(u"install-output"_s, row.output);
        answer(u"install-status"_s, QByteArray::number(row.status));
        // The name is set by hand so that the expected messages do not depend on how make derives
        // one.
        PythonProject project = PythonProject::make(root, {});
        project.name = u"analysis"_s;

        const auto installed = UvWorkerPreparation(m_resolution).installProjectDependencies(project, paper, {});
        if (row.error) {
            ASSERT_FALSE(installed);
            EXPECT_EQ(installed.error().message(), *row.error);
        } else {
            ASSERT_TRUE(installed) << installed.error().message().toStdString();
        }
        // The other rows fail before any install call, so their log has no such last line. The
        // path checked is pyproject.toml even though requirements.txt lies beside it.
        if (row.withUv && row.withManifest) {
            EXPECT_EQ(uvCalls().last(),
                u"pip install --python %1 -r %2"_s.arg(environmentPython(), root + u"/pyproject.toml"_s))
                << "into the paper's environment, prepared first";
        }
    }
}

// Every check builds a new PythonResolver, so the remembered version must outlive the object. It
// holds for one interpreter at a time.
TEST_F(UvPackageOperationsTest, DefaultPythonVersionIsAskedOncePerInterpreter)
{
    // Each run of a stand-in python leaves a line in its log.
    const auto interpreter = [&](const QString& name, const QString& prints) {
        writeFile(path(name), u"#!/bin/sh\necho run >> \"$0.log\"\nprintf '%s' '%1'\n"_s.arg(prints).toUtf8(), true);
        return path(name);
    };
    const auto runs = [&](const QString& name) { return fileBytes(path(name) + u".log"_s).count("run\n"); };

    // The script prints a trailing newline, which the returned version no longer has.
    m_resolution.systemPythonCandidates = {interpreter(u"a/python3"_s, u"3.12.4\n"_s)};
    EXPECT_EQ(PythonResolver(m_resolution).defaultPythonVersion(), u"3.12.4"_s);
    EXPECT_EQ(PythonResolver(m_resolution).defaultPythonVersion(), u"3.12.4"_s);
    EXPECT_EQ(runs(u"a/python3"_s), 1) << "the second answer comes from memory";

    // Blank output yields no version and must not overwrite the remembered one, or the next
    // question about a/python3 would run it a second time.
    m_resolution.systemPythonCandidates = {interpreter(u"blank/python3"_s, u"  \n"_s)};
    EXPECT_EQ(PythonResolver(m_resolution).defaultPythonVersion(), std::nullopt);
    m_resolution.systemPythonCandidates = {path(u"a/python3"_s)};
    EXPECT_EQ(PythonResolver(m_resolution).defaultPythonVersion(), u"3.12.4"_s);
    EXPECT_EQ(runs(u"a/python3"_s), 1) << "a probe that printed nothing forgets nothing";

    // A successful probe of b/python3 takes the single remembered place, so going back to
    // a/python3 has to run it again.
    m_resolution.systemPythonCandidates = {interpreter(u"b/python3"_s, u"3.13.1"_s)};
    EXPECT_EQ(PythonResolver(m_resolution).defaultPythonVersion(), u"3.13.1"_s);
    m_resolution.systemPythonCandidates = {path(u"a/python3"_s)};
    EXPECT_EQ(PythonResolver(m_resolution).defaultPythonVersion(), u"3.12.4"_s);
    EXPECT_EQ(runs(u"a/python3"_s), 2) << "another interpreter replaced what was remembered";

    // With no candidate there is no version, whatever was remembered for an earlier interpreter.
    m_resolution.systemPythonCandidates = {};
    EXPECT_EQ(PythonResolver(m_resolution).defaultPythonVersion(), std::nullopt);
}

} // namespace
