/*
 * Checks that a paper's runtime preparation, project installs and lock restores give the expected
 * launches, files and error texts. A resolution rooted in a temporary folder is handed to the
 * launchers, which are then asked directly or through a transport made by the factory. Answers
 * come through callbacks, so the helpers run until one is there and hand it back as a plain return
 * value. Installs talk to small shell scripts in place of uv, whose output and exit status decide
 * the outcome, while Python and R are the machine's real interpreters.
 */
#include "runtime/NativeProcessRuntimeLaunchers.h"

#include "NativeWorkerSession.h"
#include "compute/ComputeRuntimeHost.h"
#include "runtime/NativeProcessTransportFactory.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace lumivarka;
using namespace lumivarka::testing;

namespace {

// Its text form names the paper's folders, so the tests can look for it in data and environment
// paths.
const QUuid paper = QUuid::fromString(u"0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0"_s);

// A runtime manager that sees a temporary folder, the machine's
// interpreters and the worker scripts of this source tree.
RuntimeResolution resolutionIn(const QString& root)
{
    // All folders lie beneath root, HOME included, and vanish with the test's temporary folder;
    // PATH is the one value copied from the machine's environment.
    RuntimeResolution resolution;
    resolution.dataFolder = root + u"/data/Lumivarka"_s;
    resolution.homeFolder = root + u"/home"_s;
    resolution.temporaryFolder = root + u"/tmp"_s;
    resolution.rVersionsFolder = root + u"/opt/R"_s;
    QDir().mkpath(resolution.temporaryFolder);
    const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
    resolution.environment.insert(u"PATH"_s, system.value(u"PATH"_s));
    resolution.environment.insert(u"HOME"_s, resolution.homeFolder);
    // Planted so that the launch test can show it reaches neither the prepared environment nor the
    // worker.
    resolution.environment.insert(u"SECRET_TOKEN"_s, u"not for workers"_s);
    resolution.environment.insert(
        u"LUMIVARKA_WORKER"_s, QStringLiteral(LUMIVARKA_WORKER_SCRIPTS "/lumivarka_worker.py"));
    resolution.environment.insert(
        u"LUMIVARKA_R_WORKER"_s, QStringLiteral(LUMIVARKA_WORKER_SCRIPTS "/lumivarka_worker.R"));
    // One candidate per language: a test that replaces the list with a path that does not exist
    // makes that language unavailable.
    resolution.systemPythonCandidates = {QStringLiteral(LUMIVARKA_SYSTEM_PYTHON3)};
    resolution.rscriptCandidates = {QStringLiteral(LUMIVARKA_SYSTEM_RSCRIPT)};
    return resolution;
}

std::expected<PreparedNativeRuntime, ComputeError> prepared(
    NativeProcessRuntimeLaunchers& launchers, ComputeLanguage language)
{
    // The outer optional is empty until the callback has run; the inner expected is the answer
    // itself. If none comes, the expectation fails and the caller gets a timeout error instead of
    // an empty optional.
    std::optional<std::expected<PreparedNativeRuntime, ComputeError>> answer;
    launchers.prepareWorker(language, paper, {}, [&](auto prepared) { answer = std::move(prepared); });
    EXPECT_TRUE(spinUntil([&] { return answer.has_value(); }));
    return answer.value_or(std::unexpected(ComputeError::timeout()));
}

std::expected<void, ComputeError> installed(NativeProcessRuntimeLaunchers& launchers, const QString& project)
{
    std::optional<std::expected<void, ComputeError>> answer;
    launchers.installProjectRequirements(project, paper, {}, [&](auto outcome) { answer = outcome; });
    EXPECT_TRUE(spinUntil([&] { return answer.has_value(); }));
    return answer.value_or(std::unexpected(ComputeError::timeout()));
}

void writeText(const QString& path, const QByteArray& text, bool executable = false)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // Returns from this helper alone when the file cannot be opened, which is also why the
    // function has to return void.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    // Closed before it is made executable: Linux refuses to run a file that is still open for
    // writing.
    file.close();
    if (executable)
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
}

} // namespace

// What a paper's preparation gives is what its transport starts: the
// interpreter, the worker script and the paper's folders reach the running
// worker, and nothing of the app's own environment beyond the allowed names.
TEST(NativeProcessRuntimeLaunchersTest, APapersPreparedLaunchIsWhatItsWorkerRunsWith)
{
    struct Case {
        ComputeLanguage language;
        WorkerProgram program;
        QString code;
        QString value;
    };
    // Both programs print the data folder and the secret's absence, then end in 1 + 1. Python
    // prints None for a missing variable; R is given 'None' as the default, so one expected output
    // serves both.
    const QList<Case> cases{
        {ComputeLanguage::python, WorkerProgram::python(),
            u"import os\nprint(os.environ['LUMIVARKA_DATA_ROOT'], os.environ.get('SECRET_TOKEN'))\n1 + 1"_s, u"2"_s},
        {ComputeLanguage::r, WorkerProgram::r(),
            u"cat(Sys.getenv('LUMIVARKA_DATA_ROOT'), Sys.getenv('SECRET_TOKEN', 'None'), '\\n')\n1 + 1"_s, u"[1] 2"_s},
    };
    for (const Case& c : cases) {
        // Leaves out this language only; GTEST_SKIP would end the test before the other one had
        // its turn.
        if (c.program.missing)
            continue;
        SCOPED_TRACE(c.program.interpreter.toStdString());
        QTemporaryDir folder;
        // The same launchers serve the direct preparation and the factory, so the folder read from
        // the first can be compared with what the second's worker prints.
        auto launchers = std::make_shared<NativeProcessRuntimeLaunchers>(resolutionIn(folder.path()));
        ASSERT_TRUE(launchers->isAvailable(c.language));

        const auto launch = prepared(*launchers, c.language);
        ASSERT_TRUE(launch) << launch.error().message().toStdString();
        EXPECT_EQ(launch->executable, c.program.interpreter);
        EXPECT_EQ(launch->arguments, c.program.arguments);
        const QString data = launch->environment.value(u"LUMIVARKA_DATA_ROOT"_s);
        EXPECT_TRUE(data.startsWith(folder.path())) << data.toStdString();
        EXPECT_TRUE(data.contains(computeIdText(paper))) << data.toStdString();
        EXPECT_FALSE(launch->environment.contains(u"SECRET_TOKEN"_s));

        NativeProcessTransportFactory factory(nullptr, launchers);
        const auto transport = factory.makeNativeTransport(c.language, paper, {});
        ASSERT_TRUE(transport);
        QList<ComputeMessage> received;
        transport->setMessageHandler([&](const ComputeMessage& message) { received.append(message); });
        std::optional<std::expected<void, ComputeError>> started;
        transport->start([&](auto outcome) { started = outcome; });
        ASSERT_TRUE(spinUntil([&] { return started.has_value(); }));
        ASSERT_TRUE(*started) << started->error().message().toStdString();
        transport->send({.kind = u"run"_s, .id = u"A"_s, .code = c.code});
        // The result comes last, after the output and the value, so everything to check has
        // arrived by then.
        ASSERT_TRUE(spinUntil([&] { return !received.isEmpty() && received.constLast().kind == u"result"_s; }));
        QString printed;
        std::optional<QString> value;
        for (const ComputeMessage& message : received) {
            if (message.kind == u"stdout"_s)
                printed += *message.text;
            if (message.kind == u"value"_s)
                value = message.repr;
        }
        // R's cat puts a space before the newline as well; trimming takes off both.
        EXPECT_EQ(printed.trimmed(), data + u" None"_s);
        EXPECT_EQ(value, c.value);
        transport->stop();
    }
}

TEST(NativeProcessRuntimeLaunchersTest, FailuresComeBackAsTheRuntimeManagerSaysThem)
{
    QTemporaryDir folder;
    RuntimeResolution resolution = resolutionIn(folder.path());
    resolution.systemPythonCandidates = {folder.filePath(u"nowhere/python3"_s)};
    auto launchers = std::make_shared<NativeProcessRuntimeLaunchers>(resolution);
    EXPECT_FALSE(launchers->isAvailable(ComputeLanguage::python));
    EXPECT_FALSE(launchers->isAvailable(ComputeLanguage::latex));
    const auto launch = prepared(*launchers, ComputeLanguage::python);
    EXPECT_EQ(launch, std::unexpected(ComputeError::unsupported(u"The native Python runtime isn't available."_s)));

    // The transport's start says the same.
    const auto transport
        = NativeProcessTransportFactory(nullptr, launchers).makeNativeTransport(ComputeLanguage::python, paper, {});
    std::optional<std::expected<void, ComputeError>> started;
    transport->start([&](auto outcome) { started = outcome; });
    ASSERT_TRUE(spinUntil([&] { return started.has_value(); }));
    // Compared with the error of the direct preparation, so the transport must neither reword nor
    // wrap it.
    EXPECT_EQ(*started, std::unexpected(launch.error()));
}

// A project's declared requirements go into the paper's environment with uv;
// a stand-in uv makes the environment and records what it was asked.
TEST(NativeProcessRuntimeLaunchersTest, AProjectsRequirementsAreInstalledIntoThePapersEnvironment)
{
    const WorkerProgram python = WorkerProgram::python();
    if (python.missing)
        GTEST_SKIP() << python.missing->toStdString();
    QTemporaryDir folder;
    RuntimeResolution resolution = resolutionIn(folder.path());
    // The folder's last part, survey, is the name the error texts use for the project; the first
    // of them appears before there is any manifest to take a name from.
    const QString project = folder.filePath(u"home/survey"_s);
    QDir().mkpath(project);

    // No uv at all.
    NativeProcessRuntimeLaunchers withoutUv(resolution);
    EXPECT_EQ(installed(withoutUv, project),
        std::unexpected(ComputeError::unsupported(u"The native Python runtime isn't available."_s)));

    const QString log = folder.filePath(u"uv.log"_s);
    const QString uv = folder.filePath(u"bin/uv"_s);
    // For venv the script links the interpreter in its third argument into the folder in its
    // fourth and leaves without logging. Other calls are appended to the log, then fail with a
    // padded message if the file "fail" exists. The log thus holds install calls and no
    // environment creation.
    writeText(uv,
        "#!/bin/sh\n"
        "if [ \"$1\" = venv ]; then mkdir -p \"$4/bin\" && ln -s \"$3\" \"$4/bin/python3\"; exit 0; fi\n"
        "echo \"$@\" >> '"
            + log.toUtf8() + "'\n" + "if [ -e '" + folder.filePath(u"fail"_s).toUtf8()
            + "' ]; then echo '  no such package: nopkg  '; exit 1; fi\n",
        true);
    resolution.uvCandidates = {uv};
    NativeProcessRuntimeLaunchers launchers(resolution);
    EXPECT_EQ(installed(launchers, project),
        std::unexpected(ComputeError::unsupported(u"survey has no pyproject.toml to install from."_s)));
    EXPECT_FALSE(QFile::exists(log)) << "nothing is run for a project without a manifest";

    writeText(project + u"/pyproject.toml"_s, "[project]\nname = \"survey\"\ndependencies = [\"nopkg\"]\n");
    ASSERT_TRUE(installed(launchers, project));
    QFile written(log);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QString environmentPython = resolution.envsFolder() + u'/' + computeIdText(paper) + u"/bin/python3"_s;
    // Equality with the whole trimmed log also proves that uv was asked to install once; the
    // environment folder is named after the paper's id.
    EXPECT_EQ(QString::fromUtf8(written.readAll()).trimmed(),
        u"pip install --python "_s + environmentPython + u" -r "_s + project + u"/pyproject.toml"_s);

    // The file's existence is what the script looks at, so the same launchers now get exit status
    // 1. The padded "  no such package: nopkg  " must arrive trimmed in the error.
    writeText(folder.filePath(u"fail"_s), "");
    EXPECT_EQ(installed(launchers, project),
        std::unexpected(ComputeError::transport(u"Couldn't install survey's dependencies: no such package: nopkg"_s)));
}

namespace {

class LockedPaper : public ComputeRuntimeHost {
public:
    ComputeEnvironment environment() const override
    {
        ComputeEnvironment environment;
        environment.pythonLock = u"numpy==0.0.1\n"_s;
        return environment;
    }
    bool mayRunCode() const override { return true; }
    std::optional<QString> hostContextPath(ComputeLanguage) override { return std::nullopt; }
};

} // namespace

// A paper's locked packages that cannot be restored do not stop its worker,
// and the first run after the launch says so on its output.
TEST(NativeProcessRuntimeLaunchersTest, AFailedLockRestoreIsShownOnTheFirstRun)
{
    const WorkerProgram python = WorkerProgram::python();
    if (python.missing)
        GTEST_SKIP() << python.missing->toStdString();
    QTemporaryDir folder;
    RuntimeResolution resolution = resolutionIn(folder.path());
    const QString uv = folder.filePath(u"bin/uv"_s);
    // Fails only for pip install -r, which is how the lock is restored. The install seen above for
    // a project, where --python comes third, would fall through to the end with status 0, and venv
    // makes its link and exits with 0.
    writeText(uv,
        "#!/bin/sh\n"
        "if [ \"$1\" = venv ]; then mkdir -p \"$4/bin\" && ln -s \"$3\" \"$4/bin/python3\"; exit 0; fi\n"
        "if [ \"$1\" = pip ] && [ \"$2\" = install ] && [ \"$3\" = -r ]; then echo 'No solution found for "
        "numpy==0.0.1'; exit 1; fi\n",
        true);
    resolution.uvCandidates = {uv};
    auto launchers = std::make_shared<NativeProcessRuntimeLaunchers>(resolution);
    const auto host = std::make_shared<LockedPaper>();
    const auto transport
        = NativeProcessTransportFactory(nullptr, launchers).makeNativeTransport(ComputeLanguage::python, paper, host);
    QList<ComputeMessage> received;
    transport->setMessageHandler([&](const ComputeMessage& message) { received.append(message); });
    const auto runOnce = [&](const QString& id) {
        // Remembers where this call's messages begin, since the handler appends to one list for
        // both calls.
        const qsizetype from = received.size();
        std::optional<std::expected<void, ComputeError>> started;
        transport->start([&](auto outcome) { started = outcome; });
        EXPECT_TRUE(spinUntil([&] { return started.has_value(); }));
        EXPECT_TRUE(started.value_or(std::unexpected(ComputeError::timeout())));
        transport->send({.kind = u"run"_s, .id = id, .code = u"1 + 1"_s});
        EXPECT_TRUE(spinUntil([&] { return !received.isEmpty() && received.constLast().kind == u"result"_s; }));
        return received.mid(from);
    };

    const auto first = runOnce(u"A"_s);
    ASSERT_FALSE(first.isEmpty());
    // The restore fails during the launch, before there is a run; the notice is held until one
    // comes and carries its id.
    EXPECT_EQ(first.first().kind, u"stderr"_s);
    EXPECT_EQ(first.first().id, u"A"_s);
    EXPECT_EQ(first.first().text,
        u"Couldn't restore the locked packages — installing the declared list instead. (No solution found for numpy==0.0.1)\n"_s);
    EXPECT_EQ(first.last().kind, u"result"_s) << "the worker runs all the same";
    const auto second = runOnce(u"B"_s);
    EXPECT_FALSE(std::ranges::any_of(second, [](const ComputeMessage& m) { return m.kind == u"stderr"_s; }))
        << "said once per launch";
    transport->stop();
}
