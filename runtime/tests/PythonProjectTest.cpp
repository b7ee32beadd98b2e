/*
 * Checks the project's light readings of pyproject.toml, version specifiers and requirement lines
 * against Python's tomllib and packaging, and then the version file and the folder search against
 * fixed answers. A comparing test first asks whether the reference Python is usable and skips if
 * not. It then sends all its cases to one Python process as JSON and matches the answers to the
 * cases by index, so both sides must keep the same order. The folder search runs on a made-up home
 * folder inside a temporary one.
 */
#include "runtime/PythonProject.h"

#include "model/PackageSpec.h"
#include "runtime/tests/RuntimeFixtures.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;
using namespace lumivarka;
using namespace lumivarka::runtimetest;

namespace {

// Runs a python3 program on a JSON input and reads its JSON answer; the
// program judges with tomllib and packaging, the reference readings.
QJsonValue askPython(const QString& program, const QJsonValue& input)
{
    // The program must read an object with "input" and print one with "output". If it fails, the
    // value returned is undefined and its toArray() is empty, which the size checks in the callers
    // catch before they index into it.
    QProcess python;
    python.start(u"/usr/bin/python3"_s, {u"-c"_s, program});
    python.write(QJsonDocument(QJsonObject{{u"input"_s, input}}).toJson());
    // json.load reads to the end of its input, so without closing the channel the program would
    // wait on and the call below would time out.
    python.closeWriteChannel();
    EXPECT_TRUE(python.waitForFinished(60'000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object().value(u"output"_s);
}

// The answer is a bool because GTEST_SKIP leaves just the function it stands in; the test body has
// to do the skipping. A python3 that can't start, takes over a minute, crashes or lacks either
// module counts as unusable. tomllib came with Python 3.11, while packaging is installed
// separately.
bool hasReferencePython()
{
    QProcess python;
    python.start(u"/usr/bin/python3"_s, {u"-c"_s, u"import tomllib, packaging.requirements"_s});
    return python.waitForFinished(60'000) && python.exitStatus() == QProcess::NormalExit && python.exitCode() == 0;
}

TEST(PythonProjectManifestTest, AgreesWithTomllibOnTheProjectTable)
{
    if (!hasReferencePython())
        GTEST_SKIP() << "needs python3 with tomllib and python3-packaging";
    // The texts cover both quote styles, CRLF line ends, arrays over several lines with comments,
    // a name in a later table that must not replace the project's, and a file with no project
    // table.
    const QStringList texts{
        u"[project]\nname = \"alpha\"\nrequires-python = \">=3.10,<3.14\"\ndependencies = [\"numpy\", 'pandas>=2', \"scipy\"]\n"_s,
        u"[project]\r\nname = \"crlf\"\r\nrequires-python = \">=3.9\"\r\ndependencies = [\r\n  \"numpy\",\r\n  \"pandas\",\r\n]\r\n"_s,
        u"[build-system]\nrequires = [\"hatchling\"]\n\n[project]\nname = 'single'\ndependencies = [\n  \"a\",  # first\n  \"b\",\n]\n\n[tool.uv]\nname = \"not-this\"\n"_s,
        u"[tool.other]\nname = \"elsewhere\"\n"_s,
        u"[project]\ndescription = \"no name\"\ndependencies = []\n"_s,
        u"[project]\nname = \"\"\n"_s,
    };
    QJsonArray input;
    for (const QString& text : texts)
        input.append(text);
    // A missing table is read as an empty one, so it gives null for both texts and a count of 0
    // rather than an error.
    const QJsonArray reference = askPython(uR"(
import json, sys, tomllib
texts = json.load(sys.stdin)["input"]
out = []
for t in texts:
    p = tomllib.loads(t).get("project", {})
    out.append({"name": p.get("name"), "requires": p.get("requires-python"), "count": len(p.get("dependencies", []))})
print(json.dumps({"output": out}))
)"_s,
        input)
                                     .toArray();
    // Stops the test here if the answer is short, since the loop reads it by index.
    ASSERT_EQ(reference.size(), texts.size());
    for (qsizetype i = 0; i < texts.size(); ++i) {
        const auto ours = PythonProjectManifest::parse(texts.at(i));
        const QJsonObject theirs = reference.at(i).toObject();
        // A key that is absent arrives as JSON null and becomes nullopt, while a key that is
        // present stays a value even when its text is empty. The parser has to keep the two apart.
        auto optionalText
            = [](const QJsonValue& value) { return value.isString() ? std::optional(value.toString()) : std::nullopt; };
        EXPECT_EQ(ours.name, optionalText(theirs[u"name"_s])) << texts.at(i).toStdString();
        EXPECT_EQ(ours.requiresPython, optionalText(theirs[u"requires"_s])) << texts.at(i).toStdString();
        EXPECT_EQ(ours.dependencyCount, theirs[u"count"_s].toInt()) << texts.at(i).toStdString();
    }
}

// These are fixed expectations, not comparisons, because the parser departs from TOML here: the
// first two arrays each hold two entries but count as 1 and 0. The test needs no Python and so
// runs on machines where the comparing tests skip.
TEST(PythonProjectManifestTest, LightReadingLimits)
{
    // An entry with extras ends the array on its line; a comment sign inside
    // a string cuts the count there; a header with a comment is no project.
    EXPECT_EQ(
        PythonProjectManifest::parse(u"[project]\ndependencies = [\n  \"a[x]\",\n  \"b\",\n]\n"_s).dependencyCount, 1);
    EXPECT_EQ(PythonProjectManifest::parse(u"[project]\ndependencies = [\"a#b\", \"c\"]\n"_s).dependencyCount, 0);
    EXPECT_EQ(PythonProjectManifest::parse(u"[project] # main\nname = \"x\"\n"_s), PythonProjectManifest{});
    // The last of two equal keys wins. TOML forbids the repetition and tomllib raises an error on
    // it, so this case can't join the compared texts.
    EXPECT_EQ(PythonProjectManifest::parse(u"[project]\nname = \"a\"\nname = \"b\"\n"_s).name, u"b"_s);
    // The key must match as a whole, so "names" doesn't answer for "name", and a value without
    // quotes is not read.
    EXPECT_EQ(PythonProjectManifest::value(u"name", u"names = \"x\""), std::nullopt);
    EXPECT_EQ(PythonProjectManifest::value(u"name", u"name = x"), std::nullopt);
}

TEST(PythonProjectManifestTest, RequiresPythonAgreesWithPackaging)
{
    if (!hasReferencePython())
        GTEST_SKIP() << "needs python3 with tomllib and python3-packaging";
    // Between them the specifiers use wildcards, compatible releases, lists and stray spaces. For
    // example, ~=3.10.2 means at least 3.10.2 and still within 3.10, so it admits 3.10.5 but not
    // 3.11.0, while ~=3.10 admits 3.11.0 as well and stops before 4.
    const QStringList specs{u">=3.10,<3.14"_s, u"==3.11.*"_s, u"!=3.12.*"_s, u"~=3.10"_s, u"~=3.10.2"_s, u">3.9"_s,
        u"<=3.12"_s, u"==3.12"_s, u"!=3.12.1"_s, u" >= 3.8 , < 4"_s, u""_s};
    // 3.1 is here because it must compare as lower than 3.10, by number and not by text. 3.12 and
    // 3.12.0 are equal for packaging, so ==3.12 admits both but not 3.12.4.
    const QStringList versions{u"3.12.4"_s, u"3.9.18"_s, u"3.14.0"_s, u"3.11.9"_s, u"3.12.0"_s, u"3.1"_s, u"3.13.2"_s,
        u"4.0"_s, u"3.10.5"_s, u"3.11.0"_s, u"3.12"_s, u"3.12.1"_s};
    QJsonArray pairs;
    // Every specifier meets every version, 11 times 12 or 132 pairs, all judged by a single Python
    // process.
    for (const QString& spec : specs)
        for (const QString& version : versions)
            pairs.append(QJsonArray{spec, version});
    const QJsonArray reference = askPython(uR"(
import json, sys
from packaging.specifiers import SpecifierSet
pairs = json.load(sys.stdin)["input"]
print(json.dumps({"output": [SpecifierSet(s).contains(v, prereleases=True) for s, v in pairs]}))
)"_s,
        pairs)
                                     .toArray();
    ASSERT_EQ(reference.size(), pairs.size());
    for (qsizetype i = 0; i < pairs.size(); ++i) {
        const QString spec = pairs.at(i)[0].toString();
        const QString version = pairs.at(i)[1].toString();
        EXPECT_EQ(PythonProjectManifest::allowsPython(version, spec), reference.at(i).toBool())
            << spec.toStdString() << " with " << version.toStdString();
    }
    // Arbitrary equality is not read: it admits everything.
    EXPECT_TRUE(PythonProjectManifest::allowsPython(u"3.9", u"===3.12"));
    // Extra parts are cut off, and a version with no minor part comes back as it is.
    EXPECT_EQ(majorMinor(u"3.12.4"), u"3.12"_s);
    EXPECT_EQ(majorMinor(u"3"), u"3"_s);
}

TEST(PythonProjectManifestTest, RequirementNamesAgreeWithPackaging)
{
    if (!hasReferencePython())
        GTEST_SKIP() << "needs python3 with tomllib and python3-packaging";
    // Spaces around and inside a requirement must not reach the name or version, and the name
    // keeps its capitals, as in Flask.
    const QStringList requirements{u"numpy"_s, u"pandas==2.2"_s, u" pandas == 2.2.1 "_s, u"scipy>=1.11"_s,
        u"scikit-learn~=1.4"_s, u"requests!=2.0"_s, u"Flask<3"_s, u"a"_s};
    QJsonArray input;
    for (const QString& requirement : requirements)
        input.append(requirement);
    // A version counts as exact just when the requirement has a single specifier and its operator
    // is ==. So "pandas==2.2" gives 2.2, while "scipy>=1.11" gives a name and no version.
    const QJsonArray reference = askPython(uR"(
import json, sys
from packaging.requirements import Requirement
out = []
for text in json.load(sys.stdin)["input"]:
    r = Requirement(text)
    specs = list(r.specifier)
    exact = specs[0].version if len(specs) == 1 and specs[0].operator == "==" else None
    out.append({"name": r.name, "version": exact})
print(json.dumps({"output": out}))
)"_s,
        input)
                                     .toArray();
    ASSERT_EQ(reference.size(), requirements.size());
    for (qsizetype i = 0; i < requirements.size(); ++i) {
        const auto ours = packageSpecFromRequirement(requirements.at(i));
        // An assertion and not an expectation, because the lines below dereference the result.
        ASSERT_TRUE(ours) << requirements.at(i).toStdString();
        const QJsonObject theirs = reference.at(i).toObject();
        EXPECT_EQ(ours->name, theirs[u"name"_s].toString()) << requirements.at(i).toStdString();
        const QJsonValue version = theirs[u"version"_s];
        EXPECT_EQ(ours->version, version.isString() ? std::optional(version.toString()) : std::nullopt)
            << requirements.at(i).toStdString();
    }
}

TEST(PythonProjectTest, VersionFilePins)
{
    const QList<std::pair<QString, std::optional<QString>>> cases{
        {u"3.12.4\n"_s, u"3.12.4"_s},
        {u"3.12.4\r\n"_s, u"3.12.4"_s},
        {u"# pinned\n\n  cpython@3.11\n"_s, u"3.11"_s},
        {u"3.13rc1"_s, u"3.13"_s},
        {u"pypy3.10"_s, std::nullopt},
        {u"system"_s, std::nullopt},
        {u"3.12.4.1\n3.12\n"_s, std::nullopt},
        {u""_s, std::nullopt},
    };
    for (const auto& [text, pin] : cases)
        EXPECT_EQ(PythonProject::pythonVersionPin(text), pin) << text.toStdString();
}

TEST(PythonProjectTest, FindsTheNearestProjectWithinTheHomeFolder)
{
    QTemporaryDir folder;
    const QString home = folder.path() + u"/home"_s;
    // An empty environment, so that a UV_PROJECT_ENVIRONMENT set on the machine running the test
    // can't change which interpreter is found.
    const QProcessEnvironment none;
    writeFile(home + u"/papers/study/paper.lumivarka/manuscript.md"_s, "# Study\n");
    writeFile(home + u"/papers/study/pyproject.toml"_s, "[project]\r\nname = \"study\"\r\n");
    writeFile(home + u"/papers/study/.python-version"_s, "3.12\r\n");
    writeFile(home + u"/papers/study/uv.lock"_s, "");
    writeScript(home + u"/papers/study/.venv/bin/python3"_s, u"3.12.4"_s);

    // The search starts from a file one folder below the project and has to climb to the folder
    // with pyproject.toml.
    const auto project = PythonProject::find(home + u"/papers/study/paper.lumivarka/manuscript.md"_s, home, none);
    ASSERT_TRUE(project);
    EXPECT_EQ(project->root, home + u"/papers/study"_s);
    EXPECT_EQ(project->name, u"study"_s) << "CRLF lines read as lines";
    EXPECT_EQ(project->pythonVersionFilePin, u"3.12"_s);
    EXPECT_TRUE(project->hasLockFile);
    EXPECT_EQ(project->interpreter, home + u"/papers/study/.venv/bin/python3"_s);

    QProcessEnvironment custom;
    custom.insert(u"UV_PROJECT_ENVIRONMENT"_s, u"env-py"_s);
    // The variable replaces .venv and is not tried in addition to it: the interpreter in .venv
    // still exists, yet nothing is found until env-py has one. A relative name is taken from the
    // project's root.
    EXPECT_EQ(PythonProject::projectInterpreter(home + u"/papers/study"_s, custom), std::nullopt);
    writeScript(home + u"/papers/study/env-py/bin/python3"_s, u"3.12.4"_s);
    EXPECT_EQ(PythonProject::projectInterpreter(home + u"/papers/study"_s, custom),
        home + u"/papers/study/env-py/bin/python3"_s);

    // A repository ends the search; the home folder itself is never a project.
    writeFile(home + u"/requirements.txt"_s, "numpy\n");
    writeFile(home + u"/repo/.git/HEAD"_s, "ref: main\n");
    writeFile(home + u"/repo/notes/paper.md"_s, "x");
    // The climb from notes ends at repo, which holds .git but no project files, so the
    // requirements.txt in the home folder above is not reached.
    EXPECT_EQ(PythonProject::find(home + u"/repo/notes/paper.md"_s, home, none), std::nullopt);
    writeFile(home + u"/other/deep/paper.md"_s, "x");
    // No repository stands in the way here, so this one shows that the home folder's own
    // requirements.txt doesn't make it a project.
    EXPECT_EQ(PythonProject::find(home + u"/other/deep/paper.md"_s, home, none), std::nullopt);
    EXPECT_EQ(PythonProject::find(home + u"/missing/paper.md"_s, home, none), std::nullopt);

    writeFile(home + u"/reqs/requirements.txt"_s, "numpy\n");
    // The start may be a folder as well as a file. A requirements.txt alone is enough for a
    // project, which then has no manifest, takes its name from the folder, and here has no
    // interpreter of its own because no environment was made in it.
    const auto plain = PythonProject::find(home + u"/reqs"_s, home, none);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->manifest, std::nullopt);
    EXPECT_EQ(plain->name, u"reqs"_s);
    EXPECT_FALSE(plain->hasOwnInterpreter());
}

} // namespace
