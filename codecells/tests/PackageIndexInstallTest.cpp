// Installs before a run against a package index on 127.0.0.1, through the
// real native workers: a tiny wheel behind a simple index for Python, a tiny
// source package in a CRAN-like repository for R, both built by the test.
// A package the index has is installed and loads in the next run; one it
// lacks fails on the cell, and the next run tries again.

#include "codecells/PackageInstall.h"
#include "compute/ComputeRunStream.h"
#include "compute/ComputeRuntime.h"
#include "richtext/CodeBlockTextAttachment.h"
#include "runtime/NativeProcessRuntimeLaunchers.h"
#include "runtime/NativeProcessTransport.h"
#include "runtime/NativeProcessTransportFactory.h"
#include "runtime/RuntimeResolution.h"

#include "FixtureHttpServer.h"
#include "ScriptedRuntime.h"
#include "testing/Waiting.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace lumivarka;
using lumivarka::testing::FixtureHttpServer;
using lumivarka::testing::spinUntil;

namespace {

// Makes missing parent folders first and counts a short write as a failure.
bool writeText(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

// A file that can't be opened gives the same empty bytes as an empty one, so callers that need the
// file check for content.
QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs a program to its end; its combined output when it failed.
std::optional<QString> runProgram(const QString& program, const QStringList& arguments, const QString& folder = {})
{
    QProcess process;
    // Merged, so that what the program wrote to standard error is part of the returned message.
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (!folder.isEmpty())
        process.setWorkingDirectory(folder);
    process.start(program, arguments);
    // A program that can't be started, one that runs past two minutes, a crash and a non-zero exit
    // code all count as failures. No value means success.
    if (!process.waitForFinished(120'000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return program + u": "_s + QString::fromUtf8(process.readAll());
    return std::nullopt;
}

// One paper's native runtime over this machine's interpreters, with its
// folders in a temporary folder; the web engine is never used.
struct NativeRuntime {
    // Declared first and so removed last, after the members that keep files in it are gone.
    QTemporaryDir folder;
    PreferencesStore defaults{folder.filePath(u"prefs.ini"_s)};
    std::shared_ptr<lumivarka::testing::TrustingEditor> editor = std::make_shared<lumivarka::testing::TrustingEditor>();
    std::unique_ptr<ComputeRuntime> runtime;

    // The variables choose the interpreter and the worker script; a language left out keeps what
    // the system's own environment says.
    explicit NativeRuntime(const QMap<QString, QString>& variables)
    {
        RuntimeResolution resolution = RuntimeResolution::system();
        // Inserted over the system's environment, so a variable given here replaces one the
        // machine already has.
        for (auto it = variables.cbegin(); it != variables.cend(); ++it)
            resolution.environment.insert(it.key(), it.value());
        // Only a pointer is handed on, so the store has to outlive the runtime. It does, as a
        // member that is destroyed after the destructor has ended the runtime.
        resolution.preferences = &defaults;
        resolution.dataFolder = folder.filePath(u"data"_s);
        resolution.homeFolder = folder.filePath(u"home"_s);
        resolution.temporaryFolder = folder.filePath(u"tmp"_s);
        QDir().mkpath(resolution.temporaryFolder);
        auto factory
            = std::make_shared<NativeProcessTransportFactory>(std::make_shared<lumivarka::testing::ScriptedEngine>(),
                std::make_shared<NativeProcessRuntimeLaunchers>(resolution));
        runtime
            = std::make_unique<ComputeRuntime>(ComputeConfiguration{}, factory, QUuid::createUuid(), editor, defaults);
    }
    ~NativeRuntime()
    {
        // Ending the runtime comes first, then a wait for its child processes of the usual stop
        // grace and half a second more. Only after that are the members destroyed, so the folder
        // isn't removed under a worker that is still stopping.
        runtime.reset();
        lumivarka::testing::spinUntilChildProcessesEnd(
            NativeProcessTransport::defaultStopGrace + std::chrono::milliseconds(500));
    }

    // The run's standard output, or its error.
    QString run(const QString& code, ComputeLanguage language)
    {
        std::optional<ComputeResult> result;
        runtime->run(code, language, [&](const ComputeResult& done) { result = done; });
        // A run that never answers gives a text of its own, so the caller's comparison fails with
        // a readable value.
        if (!spinUntil([&] { return result.has_value(); }))
            return u"<no answer>"_s;
        // The prefix sets an error apart from output; expected values that start with "error: "
        // rely on it.
        return result->error ? u"error: "_s + result->error->message() : result->stdoutText;
    }
};

struct InstallCase {
    const char* name;
    QString package;
    bool succeeds;
};

// Installs `package` before a run on a cell and says what the cell shows.
QString installOnCell(PackageInstall& install, NativeRuntime& native, ComputeLanguage language, const QString& package,
    const QString& index, const std::shared_ptr<CodeBlockTextAttachment>& cell)
{
    // Waits for the install to end and returns the cell's output: a warning if the package
    // couldn't be installed, nothing if it could.
    bool done = false;
    install.installRequired(language, {PackageSpec{package, std::nullopt}}, index, false, *native.runtime, cell,
        [&](std::optional<ComputeError> error) {
            // The callback gets no error even when the install failed, since the run then goes on;
            // the failure shows only in the cell's output.
            EXPECT_FALSE(error.has_value()) << "an install failure never ends the run";
            done = true;
        });
    EXPECT_TRUE(spinUntil([&] { return done; }));
    return cell->outputText;
}

} // namespace

TEST(PackageIndexInstallTest, PythonInstallsTheIndexsWheelAndShowsWhatTheIndexLacks)
{
    // The path is set when the tests are built and may be empty, so it is checked before use and
    // the test skipped if there is no such interpreter.
    const QString python = QStringLiteral(LUMIVARKA_SYSTEM_PYTHON3);
    if (python.isEmpty() || !QFileInfo(python).isExecutable())
        GTEST_SKIP() << "Debian's python3 is not installed";
    QTemporaryDir work;
    // An environment of its own (the system's packages visible, pip
    // included), so that the install never touches the machine's Python.
    const QString venv = work.filePath(u"venv"_s);
    // Made without a pip of its own, the environment uses the one among the system's packages. The
    // check that follows skips the test where the system has none either.
    if (const auto failed
        = runProgram(python, {u"-m"_s, u"venv"_s, u"--system-site-packages"_s, u"--without-pip"_s, venv}))
        GTEST_SKIP() << "no environment could be made: " << failed->toStdString();
    if (runProgram(venv + u"/bin/python"_s, {u"-m"_s, u"pip"_s, u"--version"_s}).has_value())
        GTEST_SKIP() << "pip is not installed";

    // The wheel: one module and the metadata pip reads.
    const QString wheelName = u"lumivarka_fixture_tiny-1.0-py3-none-any.whl"_s;
    // The installer reads package, version and tags from this name: version 1.0, for any Python 3,
    // with no ABI or platform bound to it.
    const QString wheel = work.filePath(wheelName);
    // A wheel is a zip archive, so Python's own zipfile can write it with no build tools. RECORD
    // goes in last and lists the three other files and itself, with the hash and size fields left
    // empty. VALUE is worked out when the module is loaded, so the 42 printed at the end shows
    // that the module really ran.
    ASSERT_EQ(
        runProgram(python,
            {u"-c"_s,
                u"import sys, zipfile\n"
                "info = 'lumivarka_fixture_tiny-1.0.dist-info/'\n"
                "files = {'lumivarka_fixture_tiny/__init__.py': 'VALUE = 41 + 1\\n',\n"
                "  info + 'METADATA': 'Metadata-Version: 2.1\\nName: lumivarka-fixture-tiny\\nVersion: 1.0\\n',\n"
                "  info + 'WHEEL': 'Wheel-Version: 1.0\\nGenerator: fixture\\nRoot-Is-Purelib: true\\nTag: "
                "py3-none-any\\n'}\n"
                "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                "    for name, text in files.items(): z.writestr(name, text)\n"
                "    z.writestr(info + 'RECORD', ''.join(n + ',,\\n' for n in list(files) + [info + 'RECORD']))\n"_s,
                wheel}),
        std::nullopt);
    const QByteArray wheelBytes = readBytes(wheel);
    // Guards the rest of the test: the digest and the answer below would otherwise be made from no
    // bytes.
    ASSERT_FALSE(wheelBytes.isEmpty());

    FixtureHttpServer index;
    // The digest goes into the link's fragment, which pip compares with the bytes it downloads; it
    // therefore has to be taken from the finished wheel.
    const QByteArray digest = QCryptographicHash::hash(wheelBytes, QCryptographicHash::Sha256).toHex();
    // The page is asked for under the normalised name, with hyphens, while the file keeps its
    // underscores. No page is set up for lumivarka-fixture-missing, and that is what makes it a
    // package the index lacks.
    index.answer("/simple/lumivarka-fixture-tiny/",
        {.body = "<!DOCTYPE html><html><body><a href=\"/files/" + wheelName.toUtf8() + "#sha256=" + digest + "\">"
                + wheelName.toUtf8() + "</a></body></html>",
            .contentType = "text/html"});
    index.answer("/files/" + wheelName.toUtf8(), {.body = wheelBytes, .contentType = "application/octet-stream"});

    // The worker runs on the environment's python, so pip installs there and the later import
    // looks there.
    NativeRuntime native({{u"LUMIVARKA_PYTHON"_s, venv + u"/bin/python"_s},
        {u"LUMIVARKA_WORKER"_s, QStringLiteral(LUMIVARKA_WORKER_SCRIPTS "/lumivarka_worker.py")}});
    PackageInstall install;
    const QString simple = index.url(u"/simple"_s).toString();

    // The worker starts with the first install; the module is not there yet.
    auto cell = std::make_shared<CodeBlockTextAttachment>();
    // The failing install goes first, on the cell used again below, so that the second one must
    // also cope with the warning left in it.
    const QString missing
        = installOnCell(install, native, ComputeLanguage::python, u"lumivarka-fixture-missing"_s, simple, cell);
    EXPECT_TRUE(missing.startsWith(u"⚠︎ Couldn't install lumivarka-fixture-missing: "_s)) << missing.toStdString();
    EXPECT_TRUE(missing.contains(u"No matching distribution found for lumivarka-fixture-missing"_s))
        << "the installer's own reason";
    // Nothing is remembered as installed after a failure; otherwise later runs would take the
    // package for present and skip it.
    EXPECT_FALSE(install.installedSpecs(ComputeLanguage::python).has_value()) << "the next run tries again";
    // Shows that the installer asked this index. The count is a lower bound, as an installer may
    // ask for a page more than once.
    EXPECT_GE(index.requestCount("/simple/lumivarka-fixture-missing/"), 1);

    const QString installed
        = installOnCell(install, native, ComputeLanguage::python, u"lumivarka-fixture-tiny"_s, simple, cell);
    // An empty output also shows that the earlier warning was taken off the cell.
    EXPECT_TRUE(installed.isEmpty()) << installed.toStdString();
    EXPECT_GE(index.requestCount("/simple/lumivarka-fixture-tiny/"), 1);
    // The same worker that was running during the install has to find the new module, with no
    // restart asked for here.
    EXPECT_EQ(
        native.run(u"import lumivarka_fixture_tiny\nprint(lumivarka_fixture_tiny.VALUE)"_s, ComputeLanguage::python),
        u"42\n"_s);
}

TEST(PackageIndexInstallTest, RInstallsTheRepositorysSourcePackageAndShowsWhatItLacks)
{
    // As with Python above, the path comes from the build and may be empty.
    const QString rscript = QStringLiteral(LUMIVARKA_SYSTEM_RSCRIPT);
    if (rscript.isEmpty() || !QFileInfo(rscript).isExecutable())
        GTEST_SKIP() << "Rscript is not installed";
    QTemporaryDir work;
    const QString package = work.filePath(u"lumivarkafixturetiny"_s);
    // The fields R wants in a source package, with the name and version that the archive's file
    // name has to repeat.
    ASSERT_TRUE(writeText(package + u"/DESCRIPTION"_s,
        "Package: lumivarkafixturetiny\nVersion: 1.0\nTitle: Fixture\nDescription: A fixture package.\n"
        "Author: Fixture\nMaintainer: Fixture <fixture@example.org>\nLicense: MIT\n"));
    // Only exported names are visible after library(), so tiny_value has to be listed for the
    // final call to find it.
    ASSERT_TRUE(writeText(package + u"/NAMESPACE"_s, "export(tiny_value)\n"));
    ASSERT_TRUE(writeText(package + u"/R/tiny.R"_s, "tiny_value <- function() 41 + 1\n"));
    const QString archiveName = u"lumivarkafixturetiny_1.0.tar.gz"_s;
    // R looks for source packages under src/contrib below a repository's address, so the folder on
    // disk mirrors that layout.
    const QString contrib = work.filePath(u"src/contrib"_s);
    ASSERT_TRUE(QDir().mkpath(contrib));
    // Packed from the work folder, so the paths in the archive start with the package's folder, as
    // R expects of a source package.
    ASSERT_EQ(runProgram(u"tar"_s, {u"czf"_s, contrib + u"/"_s + archiveName, u"lumivarkafixturetiny"_s}, work.path()),
        std::nullopt);
    // The repository's index in each form R may ask for.
    ASSERT_EQ(runProgram(rscript,
                  {u"--vanilla"_s, u"-e"_s, u"tools::write_PACKAGES(tail(commandArgs(TRUE), 1), type = 'source')"_s,
                      contrib}),
        std::nullopt);

    FixtureHttpServer repository;
    // Serves what the folder holds at this moment, so the archive and its index must both have
    // been written before.
    for (const QString& file : QDir(contrib).entryList(QDir::Files))
        repository.answer("/src/contrib/" + file.toUtf8(),
            {.body = readBytes(contrib + u"/"_s + file), .contentType = "application/octet-stream"});

    NativeRuntime native({{u"LUMIVARKA_RSCRIPT"_s, rscript},
        {u"LUMIVARKA_R_WORKER"_s, QStringLiteral(LUMIVARKA_WORKER_SCRIPTS "/lumivarka_worker.R")}});
    PackageInstall install;
    // The root of the repository, without src/contrib, which R adds itself.
    const QString repos = repository.url(QString()).toString();

    auto cell = std::make_shared<CodeBlockTextAttachment>();
    const QString missing
        = installOnCell(install, native, ComputeLanguage::r, u"lumivarkafixturemissing"_s, repos, cell);
    // Only the start is compared here, because the reason after the colon is R's own wording.
    EXPECT_TRUE(missing.startsWith(u"⚠︎ Couldn't install lumivarkafixturemissing: "_s)) << missing.toStdString();
    EXPECT_FALSE(install.installedSpecs(ComputeLanguage::r).has_value());

    const QString installed
        = installOnCell(install, native, ComputeLanguage::r, u"lumivarkafixturetiny"_s, repos, cell);
    EXPECT_TRUE(installed.isEmpty()) << installed.toStdString();
    // The archive is fetched exactly once: the failed install before it asked for another package.
    EXPECT_EQ(repository.requestCount("/src/contrib/" + archiveName.toUtf8()), 1);
    // R's cat adds no line break, so the output is 42 alone where Python's print gave 42 and a
    // line break.
    EXPECT_EQ(native.run(u"library(lumivarkafixturetiny)\ncat(tiny_value())"_s, ComputeLanguage::r), u"42"_s);
}

// Writes files through each installed interpreter's worker. The paths /data and /src have to end
// up in the two folders the worker names in its environment, and a path that leads elsewhere has
// to be refused with an answer and leave no file.
TEST(NativeWorkerFilesTest, DataFilesLandInThePapersOwnFoldersAndEveryWriteIsAnswered)
{
    const QString python = QStringLiteral(LUMIVARKA_SYSTEM_PYTHON3);
    const QString rscript = QStringLiteral(LUMIVARKA_SYSTEM_RSCRIPT);
    struct Worker {
        ComputeLanguage language;
        QString interpreter;
        QMap<QString, QString> variables;
        // Code in the worker's language that prints the data folder and the script folder with a
        // bar between them.
        QString readRoots;
    };
    // An interpreter that isn't installed is left out, so one of the two is enough for the test to
    // run.
    QList<Worker> workers;
    if (!python.isEmpty() && QFileInfo(python).isExecutable())
        workers.append({ComputeLanguage::python, python,
            {{u"LUMIVARKA_PYTHON"_s, python},
                {u"LUMIVARKA_WORKER"_s, QStringLiteral(LUMIVARKA_WORKER_SCRIPTS "/lumivarka_worker.py")}},
            u"import os\nprint(os.environ['LUMIVARKA_DATA_ROOT'] + '|' + os.environ['LUMIVARKA_SRC_ROOT'])"_s});
    if (!rscript.isEmpty() && QFileInfo(rscript).isExecutable())
        workers.append({ComputeLanguage::r, rscript,
            {{u"LUMIVARKA_RSCRIPT"_s, rscript},
                {u"LUMIVARKA_R_WORKER"_s, QStringLiteral(LUMIVARKA_WORKER_SCRIPTS "/lumivarka_worker.R")}},
            u"cat(paste0(Sys.getenv('LUMIVARKA_DATA_ROOT'), '|', Sys.getenv('LUMIVARKA_SRC_ROOT')))"_s});
    if (workers.isEmpty())
        GTEST_SKIP() << "neither python3 nor Rscript is installed";

    for (const Worker& worker : workers) {
        SCOPED_TRACE(rawValue(worker.language).toStdString());
        // Made anew in each pass, so every worker gets folders of its own and the last one's
        // processes have ended before the next begins.
        NativeRuntime native(worker.variables);
        // Trimmed because Python's print ends the line, which would otherwise become part of the
        // second path.
        const QStringList roots = native.run(worker.readRoots, worker.language).trimmed().split(u'|');
        // An error or a run without an answer normally has no bar in it and gives one piece, so
        // this stops before roots[1] is read.
        ASSERT_EQ(roots.size(), 2) << roots.join(u'|').toStdString();
        // The folder must lie inside the test's own temporary one, so the writes below stay out of
        // the user's files.
        ASSERT_TRUE(roots[0].startsWith(native.folder.path())) << roots[0].toStdString();

        // Files go directly into the two folders: a path with .. in it, one with a subfolder and
        // an absolute path of the computer are each refused. The last of these lies in the test's
        // own folder, where a file written by mistake is found and later removed.
        const struct {
            const char* name;
            QString path;
            std::optional<QString> landsAt; // none: refused
        } cases[] = {
            {"a data file", u"/data/m.csv"_s, roots[0] + u"/m.csv"_s},
            {"a script", u"/src/fit.py"_s, roots[1] + u"/fit.py"_s},
            {"out of the data folder", u"/data/../escaped.csv"_s, std::nullopt},
            {"a folder below it", u"/data/sub/m.csv"_s, std::nullopt},
            {"elsewhere on the computer", native.folder.filePath(u"elsewhere.csv"_s), std::nullopt},
        };
        for (const auto& c : cases) {
            // The outer optional tells whether an answer came at all, the expected inside it
            // whether the write was accepted. A refusal must set the first without the second.
            std::optional<std::expected<void, ComputeError>> written;
            native.runtime->writeFile(c.path, "1,2\n", worker.language,
                [&](std::expected<void, ComputeError> outcome) { written = outcome; });
            ASSERT_TRUE(spinUntil([&] { return written.has_value(); })) << c.name << ": every write is answered";
            EXPECT_EQ(written->has_value(), c.landsAt.has_value()) << c.name;
            if (c.landsAt.has_value()) {
                // Read straight from the disk, not through the worker, so the file is known to be
                // at the real path.
                EXPECT_EQ(readBytes(*c.landsAt), "1,2\n") << c.name;
            }
        }
        // The data folder's parent is where /data/../escaped.csv would land if .. were followed. A
        // refusal that had still written the file would be caught here.
        EXPECT_FALSE(QFileInfo::exists(QFileInfo(roots[0]).absolutePath() + u"/escaped.csv"_s));
        EXPECT_FALSE(QFileInfo::exists(native.folder.filePath(u"elsewhere.csv"_s)));
    }
}

// Stages a table and a script, then has code in each language read them by the paths /data and
// /src, through several of the language's own ways to open a file.
TEST(NativeWorkerFilesTest, CodeReadsTheStagedFilesAtTheirRuntimePaths)
{
    const QString python = QStringLiteral(LUMIVARKA_SYSTEM_PYTHON3);
    const QString rscript = QStringLiteral(LUMIVARKA_SYSTEM_RSCRIPT);
    struct Reader {
        const char* name;
        QString code;
        // Which of the two is meant is told by the "error: " prefix that NativeRuntime::run puts
        // before an error's message.
        QString expected; // the run's output, or the start of its error
    };
    struct Worker {
        ComputeLanguage language;
        QMap<QString, QString> variables;
        QList<Reader> readers;
    };
    QList<Worker> workers;
    if (!python.isEmpty() && QFileInfo(python).isExecutable()) {
        // The expected values follow from the staged x.csv with the lines a,b then 1,2 then 3,4:
        // its second word is 1,2, it has three commas, and it is 12 bytes long with its line
        // breaks. The script sets fitted to 7.
        Worker worker{ComputeLanguage::python,
            {{u"LUMIVARKA_PYTHON"_s, python},
                {u"LUMIVARKA_WORKER"_s, QStringLiteral(LUMIVARKA_WORKER_SCRIPTS "/lumivarka_worker.py")}},
            {
                {"open", u"print(open('/data/x.csv').read().split()[1])"_s, u"1,2\n"_s},
                {"bytes and pathlib",
                    u"import pathlib\nprint(open(b'/data/x.csv', 'rb').read()[:3], "
                    "pathlib.Path('/data/x.csv').read_text().count(','))"_s,
                    u"b'a,b' 3\n"_s},
                {"existence and size",
                    u"import os\nprint(os.path.exists('/data/x.csv'), "
                    "os.path.isfile('/src/fit.py'), os.path.getsize('/data/x.csv'))"_s,
                    u"True True 12\n"_s},
                {"a script file", u"exec(open('/src/fit.py').read())\nprint(fitted)"_s, u"7\n"_s},
                {"a file the paper lacks", u"open('/data/absent.csv')"_s, u"error: FileNotFoundError"_s},
                {"no way out of the folder", u"open('/data/../x.csv')"_s, u"error: FileNotFoundError"_s},
            }};
        // Asked of the same interpreter the worker uses, so the row is added only where the import
        // can work. Column b holds 2 and 4, hence 6.
        if (runProgram(python, {u"-c"_s, u"import pandas"_s}) == std::nullopt)
            worker.readers.append(
                {"pandas", u"import pandas\nprint(int(pandas.read_csv('/data/x.csv')['b'].sum()))"_s, u"6\n"_s});
        workers.append(worker);
    }
    // The same two files serve R: column b again sums to 6, scan splits at white space into three
    // items, and the line fitted = 7 is valid R as well as Python. The saveRDS row also writes a
    // file, which is looked for on disk at the end.
    if (!rscript.isEmpty() && QFileInfo(rscript).isExecutable())
        workers.append({ComputeLanguage::r,
            {{u"LUMIVARKA_RSCRIPT"_s, rscript},
                {u"LUMIVARKA_R_WORKER"_s, QStringLiteral(LUMIVARKA_WORKER_SCRIPTS "/lumivarka_worker.R")}},
            {
                {"read.csv", u"cat(sum(read.csv('/data/x.csv')$b))"_s, u"6"_s},
                {"readLines and scan",
                    u"cat(readLines('/data/x.csv')[2], length(scan('/data/x.csv', what = '', "
                    "quiet = TRUE)))"_s,
                    u"1,2 3"_s},
                {"file queries", u"cat(file.exists('/data/x.csv', '/data/absent.csv'), file.size('/data/x.csv'))"_s,
                    u"TRUE FALSE 12"_s},
                {"a saved object", u"saveRDS(list(k = 5), '/data/kept.rds')\ncat(readRDS('/data/kept.rds')$k)"_s,
                    u"5"_s},
                {"a script file", u"source('/src/fit.py')\ncat(fitted)"_s, u"7"_s},
                {"no way out of the folder", u"readLines('/data/../x.csv')"_s, u"error: "_s},
            }});
    if (workers.isEmpty())
        GTEST_SKIP() << "neither python3 nor Rscript is installed";

    for (const Worker& worker : workers) {
        SCOPED_TRACE(rawValue(worker.language).toStdString());
        // One runtime serves all readers of a language, so the files are staged once and stay in
        // place between the runs.
        NativeRuntime native(worker.variables);
        // The files arrive as staging sends them.
        for (const auto& [path, bytes] : {std::pair{u"/data/x.csv"_s, QByteArray("a,b\n1,2\n3,4\n")},
                 std::pair{u"/src/fit.py"_s, QByteArray("fitted = 7\n")}}) {
            std::optional<std::expected<void, ComputeError>> written;
            native.runtime->writeFile(
                path, bytes, worker.language, [&](std::expected<void, ComputeError> outcome) { written = outcome; });
            ASSERT_TRUE(spinUntil([&] { return written.has_value(); }));
            // Checked after the answer is known to be there; a file that wasn't staged would make
            // each reader below fail for the wrong reason.
            ASSERT_TRUE(written->has_value()) << written->error().message().toStdString();
        }
        // Beside the data folder, where "/data/../x.csv" would land if the
        // mapping let ".." through.
        const QString roots = native.run(worker.language == ComputeLanguage::python
                ? u"import os\nprint(os.environ['LUMIVARKA_DATA_ROOT'])"_s
                : u"cat(Sys.getenv('LUMIVARKA_DATA_ROOT'))"_s,
            worker.language);
        // With this file in place, a path that got out through .. would open and read "outside"
        // instead of failing, so the rows that expect an error can tell the difference.
        ASSERT_TRUE(writeText(QFileInfo(roots.trimmed()).absolutePath() + u"/x.csv"_s, "outside\n"));

        for (const Reader& reader : worker.readers) {
            const QString output = native.run(reader.code, worker.language);
            // Error messages are compared by their start only, since the rest is the interpreter's
            // wording; output has to match in full.
            if (reader.expected.startsWith(u"error: "_s))
                EXPECT_TRUE(output.startsWith(reader.expected)) << reader.name << ": " << output.toStdString();
            else
                EXPECT_EQ(output, reader.expected) << reader.name;
        }
        // The R row for a saved object wrote this file. Python has no such row, so for it the
        // second condition holds.
        EXPECT_TRUE(QFileInfo::exists(QFileInfo(roots.trimmed()).filePath() + u"/kept.rds"_s)
            || worker.language != ComputeLanguage::r)
            << "what code writes at a runtime path lands in the paper's folder";
    }
}
