// The real compute page with the shipped engines, in Qt WebEngine: one page
// and one kernel per language for the whole suite, made by a paper's runtime
// that prefers the web engines, as a paper uses them.
// Packages beyond Pyodide's core come from a fixture server on this machine
// that serves wheels built here; its lock file gives one of them a wrong
// checksum. The same server is the R package repository, with pure-R
// packages built here by the machine's R; its index gives one of them a
// wrong checksum.

#include "compute/ComputeResult.h"
#include "compute/ComputeRuntime.h"
#include "compute/ComputeRuntimePreference.h"
#include "computeweb/ComputeLoopbackServer.h"
#include "computeweb/ComputeWebEngineFactory.h"
#include "computeweb/ComputeWebHost.h"
#include "export/docx/ZipArchiveWriter.h"
#include "platform/PreferencesStore.h"
#include "testing/Waiting.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace lumivarka;
using lumivarka::testing::spinUntil;

namespace {

// A plotting package in the shape the figure capture expects: figures by
// number that save themselves as a PNG, here one pixel.
const char* const fixturePyplot = R"(import base64
_PNG = base64.b64decode(
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==")
_figures = {}

class Figure:
    def __init__(self, number):
        self.number = number

    def savefig(self, buffer, format="png", dpi=None, bbox_inches=None):
        buffer.write(_PNG)

def figure(number=None):
    if number is None:
        number = max(_figures, default=0) + 1
    return _figures.setdefault(number, Figure(number))

def plot(*args, **kwargs):
    if not _figures:
        figure()

def get_fignums():
    return sorted(_figures)

def close(which="all"):
    _figures.clear()
)";

// Builds a pure-Python wheel in memory: the given files, followed by the metadata a wheel carries
// in its "<name>-0.0.1.dist-info" folder. An archive that can't be finished gives an empty array,
// which the package server would answer with a 404.
QByteArray wheel(const QString& name, const QList<std::pair<QString, QByteArray>>& files)
{
    docx::ZipArchiveWriter zip;
    const QString info = name + u"-0.0.1.dist-info/"_s;
    QList<std::pair<QString, QByteArray>> entries = files;
    entries.append({info + u"METADATA"_s, "Metadata-Version: 2.1\nName: " + name.toUtf8() + "\nVersion: 0.0.1\n"});
    entries.append(
        {info + u"WHEEL"_s, "Wheel-Version: 1.0\nGenerator: test\nRoot-Is-Purelib: true\nTag: py3-none-any\n"});
    entries.append({info + u"top_level.txt"_s, name.toUtf8() + "\n"});
    // RECORD lists each path with its hash and size left blank, as in "tinyecho.py,,". Its own row
    // is added by hand because it isn't among the entries while they are being listed, so it has
    // to be built after the other files are in place.
    QByteArray record;
    for (const auto& [path, data] : entries)
        record += path.toUtf8() + ",,\n";
    entries.append({info + u"RECORD"_s, record + info.toUtf8() + "RECORD,,\n"});
    for (const auto& [path, data] : entries)
        EXPECT_TRUE(zip.add(path, data, true));
    return zip.finish().value_or(QByteArray());
}

// The one spelling of a wheel's name, shared by the lock file, the keys of the served wheels and
// the request counts. For tinyecho it is "tinyecho-0.0.1-py3-none-any.whl"; the three have to
// agree for a package to be found and counted.
QString fileName(const QString& name)
{
    return name + u"-0.0.1-py3-none-any.whl"_s;
}

// An entry for the lock file's "packages" object. The checksum is hex text passed in by the caller
// rather than computed here, so that a test package can be listed with one that doesn't match its
// wheel. The file name is relative, and with no dependencies listed an import asks for this one
// package.
QJsonObject lockEntry(const QString& name, const QByteArray& sha256)
{
    return {{u"name"_s, name}, {u"version"_s, u"0.0.1"_s}, {u"file_name"_s, fileName(name)},
        {u"install_dir"_s, u"site"_s}, {u"sha256"_s, QString::fromLatin1(sha256)}, {u"package_type"_s, u"package"_s},
        {u"imports"_s, QJsonArray{name}}, {u"depends"_s, QJsonArray{}}, {u"unvendored_tests"_s, false},
        {u"shared_library"_s, false}};
}

// Creates the missing parent folders first. A failed open is recorded as a test failure and leaves
// only this function, not its caller.
void writeText(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// A pure-R package as a webR repository holds it: installed by the
// machine's R and packed as a gzip tar of the installed package's folder.
// Empty when R is not installed or the build failed.
QByteArray builtRPackage(const QString& folder, const QString& name, const QByteArray& word)
{
    // The fixture packages need a native R on the machine; without one the result is empty and the
    // caller leaves the R repository empty.
    const QString rscript = QStandardPaths::findExecutable(u"Rscript"_s);
    if (rscript.isEmpty())
        return {};
    const QString source = folder + u"/source/"_s + name;
    const QByteArray package = name.toUtf8();
    writeText(source + u"/DESCRIPTION"_s,
        "Package: " + package
            + "\nVersion: 0.0.1\nTitle: A Fixture\nDescription: A fixture.\nAuthor: A\nMaintainer: A <a@example.org>\n"
              "License: MIT\n");
    // The package has a single exported function, "<name>_word", which returns the given word.
    // Calling it therefore proves that this very package was installed and loaded.
    writeText(source + u"/NAMESPACE"_s, "export(" + package + "_word)\n");
    writeText(source + u"/R/word.R"_s, package + "_word <- function() \"" + word + "\"\n");
    const QString library = folder + u"/library"_s;
    const QString archive = folder + u'/' + name + u"_0.0.1.tgz"_s;
    // The library has to exist before R installs into it. Packages built under the same folder
    // share it, and each archive takes in only the subfolder named after its package.
    QDir().mkpath(library);
    QProcess build;
    // The paths travel as arguments instead of being pasted into the R code, so they need no
    // quoting there: a[1] is the source, a[2] the library, a[3] the archive and a[4] the package
    // name. Changing to the library first makes the paths in the archive start at the package's
    // folder, and means the archive path has to be absolute.
    build.start(rscript,
        {u"--vanilla"_s, u"-e"_s,
            u"a <- commandArgs(TRUE); install.packages(a[1], lib = a[2], repos = NULL, type = 'source', quiet = TRUE); "
            "setwd(a[2]); tar(a[3], a[4], compression = 'gzip', tar = 'internal')"_s,
            source, library, archive, name});
    // Waiting also fails when the process could not be started, so that case, a build longer than
    // two minutes and a nonzero exit all end in the same empty result.
    if (!build.waitForFinished(120'000) || build.exitCode() != 0)
        return {};
    QFile built(archive);
    return built.open(QIODevice::ReadOnly) ? built.readAll() : QByteArray();
}

// One record of a repository's PACKAGES index. The blank line at its end separates it from the
// next, so the index is made by joining records. As in the lock entry, the checksum comes from the
// caller and may be a wrong one on purpose.
QByteArray rIndexEntry(const QString& name, const QByteArray& sha256)
{
    return "Package: " + name.toUtf8()
        + "\nVersion: 0.0.1\nDepends: R (>= 4.0.0)\nNeedsCompilation: no\nSHA256: " + sha256 + "\n\n";
}

// Runs a cell and blocks, with the event loop turning, until its stream is finished, then folds
// the events in order into one result. If the wait runs out, the failure is recorded with the code
// as its message and the result holds whatever had arrived by then.
ComputeResult runToEnd(ComputeKernel& kernel, const QString& code)
{
    const std::shared_ptr<ComputeRunStream> stream = kernel.run(code, std::nullopt);
    EXPECT_TRUE(spinUntil([&] { return stream->isFinished(); })) << code.toStdString();
    ComputeResult result;
    for (const ComputeEvent& event : stream->events())
        result.fold(event);
    return result;
}

// Turns a call that reports through a completion into a blocking one. The caller's function
// receives the completion and passes it to the kernel; the event loop turns until it has been
// called. When it never is, a test failure is recorded and a time-out error comes back, so callers
// can always inspect the result.
std::expected<void, ComputeError> waitFor(const std::function<void(ComputeKernel::Completion)>& start)
{
    // Shared with the waiter, which a kernel may still call after a time-out.
    auto outcome = std::make_shared<std::optional<std::expected<void, ComputeError>>>();
    start([outcome](std::expected<void, ComputeError> result) { *outcome = result; });
    EXPECT_TRUE(spinUntil([&] { return outcome->has_value(); }));
    return outcome->value_or(std::unexpected(ComputeError::timeout()));
}

// The web factory, keeping the transport it made for the test to look at.
class KeptWebEngineFactory : public ComputeWebEngineFactory {
public:
    using ComputeWebEngineFactory::ComputeWebEngineFactory;

    // The override sees the transport at the moment the runtime asks for it. A later call would
    // replace the kept one, so "made" is the latest transport, and it is null until the first
    // call.
    std::shared_ptr<ComputeTransport> makeWebTransport(const ComputeConfiguration& configuration) override
    {
        made = ComputeWebEngineFactory::makeWebTransport(configuration);
        return made;
    }

    std::shared_ptr<ComputeTransport> made;
};

// Holds the one runtime, page and pair of kernels that the whole suite shares. Variables, loaded
// packages and request counts therefore carry over from test to test: a test that counts fetches
// relies on no earlier one having loaded the same package. Setup returns early when the engines
// are absent, which leaves "host" null and makes SetUp skip each test.
class ComputeEnginesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        const QString shipped = defaultComputeEnginesDirectory();
        if (!QFile::exists(shipped + u"/pyodide/pyodide.asm.wasm"_s))
            return;
        folder = new QTemporaryDir;
        // The shipped engines, with a lock file that knows the fixture's
        // packages (and nothing else of the package base can be fetched).
        const QDir pyodide(folder->filePath(u"engines/pyodide"_s));
        // Making the pyodide folder also makes the "engines" folder above it, which has to exist
        // before webR can be linked into it. webR is linked as a whole, but Pyodide file by file,
        // because its lock file is replaced by one written below.
        QDir().mkpath(pyodide.path());
        QFile::link(shipped + u"/webr"_s, folder->filePath(u"engines/webr"_s));
        for (const QString& name : QDir(shipped + u"/pyodide"_s).entryList(QDir::Files)) {
            if (name != u"pyodide-lock.json"_s)
                QFile::link(shipped + u"/pyodide/"_s + name, pyodide.filePath(name));
        }
        // The wheels are keyed by the path they will be requested under. They have to be built
        // before the lock file is written, since their checksums go into it.
        wheels.insert(fileName(u"matplotlib"_s),
            wheel(u"matplotlib"_s,
                {{u"matplotlib/__init__.py"_s, "def use(*args, **kwargs):\n    pass\n"},
                    {u"matplotlib/pyplot.py"_s, fixturePyplot}}));
        wheels.insert(fileName(u"tinyecho"_s), wheel(u"tinyecho"_s, {{u"tinyecho.py"_s, "WORD = 'echo'\n"}}));
        wheels.insert(fileName(u"tinybad"_s), wheel(u"tinybad"_s, {{u"tinybad.py"_s, "WORD = 'bad'\n"}}));
        const auto sha
            = [](const QByteArray& data) { return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex(); };
        QFile lockFile(shipped + u"/pyodide/pyodide-lock.json"_s);
        ASSERT_TRUE(lockFile.open(QIODevice::ReadOnly));
        QJsonObject lock = QJsonDocument::fromJson(lockFile.readAll()).object();
        QJsonObject packages = lock.value(u"packages"_s).toObject();
        // Inserting replaces an entry of the same name, so an import of matplotlib gets the small
        // fixture whatever the shipped lock file says about that package.
        packages.insert(u"matplotlib"_s, lockEntry(u"matplotlib"_s, sha(wheels.value(fileName(u"matplotlib"_s)))));
        packages.insert(u"tinyecho"_s, lockEntry(u"tinyecho"_s, sha(wheels.value(fileName(u"tinyecho"_s)))));
        // The checksum of some other text: the server does deliver this wheel, and the engine is
        // expected to refuse it after the fetch.
        packages.insert(u"tinybad"_s, lockEntry(u"tinybad"_s, sha("not the wheel")));
        // A package whose file lies where nothing answers, as when offline.
        QJsonObject unreachable = lockEntry(u"tinyoffline"_s, sha("never fetched"));
        unreachable.insert(u"file_name"_s, u"http://127.0.0.1:1/"_s + fileName(u"tinyoffline"_s));
        packages.insert(u"tinyoffline"_s, unreachable);
        lock.insert(u"packages"_s, packages);
        QFile written(pyodide.filePath(u"pyodide-lock.json"_s));
        ASSERT_TRUE(written.open(QIODevice::WriteOnly));
        written.write(QJsonDocument(lock).toJson(QJsonDocument::Compact));
        // Closing writes out what is still buffered, so the engine finds a complete lock file when
        // it starts.
        written.close();

        // The R repository, under "r/": the index and packages of whatever
        // R version webR asks for.
        const QByteArray tinyr = builtRPackage(folder->filePath(u"r"_s), u"tinyr"_s, "echo");
        const QByteArray tinyrbad = builtRPackage(folder->filePath(u"r"_s), u"tinyrbad"_s, "bad");
        // Both packages or neither: an empty table is what tells the R package test to skip, so a
        // half-filled one would make it fail instead.
        if (!tinyr.isEmpty() && !tinyrbad.isEmpty()) {
            rPackages.insert(u"tinyr_0.0.1.tgz"_s, tinyr);
            rPackages.insert(u"tinyrbad_0.0.1.tgz"_s, tinyrbad);
            rPackages.insert(u"PACKAGES"_s,
                rIndexEntry(u"tinyr"_s, sha(tinyr)) + rIndexEntry(u"tinyrbad"_s, sha("not the package")));
        }

        // Serves both kinds of package from memory. A path such as
        // "r/bin/emscripten/contrib/4.5/tinyr_0.0.1.tgz" is cut down to its last part and looked
        // up among the R files; any other path is looked up whole among the wheels. An unknown
        // name gives empty data and so a 404.
        packageServer = new ComputeLoopbackServer([](const QString& path, const QString&) {
            static const QRegularExpression inRepository(u"^r/bin/emscripten/contrib/[0-9.]+/([^/]+)$"_s);
            const auto repositoryFile = inRepository.match(path);
            const QByteArray data
                = repositoryFile.hasMatch() ? rPackages.value(repositoryFile.captured(1)) : wheels.value(path);
            // The page fetches these files from another origin than its own, so the browser engine
            // needs the allow-origin header before it lets the page read them.
            ComputeAssetResponse response{.data = data,
                .mimeType = u"application/octet-stream"_s,
                .headers = {{"Content-Type", "application/octet-stream"},
                    {"Content-Length", QByteArray::number(data.size())}, {"Access-Control-Allow-Origin", "*"}},
                .status = data.isEmpty() ? 404 : 200};
            // Counted under the full path, and also when the answer is a 404, so the tests can
            // tell a package that was refused from one that was never asked for.
            ++requests[path];
            return response;
        });
        ASSERT_TRUE(packageServer->listen());

        // The preference has to be in place before the runtime is built with this store: it is
        // what makes the runtime choose the web engines over native ones.
        preferences = new PreferencesStore(folder->filePath(u"preferences.ini"_s));
        preferences->setString(computeRuntimePreferenceKey, u"web"_s);
        auto factory = std::make_shared<KeptWebEngineFactory>(folder->filePath(u"engines"_s));
        // The server is already listening here, so its base address can be handed out. Wheels are
        // looked up directly under it and R packages under "r/", the prefix the handler above
        // matches.
        runtime = new ComputeRuntime(ComputeConfiguration{.pyodideBaseURL = packageServer->pageBase(),
                                         .rPackageRepositoryURL = packageServer->pageBase() + u"r/"_s},
            factory, QUuid::createUuid(), {}, *preferences);
        python = runtime->kernel(ComputeLanguage::python);
        r = runtime->kernel(ComputeLanguage::r);
        // Asking the runtime for its kernels comes first, because the factory must have made the
        // transport by the time it is read here. Setting "host" is also what lets the tests run,
        // since SetUp looks at nothing else.
        host = std::dynamic_pointer_cast<ComputeWebHost>(factory->made);
        ASSERT_TRUE(host) << "the runtime's web transport is the engine page";
        EXPECT_FALSE(runtime->usesNativeTransport(ComputeLanguage::python));
        EXPECT_FALSE(runtime->usesNativeTransport(ComputeLanguage::r));
    }

    // Takes things down in the reverse order of their use: the runtime is shut down and deleted,
    // the last reference held here to the page is dropped, and only then do the preferences, the
    // server and the folder with the engine links go. When setup returned early the pointers are
    // null and deleting them does nothing. The final wait lets events that are still queued run.
    static void TearDownTestSuite()
    {
        if (runtime)
            runtime->shutdown();
        delete runtime;
        host.reset();
        delete preferences;
        delete packageServer;
        delete folder;
        spinUntil([] { return false; }, std::chrono::milliseconds(200));
    }

    void SetUp() override
    {
        if (!host)
            GTEST_SKIP() << "The engines are not installed (scripts/install-deps.sh test).";
    }

    static inline QTemporaryDir* folder = nullptr;
    static inline QHash<QString, QByteArray> wheels;
    static inline QHash<QString, QByteArray> rPackages;
    static inline QHash<QString, int> requests;
    static inline ComputeLoopbackServer* packageServer = nullptr;
    static inline PreferencesStore* preferences = nullptr;
    static inline ComputeRuntime* runtime = nullptr;
    static inline std::shared_ptr<ComputeWebHost> host;
    static inline ComputeKernel* python = nullptr;
    static inline ComputeKernel* r = nullptr;
};

TEST_F(ComputeEnginesTest, PythonWarmsUpRunsKeepsItsVariablesAndPrints)
{
    ASSERT_TRUE(waitFor([](auto done) { python->warmUp(done); }));
    EXPECT_TRUE(host->isCrossOriginIsolated());

    // An assignment is a statement, so the cell has no value. The next cell multiplies the kept x,
    // 2 * 21, and its value comes back as the text "42".
    const ComputeResult assigned = runToEnd(*python, u"x = 2"_s);
    EXPECT_FALSE(assigned.error);
    EXPECT_FALSE(assigned.value);
    EXPECT_EQ(runToEnd(*python, u"x * 21"_s).value, u"42"_s);

    const ComputeResult printed = runToEnd(*python, u"print('hello')\nimport sys\nprint('oops', file=sys.stderr)"_s);
    EXPECT_EQ(printed.stdoutText, u"hello\n"_s);
    EXPECT_EQ(printed.stderrText, u"oops\n"_s);

    const ComputeResult raised = runToEnd(*python, u"1 / 0"_s);
    ASSERT_TRUE(raised.error);
    EXPECT_EQ(raised.error->kind, ComputeError::Kind::execution);
    EXPECT_TRUE(raised.error->reason.contains(u"ZeroDivisionError"_s));
}

struct PrintedCase {
    const char* name;
    QString code;
    QString printed;
};

// Each cell runs three times, each run followed by a run that writes without
// a line end, as the editor's value capture does; every run shows exactly
// what the cell printed, nothing left over from the run before.
void expectPrintedAsWritten(ComputeKernel& kernel, const QList<PrintedCase>& cells, const QString& capture)
{
    // Output held back from a cell without a line end, such as "open", would turn up at the start
    // of the capture that follows. Checking how the capture begins catches that, and the repeated
    // rounds also catch a capture leaking into the next cell.
    for (int round = 0; round < 3; ++round) {
        for (const PrintedCase& cell : cells) {
            SCOPED_TRACE(std::string(cell.name) + ", round " + std::to_string(round));
            const ComputeResult ran = runToEnd(kernel, cell.code);
            EXPECT_FALSE(ran.error) << ran.error->message().toStdString();
            EXPECT_EQ(ran.stdoutText, cell.printed);
            const ComputeResult captured = runToEnd(kernel, capture);
            EXPECT_TRUE(captured.stdoutText.startsWith(u"ZZZZZZ"_s)) << captured.stdoutText.toStdString();
        }
    }
}

TEST_F(ComputeEnginesTest, WhatACellPrintedIsWhatItShowsRunAfterRun)
{
    ASSERT_TRUE(waitFor([](auto done) { python->warmUp(done); }));
    // The first cell has to stay first: it sets zed to 'ZZ' * 3, which is the "ZZZZZZ" that each
    // capture writes and the check looks for.
    expectPrintedAsWritten(*python,
        {
            {"a line", u"zed = 'ZZ' * 3\nprint('line one')"_s, u"line one\n"_s},
            {"no line end", u"import sys\nsys.stdout.write('open')"_s, u"open"_s},
            {"two prints on one line", u"print('a', end='')\nprint('b')"_s, u"ab\n"_s},
            {"a loop", u"for i in range(3):\n    print(i)"_s, u"0\n1\n2\n"_s},
            {"not ASCII", u"print('é — ✓')"_s, u"é — ✓\n"_s},
            {"nothing", u"x = 1"_s, QString()},
        },
        u"import sys\nsys.stdout.write(zed)"_s);
    // The value capture's own output is all its own.
    EXPECT_EQ(runToEnd(*python, u"import sys\nsys.stdout.write(zed)"_s).stdoutText, u"ZZZZZZ"_s);

    ASSERT_TRUE(waitFor([](auto done) { r->warmUp(done); }));
    // The same order holds for R: the first cell defines the zed that the capture prints.
    expectPrintedAsWritten(*r,
        {
            {"cat", u"zed <- strrep('ZZ', 3)\ncat('line one\\n')"_s, u"line one\n"_s},
            {"print", u"print(1:3)"_s, u"[1] 1 2 3\n"_s},
            {"two cats", u"cat('a')\ncat('b\\n')"_s, u"ab\n"_s},
            {"nothing", u"x <- 1"_s, QString()},
        },
        u"cat(zed)"_s);
}

// A Python that ends its own process leaves the engine to be started afresh,
// as a native worker that died is: the run ends saying so, and the next
// cells run (on a fresh namespace).
TEST_F(ComputeEnginesTest, APythonThatEndsItsProcessIsRestartedAndTheNextCellsRun)
{
    ASSERT_TRUE(waitFor([](auto done) { python->warmUp(done); }));
    ASSERT_FALSE(runToEnd(*python, u"kept = 5"_s).error);
    // os._exit ends the process at once, without raising an exception that the engine could report
    // as an ordinary error. The stream is used directly because the last event itself is checked.
    const std::shared_ptr<ComputeRunStream> ended = python->run(u"import os\nos._exit(3)"_s, std::nullopt);
    ASSERT_TRUE(spinUntil([&] { return ended->isFinished(); })) << "noticed without Stop";
    ASSERT_EQ(ended->events().constLast().kind, ComputeEvent::Kind::failed);
    EXPECT_TRUE(ended->events().constLast().error.message().contains(u"Python stopped (exit status 3)"_s))
        << ended->events().constLast().error.message().toStdString();

    // The fresh engine loads while the next cell waits, and the cell hears
    // what is loading and how far it is before its own output.
    const std::shared_ptr<ComputeRunStream> next = python->run(u"print('again')"_s, std::nullopt);
    ASSERT_TRUE(spinUntil([&] { return next->isFinished(); }));
    QStringList progress;
    ComputeResult folded;
    // Walks the events in the order they came, so that output arriving before any progress line is
    // caught; folding them into a result would lose that order.
    for (const ComputeEvent& event : next->events()) {
        if (event.kind == ComputeEvent::Kind::progress) {
            progress.append(event.text);
        } else if (event.kind == ComputeEvent::Kind::stdoutText) {
            EXPECT_FALSE(progress.isEmpty()) << "progress comes before the output";
        }
        folded.fold(event);
    }
    EXPECT_FALSE(folded.error) << folded.error->message().toStdString();
    EXPECT_EQ(folded.stdoutText, u"again\n"_s);
    EXPECT_TRUE(progress.contains(u"Loading the Python engine (step 1 of 3)…"_s))
        << progress.join(u" | "_s).toStdString();
    // "kept" was set to 5 before the process ended, so a NameError shows that the old namespace
    // went with the old engine.
    const ComputeResult gone = runToEnd(*python, u"kept"_s);
    ASSERT_TRUE(gone.error) << "a fresh engine has a fresh namespace";
    EXPECT_TRUE(gone.error->reason.contains(u"NameError"_s));
    // The restarted engine keeps its figures working too.
    EXPECT_FALSE(runToEnd(*python, u"import matplotlib.pyplot as plt\nplt.plot([1])\nNone"_s).error);
}

// Offline, importing a package the engine has to fetch says so, in words,
// instead of the engine's own advice to call a package installer.
TEST_F(ComputeEnginesTest, AnImportThatCannotBeFetchedSaysThereIsNoConnection)
{
    ASSERT_TRUE(waitFor([](auto done) { python->warmUp(done); }));
    const ComputeResult failed = runToEnd(*python, u"import tinyoffline"_s);
    ASSERT_TRUE(failed.error);
    // The error and the error output are joined so that the installer's name is looked for in both
    // places where a person would see it.
    const QString shown = failed.error->message() + failed.stderrText;
    EXPECT_TRUE(failed.error->message().contains(u"tinyoffline couldn't be loaded: no network connection"_s))
        << shown.toStdString();
    EXPECT_FALSE(shown.contains(u"micropip"_s)) << shown.toStdString();
    EXPECT_FALSE(runToEnd(*python, u"1 + 1"_s).error) << "the engine goes on";
}

TEST_F(ComputeEnginesTest, AFigureDrawnWithThePlottingPackageComesBack)
{
    // In the fixture package the first plot call opens figure 1, since none is open, and figure()
    // then opens max + 1 = 2; the last plot adds none. That makes two images. The count relies on
    // earlier cells' figures having been closed.
    const ComputeResult drawn = runToEnd(*python,
        u"import matplotlib.pyplot as plt\nplt.plot([1, 2])\nplt.figure()"
        u"\nplt.plot([3])\nNone"_s);
    EXPECT_FALSE(drawn.error) << drawn.error->message().toStdString();
    ASSERT_EQ(drawn.plots.size(), 2);
    EXPECT_EQ(drawn.plots[0].mime, u"image/png"_s);
    EXPECT_EQ(QImage::fromData(drawn.plots[0].data).size(), QSize(1, 1));
    // Figures are closed once captured.
    EXPECT_TRUE(runToEnd(*python, u"plt.get_fignums()"_s).value == u"[]"_s);
}

TEST_F(ComputeEnginesTest, PackagesAreFetchedOnlyWhenImportedAndOnlyWithTheRightChecksum)
{
    // Holds only as long as no earlier test imports tinyecho, because the counts and the engine
    // are shared by the suite.
    EXPECT_EQ(requests.value(fileName(u"tinyecho"_s)), 0);
    const ComputeResult fetched = runToEnd(*python, u"import tinyecho\ntinyecho.WORD"_s);
    EXPECT_FALSE(fetched.error);
    EXPECT_EQ(fetched.value, u"'echo'"_s);
    EXPECT_EQ(requests.value(fileName(u"tinyecho"_s)), 1);
    // The output says where the package came from.
    EXPECT_TRUE(fetched.stderrText.contains(packageServer->pageBase() + fileName(u"tinyecho"_s)))
        << fetched.stderrText.toStdString();

    // One request shows that the wheel was really fetched, so the error comes from what was
    // delivered and not from a package that couldn't be found.
    const ComputeResult refused = runToEnd(*python, u"import tinybad\ntinybad.WORD"_s);
    EXPECT_EQ(requests.value(fileName(u"tinybad"_s)), 1);
    ASSERT_TRUE(refused.error);
    EXPECT_FALSE(refused.value);
}

TEST_F(ComputeEnginesTest, AnEndlessLoopIsInterruptedAndTheEngineGoesOn)
{
    ASSERT_TRUE(waitFor([](auto done) { python->warmUp(done); }));
    const std::shared_ptr<ComputeRunStream> stream
        = python->run(u"y = 5\nprint('looping')\nwhile True:\n    pass"_s, std::nullopt);
    // The printed line is the sign that the cell is running and about to enter its loop, with y
    // already set. Interrupting before that would test the other case, which follows below.
    ASSERT_TRUE(spinUntil([&] {
        return !stream->events().isEmpty() && stream->events().constFirst().kind == ComputeEvent::Kind::stdoutText;
    }));
    EXPECT_FALSE(stream->isFinished());
    python->interrupt();
    ASSERT_TRUE(spinUntil([&] { return stream->isFinished(); }));
    EXPECT_EQ(stream->events().constLast().kind, ComputeEvent::Kind::failed);
    EXPECT_EQ(stream->events().constLast().error.kind, ComputeError::Kind::cancelled);
    // The interrupted cell's earlier assignment survives: y is 5, so the value is 10. The rounds
    // below use the same y.
    EXPECT_EQ(runToEnd(*python, u"y * 2"_s).value, u"10"_s);

    // Asked for before the engine has even picked the run up.
    const std::shared_ptr<ComputeRunStream> early = python->run(u"while True:\n    pass"_s, std::nullopt);
    python->interrupt();
    ASSERT_TRUE(spinUntil([&] { return early->isFinished(); }));
    EXPECT_EQ(early->events().constLast().error.kind, ComputeError::Kind::cancelled);

    // One that comes as its run ends never reaches the next run.
    for (int round = 0; round < 5; ++round) {
        // The interrupt may land before, during or after such a short run, so how this run ends is
        // left open. What is fixed is that the following run is untouched and gives 5 + 1 = 6;
        // several rounds give the timing a chance to vary.
        const std::shared_ptr<ComputeRunStream> quick = python->run(u"1"_s, std::nullopt);
        python->interrupt();
        ASSERT_TRUE(spinUntil([&] { return quick->isFinished(); }));
        EXPECT_EQ(runToEnd(*python, u"y + 1"_s).value, u"6"_s) << "round " << round;
    }
}

TEST_F(ComputeEnginesTest, WrittenFilesAreThereAndAFailedWriteIsReportedFailed)
{
    // The folders "/data" and "/data/deep" are not made beforehand; writing the file has to create
    // them.
    EXPECT_TRUE(waitFor([](auto done) { python->writeFile(u"/data/deep/a.csv"_s, "x,y\n1,2\n", done); }));
    // The value is Python's repr of the string, hence the quotes and the line ends shown as a
    // backslash and an n.
    EXPECT_EQ(runToEnd(*python, u"open('/data/deep/a.csv').read()"_s).value, u"'x,y\\n1,2\\n'"_s);

    // "a.csv" is a file by now, so it can't serve as the folder of another file, and the write has
    // to fail.
    const auto failed = waitFor([](auto done) { python->writeFile(u"/data/deep/a.csv/b.csv"_s, "1", done); });
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().reason.startsWith(u"writeFile failed: "_s)) << failed.error().reason.toStdString();
}

// A large data file goes to each engine in pieces and arrives whole: the
// engine's own size and checksum of it. Two dozen pieces and a short last one
// show the pieces' order and ends; the memory a 200 MB file takes on the way
// is the data file staging benchmark's to measure.
TEST_F(ComputeEnginesTest, ALargeDataFileArrivesWholeInEachEngine)
{
    QTemporaryDir files;
    // 24 MiB and 4321 bytes, 25170145 in all, so that the file's length is no whole number of
    // mebibytes.
    const qint64 size = 24LL * 1024 * 1024 + 4321;
    const QString local = files.filePath(u"big.bin"_s);
    {
        QFile file(local);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.resize(size));
        // Marks where a piece ends and near the end, in a file otherwise
        // sparse.
        for (const qint64 at : {qint64(0), qint64(1024 * 1024 - 3), size / 2 + 11, size - 20}) {
            file.seek(at);
            file.write("mark" + QByteArray::number(at));
        }
    }
    // The expected checksum is taken from the local file, with the algorithm each engine is asked
    // to use.
    const auto digest = [&](QCryptographicHash::Algorithm algorithm) {
        QFile file(local);
        QCryptographicHash hash(algorithm);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly) && hash.addData(&file));
        return QString::fromLatin1(hash.result().toHex());
    };

    // The cell deletes its copy once it has been measured, so the file doesn't stay in the engine
    // for the tests that follow.
    ASSERT_TRUE(waitFor([&](auto done) { python->writeFileFrom(u"/data/big.bin"_s, local, done, {}); }));
    const ComputeResult inPython = runToEnd(*python,
        u"import hashlib, os\n"
        "h = hashlib.sha256()\n"
        "with open('/data/big.bin', 'rb') as f:\n"
        "    for piece in iter(lambda: f.read(1 << 20), b''):\n"
        "        h.update(piece)\n"
        "print(os.path.getsize('/data/big.bin'), h.hexdigest())\n"
        "os.remove('/data/big.bin')"_s);
    EXPECT_FALSE(inPython.error) << inPython.error->message().toStdString();
    EXPECT_EQ(inPython.stdoutText.trimmed(), QString::number(size) + u' ' + digest(QCryptographicHash::Sha256));

    ASSERT_TRUE(waitFor([&](auto done) { r->writeFileFrom(u"/data/big.bin"_s, local, done, {}); }));
    // The size is formatted without an exponent so that it compares with the plain digits of
    // QString::number, and invisible() keeps the result of the removal out of the output.
    const ComputeResult inR = runToEnd(*r,
        u"cat(format(file.size('/data/big.bin'), scientific = FALSE), unname(tools::md5sum('/data/big.bin')))\n"
        "invisible(file.remove('/data/big.bin'))"_s);
    EXPECT_FALSE(inR.error) << inR.error->message().toStdString();
    EXPECT_EQ(inR.stdoutText.trimmed(), QString::number(size) + u' ' + digest(QCryptographicHash::Md5));
}

TEST_F(ComputeEnginesTest, RPrintsItsLinesAndDrawsABasePlot)
{
    ASSERT_TRUE(waitFor([](auto done) { r->warmUp(done); }));
    const ComputeResult ran = runToEnd(*r, u"cat('one\\n')\ncat('two\\n')\nplot(1:10)"_s);
    EXPECT_FALSE(ran.error) << ran.error->message().toStdString();
    EXPECT_EQ(ran.stdoutText, u"one\ntwo\n"_s);
    ASSERT_EQ(ran.plots.size(), 1);
    // Seven by five, at the canvas's own resolution.
    const QSize size = QImage::fromData(ran.plots[0].data).size();
    EXPECT_GT(size.width(), 0);
    // Compares the proportions by cross-multiplying, which needs no fixed resolution: 1008 by 720
    // would pass, as both sides are 5040.
    EXPECT_EQ(size.width() * 5, size.height() * 7);

    EXPECT_TRUE(waitFor([](auto done) { r->writeFile(u"/data/r.csv"_s, "a\n1\n", done); }));
    // cat puts the separator between the lines "a" and "1" and nothing after the last, yet the
    // expected text ends in a line end. The R captures above are compared by their beginning only.
    EXPECT_EQ(runToEnd(*r, u"cat(readLines('/data/r.csv'), sep = ';')"_s).stdoutText, u"a;1\n"_s);
}

TEST_F(ComputeEnginesTest, RPackagesAreFetchedWhenLoadedAndOnlyWithTheRightChecksum)
{
    if (rPackages.isEmpty())
        GTEST_SKIP() << "R is not installed to build the fixture packages.";
    ASSERT_TRUE(waitFor([](auto done) { r->warmUp(done); }));
    // The request path contains the R version that webR asks for, so the counts are summed over
    // the paths that share the repository's prefix and the file's name.
    const auto fetchesOf = [](const QString& file) {
        int count = 0;
        for (auto it = requests.cbegin(); it != requests.cend(); ++it)
            if (it.key().startsWith(u"r/bin/emscripten/contrib/"_s) && it.key().endsWith(u'/' + file))
                count += it.value();
        return count;
    };
    EXPECT_EQ(fetchesOf(u"tinyr_0.0.1.tgz"_s), 0) << "nothing is fetched before the code asks for it";

    // Loading the package with library() is enough to have it fetched; no install is asked for
    // first. The printed word comes from the package's own function.
    const ComputeResult loaded = runToEnd(*r, u"library(tinyr)\ncat(tinyr_word(), '\\n', sep = '')"_s);
    EXPECT_FALSE(loaded.error) << loaded.error->message().toStdString();
    EXPECT_EQ(loaded.stdoutText, u"echo\n"_s);
    EXPECT_EQ(fetchesOf(u"tinyr_0.0.1.tgz"_s), 1);
    // The output says where the package came from.
    static const QRegularExpression origin(u"Loaded tinyr from "_s
        + QRegularExpression::escape(packageServer->pageBase())
        + u"r/bin/emscripten/contrib/[0-9.]+/tinyr_0\\.0\\.1\\.tgz \\(sha256 checked\\)"_s);
    EXPECT_TRUE(origin.match(loaded.stderrText).hasMatch()) << loaded.stderrText.toStdString();
    EXPECT_EQ(runToEnd(*r, u"cat(tinyr::tinyr_word(), '\\n', sep = '')"_s).stdoutText, u"echo\n"_s);
    EXPECT_EQ(fetchesOf(u"tinyr_0.0.1.tgz"_s), 1) << "an installed package is not fetched again";

    const ComputeResult refused = runToEnd(*r, u"library(tinyrbad)\ntinyrbad_word()"_s);
    // The package was fetched once, so the refusal that follows is about its contents and not
    // about a failed download.
    EXPECT_EQ(fetchesOf(u"tinyrbad_0.0.1.tgz"_s), 1);
    EXPECT_TRUE(refused.stderrText.contains(u"Refused tinyrbad from "_s)) << refused.stderrText.toStdString();
    EXPECT_TRUE(refused.stderrText.contains(u"sha256 doesn't match"_s)) << refused.stderrText.toStdString();
    // system.file gives an empty string for a package that isn't installed, which nzchar turns
    // into FALSE.
    EXPECT_EQ(
        runToEnd(*r, u"cat(nzchar(system.file(package = 'tinyrbad')), '\\n', sep = '')"_s).stdoutText, u"FALSE\n"_s)
        << "a package that does not match the index is not installed";
    // A package that comes with R still loads after the refusal, so the engine remains usable.
    EXPECT_EQ(
        runToEnd(*r, u"cat(requireNamespace('stats', quietly = TRUE), '\\n', sep = '')"_s).stdoutText, u"TRUE\n"_s);

    // An install asked for by the app takes the same checked way.
    EXPECT_FALSE(waitFor([](auto done) { r->install({PackageSpec{.name = u"tinyrbad"_s}}, std::nullopt, done); }));
    // This name is in neither the index nor the served files. The error has to name it, so that a
    // person can tell which package of a request was the trouble.
    const auto unknown
        = waitFor([](auto done) { r->install({PackageSpec{.name = u"tinynone"_s}}, std::nullopt, done); });
    ASSERT_FALSE(unknown);
    EXPECT_TRUE(unknown.error().message().contains(u"tinynone"_s)) << unknown.error().message().toStdString();
}

} // namespace
