/*
 * Starts real Python and R workers through the transport and checks the messages that come back
 * for runs, interrupts, file writes, crashes and stops. A session holds the preparation whose
 * answer a test may edit before start, the transport, the list of messages received and a count of
 * unexpected ends. Tests send a message under an id, then run the event loop until a message with
 * that id and a suitable kind arrives. Names and variables persist within a worker, so later runs
 * in a test often build on earlier ones.
 */
#include "runtime/NativeProcessTransport.h"

#include "NativeWorkerSession.h"
#include "elements/TableCapture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

#include <csignal>

using namespace Qt::StringLiterals;
using namespace lumivarka;
using namespace lumivarka::testing;

namespace {

// A macro because GTEST_SKIP returns from the function it stands in; inside a helper it would end
// the helper and let the test go on without a worker.
#define REQUIRE_WORKER(program)                                                                                        \
    if ((program).missing)                                                                                             \
    GTEST_SKIP() << (program).missing->toStdString()

// Signal 0 delivers nothing and only asks whether the process exists. An ended child still counts
// as existing until it is reaped, so this turns true only after that.
bool processIsGone(qint64 pid)
{
    return ::kill(static_cast<pid_t>(pid), 0) != 0;
}

// Gives a copy of the first match, so it stays valid when the list it came from is gone, as with
// the temporary lists that run returns.
std::optional<ComputeMessage> ofKind(const QList<ComputeMessage>& messages, const QString& kind)
{
    for (const ComputeMessage& message : messages)
        if (message.kind == kind)
            return message;
    return std::nullopt;
}

} // namespace

TEST(NativeProcessTransportTest, TheInvocationWrapsTheWorkerInTheShell)
{
    // The spaces, apostrophe and dollar sign would be split or expanded if the command line were
    // put together as text; here they have to come through as separate arguments.
    const PreparedNativeRuntime prepared{.executable = u"/opt/my python/bin/python3"_s,
        .arguments = {u"worker.py"_s, u"it's $HOME"_s},
        .environment = {{u"LUMIVARKA_PROTOCOL_FD"_s, u"7"_s}, {u"HOME"_s, u"/home/ada"_s}}};
    const NativeWorkerInvocation invocation = NativeWorkerInvocation::of(prepared);
    EXPECT_EQ(invocation.executable, u"/bin/sh"_s);
    // The first redirection keeps the original standard output as descriptor 3, the second sends
    // descriptor 1 to standard error; in the other order both would lead to standard error. The
    // final exec replaces the shell, so the process id stays that of the worker and no shell is
    // left in between. $0 takes the executable and $@ the arguments after it.
    EXPECT_EQ(invocation.arguments,
        (QStringList{u"-c"_s, uR"(exec 3>&1 1>&2; exec "$0" "$@")"_s, u"/opt/my python/bin/python3"_s, u"worker.py"_s,
            u"it's $HOME"_s}));
    EXPECT_EQ(invocation.arguments[1].size(), 30);
    // The prepared 7 gives way to 3, the descriptor that the shell command opens.
    EXPECT_EQ(invocation.environment,
        (QMap<QString, QString>{{u"LUMIVARKA_PROTOCOL_FD"_s, u"3"_s}, {u"HOME"_s, u"/home/ada"_s}}));

    EXPECT_EQ(nativeWorkerEnvironmentAllowList().size(), 21);
    // LC_ALL is let through but LCX is not, so the two letters LC are not enough; http_proxy
    // passes and Http_Proxy does not, so case counts.
    const QMap<QString, QString> application{{u"PATH"_s, u"/usr/bin"_s}, {u"LC_ALL"_s, u"C.UTF-8"_s},
        {u"http_proxy"_s, u"p"_s}, {u"Http_Proxy"_s, u"p"_s}, {u"PYTHONPATH"_s, u"/x"_s},
        {u"QT_QPA_PLATFORM"_s, u"xcb"_s}, {u"LCX"_s, u"1"_s}};
    EXPECT_EQ(nativeWorkerInheritedEnvironment(application),
        (QMap<QString, QString>{{u"PATH"_s, u"/usr/bin"_s}, {u"LC_ALL"_s, u"C.UTF-8"_s}, {u"http_proxy"_s, u"p"_s}}));
}

TEST(NativeProcessTransportTest, StartsThatCannotLaunchSayWhy)
{
    // A worker program that is not there.
    WorkerSession missing(WorkerProgram{.interpreter = u"/nonexistent/python3"_s});
    const auto notThere = missing.start();
    ASSERT_FALSE(notThere);
    EXPECT_EQ(notThere.error(),
        ComputeError::transport(u"Couldn't start the native runtime (python3): No such file or directory"_s));
    EXPECT_FALSE(missing.transport->isRunning());

    // The preparation's own error passes through unchanged.
    WorkerSession unprepared(WorkerProgram::python());
    unprepared.preparation->answer = std::unexpected(ComputeError::unsupported(u"No Python."_s));
    EXPECT_EQ(unprepared.start(), std::unexpected(ComputeError::unsupported(u"No Python."_s)));

    // A stop while the launch is being prepared.
    WorkerSession stopped(WorkerProgram::python());
    // Held, the preparation answers only on release, which places the stop between the request and
    // its answer.
    stopped.preparation->held = true;
    std::optional<std::expected<void, ComputeError>> outcome;
    stopped.transport->start([&](auto started) { outcome = started; });
    stopped.transport->stop();
    stopped.preparation->release();
    // Checked without running the event loop: release itself must deliver the outcome.
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(*outcome, std::unexpected(ComputeError::transport(u"The runtime was stopped while it was starting."_s)));
    EXPECT_FALSE(stopped.transport->isRunning());
}

TEST(NativeProcessTransportTest, PythonRunsPrintReturnAndFail)
{
    const WorkerProgram python = WorkerProgram::python();
    REQUIRE_WORKER(python);
    WorkerSession worker(python);
    worker.preparation->answer->arguments << u"a b"_s << u"it's"_s << u"$HOME"_s;
    ASSERT_TRUE(worker.start());
    const qint64 pid = worker.transport->processId();
    ASSERT_TRUE(worker.start()) << "a second start finds the worker running";
    // The running worker is reused: same process id, and the preparation has been asked once for
    // two starts.
    EXPECT_EQ(worker.transport->processId(), pid);
    EXPECT_EQ(worker.preparation->prepared, 1);

    worker.transport->send({.kind = u"warmUp"_s, .language = u"python"_s});
    EXPECT_TRUE(worker.waitFor([](const ComputeMessage& m) { return m.kind == u"ready"_s; }));

    // os.write goes past Python's sys.stdout to descriptor 1, which the shell has pointed at
    // standard error. It therefore shows up in neither the stdout nor the stderr messages, which
    // carry what is written to sys.stdout and sys.stderr.
    const auto printed = worker.run(u"import os, sys\nprint('hello')\nos.write(1, b'straight to fd 1\\n')\n"
                                    "print('oops', file=sys.stderr)\nx = 41\nx + 1"_s);
    EXPECT_EQ(WorkerSession::joined(printed, u"stdout"_s), u"hello\n"_s) << "fd 1 output never becomes a message";
    EXPECT_EQ(WorkerSession::joined(printed, u"stderr"_s), u"oops\n"_s);
    ASSERT_TRUE(ofKind(printed, u"value"_s));
    EXPECT_EQ(ofKind(printed, u"value"_s)->repr, u"42"_s);
    EXPECT_EQ(WorkerSession::last(printed)->kind, u"result"_s);

    const auto arguments = worker.run(u"import sys\nsys.argv[1:]"_s);
    EXPECT_EQ(ofKind(arguments, u"value"_s)->repr, uR"(['a b', "it's", '$HOME'])"_s)
        << "the wrapper passes the arguments unchanged";

    const auto failed = worker.run(u"def f():\n    return 1 / 0\nf()"_s);
    ASSERT_EQ(WorkerSession::last(failed)->kind, u"failed"_s);
    EXPECT_EQ(WorkerSession::last(failed)->errorMessage, u"ZeroDivisionError: division by zero"_s);
    EXPECT_EQ(WorkerSession::last(failed)->errorKind, u"execution"_s);
    EXPECT_TRUE(WorkerSession::last(failed)->traceback->contains(u"line 2, in f"_s));

    // sys.exit raises SystemExit, which the worker turns into a failed run instead of leaving.
    const auto exited = worker.run(u"import sys\nsys.exit(3)"_s);
    EXPECT_EQ(WorkerSession::last(exited)->kind, u"failed"_s) << "the user's exit does not end the worker";
    // x was set in the first run, and the x + 1 there left it at 41.
    EXPECT_EQ(ofKind(worker.run(u"x"_s), u"value"_s)->repr, u"41"_s) << "the namespace survives";
    EXPECT_EQ(worker.unexpectedEnds, 0);
}

TEST(NativeProcessTransportTest, WorkersSeeOnlyTheAllowedEnvironment)
{
    const WorkerProgram python = WorkerProgram::python();
    REQUIRE_WORKER(python);
    qputenv("LUMIVARKA_TEST_SECRET", "do not pass");
    WorkerSession worker(python);
    qunsetenv("LUMIVARKA_TEST_SECRET");
    worker.preparation->answer->environment.insert(u"LUMIVARKA_DATA_ROOT"_s, u"/tmp/data"_s);
    // Given as 9 to show that the transport sets its own 3 over whatever the preparation holds.
    worker.preparation->answer->environment.insert(u"LUMIVARKA_PROTOCOL_FD"_s, u"9"_s);
    ASSERT_TRUE(worker.start());
    const auto seen = worker.run(u"import os\nsorted(os.environ.items())"_s);
    ASSERT_TRUE(ofKind(seen, u"value"_s));
    const QString listed = *ofKind(seen, u"value"_s)->repr;
    EXPECT_FALSE(listed.contains(u"LUMIVARKA_TEST_SECRET"_s));
    EXPECT_TRUE(listed.contains(u"('LUMIVARKA_DATA_ROOT', '/tmp/data')"_s));
    EXPECT_TRUE(listed.contains(u"('LUMIVARKA_PROTOCOL_FD', '3')"_s));

    const auto names = worker.run(u"import os\nprint('\\n'.join(os.environ))"_s);
    // The shell adds its own working-directory variable and the worker its
    // plotting back end; nothing else of the application's environment may
    // appear.
    for (const QString& name : WorkerSession::joined(names, u"stdout"_s).split(u'\n', Qt::SkipEmptyParts)) {
        const bool expected = isInheritableByNativeWorker(name) || name == u"LUMIVARKA_DATA_ROOT"_s
            || name == u"LUMIVARKA_PROTOCOL_FD"_s || name == u"PWD"_s || name == u"MPLBACKEND"_s;
        EXPECT_TRUE(expected) << name.toStdString();
    }
}

TEST(NativeProcessTransportTest, PythonFiguresAndTables)
{
    const WorkerProgram python = WorkerProgram::python();
    REQUIRE_WORKER(python);
    WorkerSession worker(python);
    ASSERT_TRUE(worker.start());

    const auto plain = worker.run(u"import matplotlib.pyplot as plt\nplt.plot([1, 3, 2])\nplt.show()"_s);
    const auto plot = ofKind(plain, u"plot"_s);
    ASSERT_TRUE(plot) << "matplotlib figures come back without being asked for";
    EXPECT_EQ(plot->mime, u"image/png"_s);
    // The data is Base64; decoded, it has to open with the first four bytes of the PNG signature.
    EXPECT_TRUE(QByteArray::fromBase64(plot->data->toLatin1()).startsWith("\x89PNG"));
    // Files and millimetre sizes come only with a figure context, which this run was not given.
    EXPECT_FALSE(plot->figure);
    EXPECT_EQ(WorkerSession::last(plain)->kind, u"result"_s);
    EXPECT_FALSE(ofKind(worker.run(u"1"_s), u"plot"_s)) << "a figure is sent once";

    // With a figure context the figure is drawn at the column width into the
    // context's folder as well.
    QTemporaryDir folder;
    const QString figures = folder.filePath(u"python"_s);
    QFile context(folder.filePath(u"context.json"_s));
    ASSERT_TRUE(context.open(QIODevice::WriteOnly));
    // width_mm is what sizes the drawing: a figure of 8 by 4 inches has half its width as height,
    // so 155.2 mm wide gives 77.6 mm high. The figure folder is named here but not created.
    context.write(R"({"brand":null,"design":{"font":"Arial","scheme":"light"},"dpi":144,"figure_dir":")"
        + figures.toUtf8() + R"(","host":"varkel","interactive":false,"output":"pdf","version":1,"width_mm":155.2})");
    context.close();
    const auto drawn = worker.run(
        u"import matplotlib.pyplot as plt\nplt.figure(figsize=(8, 4))\nplt.plot([1, 2])"_s, context.fileName());
    const auto withFigure = ofKind(drawn, u"plot"_s);
    ASSERT_TRUE(withFigure && withFigure->figure);
    const HostFigure& figure = *withFigure->figure;
    EXPECT_DOUBLE_EQ(figure.widthMM, 155.2);
    EXPECT_DOUBLE_EQ(figure.heightMM, 77.6) << "the drawing keeps its proportions";
    EXPECT_EQ(QStringList(figure.files.keys()), (QStringList{u"pdf"_s, u"png"_s, u"svg"_s}));
    for (const QString& path : figure.files) {
        EXPECT_TRUE(path.startsWith(figures)) << path.toStdString();
        EXPECT_GT(QFileInfo(path).size(), 0) << path.toStdString();
    }

    // A data frame, read back as a table through the table capture program.
    worker.run(u"import pandas as pd\ndf = pd.DataFrame({'city': ['Oslo', 'Lima'], 'temp': [4.5, 19.0]})"_s);
    // The snippet prints the table to standard output, and the parser turns that text back into
    // rows, with the column names as the first. Cells are text, so 19.0 keeps its decimal as
    // Python writes it.
    const auto table = worker.run(*tableCaptureSnippet(u"df", ComputeLanguage::python));
    EXPECT_EQ(parseCapturedTable(WorkerSession::joined(table, u"stdout"_s)),
        (PaperTable{{{u"city"_s, u"temp"_s}, {u"Oslo"_s, u"4.5"_s}, {u"Lima"_s, u"19.0"_s}}}));
    EXPECT_TRUE(ofKind(worker.run(u"df"_s), u"value"_s)->repr->contains(u"Oslo   4.5"_s));
}

// An interrupt stops the run it names, whether it comes before the worker
// has picked the run up or while the run goes on, and never a later run.
TEST(NativeProcessTransportTest, InterruptsStopTheRunAndTheWorkerCarriesOn)
{
    const WorkerProgram python = WorkerProgram::python();
    REQUIRE_WORKER(python);
    WorkerSession worker(python);
    ASSERT_TRUE(worker.start());
    worker.transport->send({.kind = u"warmUp"_s, .language = u"python"_s});
    ASSERT_TRUE(worker.waitFor([](const ComputeMessage& m) { return m.kind == u"ready"_s; }));
    // With no run in progress an interrupt changes nothing, now or later.
    worker.transport->send({.kind = u"interrupt"_s});
    // Had the nameless interrupt been kept for later, it would have stopped this run.
    EXPECT_EQ(ofKind(worker.run(u"21 * 2"_s), u"value"_s)->repr, u"42"_s);

    // Takes either ending, so a run that finishes normally makes the check on its outcome fail at
    // once instead of waiting for a failure that never comes.
    const auto endOf = [&](const QString& id) {
        return worker.waitFor(
            [&](const ComputeMessage& m) { return m.id == id && (m.kind == u"failed"_s || m.kind == u"result"_s); });
    };
    // Sent together with its run, and once the run is under way.
    const QString early = u"6F1C9E1A-0000-4000-8000-000000000001"_s;
    // An endless loop, so only the interrupt can end it. The two lines are sent back to back, and
    // the interrupt may be read before the run has begun.
    worker.transport->send({.kind = u"run"_s, .id = early, .code = u"while True:\n    pass"_s});
    worker.transport->send({.kind = u"interrupt"_s, .id = early});
    const auto earlyEnd = endOf(early);
    ASSERT_TRUE(earlyEnd);
    // A stopped run ends in a failed message that reads as the cancelled error, not as an
    // execution error of the user's code.
    EXPECT_EQ(earlyEnd->computeError(), ComputeError::cancelled());

    const QString late = u"6F1C9E1A-0000-4000-8000-000000000002"_s;
    worker.transport->send(
        {.kind = u"run"_s, .id = late, .code = u"print('looping', flush=True)\nwhile True:\n    pass"_s});
    ASSERT_TRUE(worker.waitFor([&](const ComputeMessage& m) { return m.id == late && m.kind == u"stdout"_s; }));
    worker.transport->send({.kind = u"interrupt"_s, .id = late});
    const auto lateEnd = endOf(late);
    ASSERT_TRUE(lateEnd);
    EXPECT_EQ(lateEnd->computeError(), ComputeError::cancelled());

    // One that names an ended run, and one for a run that ends as it comes.
    const QString next = u"6F1C9E1A-0000-4000-8000-000000000003"_s;
    // The sleep keeps this run going for 0.3 s, long enough for the interrupt naming the ended run
    // to be read meanwhile. Had it applied to whatever was running, the end would be failed.
    worker.transport->send({.kind = u"run"_s, .id = next, .code = u"import time\ntime.sleep(0.3)\n'slept'"_s});
    worker.transport->send({.kind = u"interrupt"_s, .id = late});
    const auto nextEnd = endOf(next);
    ASSERT_TRUE(nextEnd);
    EXPECT_EQ(nextEnd->kind, u"result"_s);
    for (int round = 0; round < 20; ++round) {
        // A fresh id per round, in the same upper-case form as the fixed ids. The run of 1 may
        // finish before or after its interrupt takes hold, so either ending is accepted; the run
        // after it must never be the one that is stopped.
        const QString quick = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        worker.transport->send({.kind = u"run"_s, .id = quick, .code = u"1"_s});
        worker.transport->send({.kind = u"interrupt"_s, .id = quick});
        ASSERT_TRUE(endOf(quick));
        EXPECT_EQ(ofKind(worker.run(u"'after'"_s), u"value"_s)->repr, u"'after'"_s) << "round " << round;
    }
    EXPECT_EQ(worker.unexpectedEnds, 0);
}

TEST(NativeProcessTransportTest, LostReplyLinesFailTheRunAndTheWorkerCarriesOn)
{
    const WorkerProgram python = WorkerProgram::python();
    REQUIRE_WORKER(python);
    // Reply lines may hold 4096 bytes; the 200000 letters printed below make one far longer.
    WorkerSession worker(python, 4096);
    ASSERT_TRUE(worker.start());

    const auto tooLong = worker.run(u"print('x' * 200000)"_s);
    // The lost line cannot be read, so its run can no longer be answered in full and ends as
    // failed with the loss as its message.
    ASSERT_EQ(WorkerSession::last(tooLong)->kind, u"failed"_s);
    EXPECT_EQ(WorkerSession::last(tooLong)->errorMessage,
        u"The worker's reply was longer than 4096 bytes and was dropped."_s);

    // Descriptor 3 is the reply stream, so these bytes come out as a line of their own between the
    // worker's messages. The sleep keeps the run unfinished until the bad line has been read, so
    // that there is a run to fail.
    const auto notText = worker.run(u"import os\nos.write(3, b'\\xff\\xfe\\n')\nimport time\ntime.sleep(0.2)"_s);
    ASSERT_EQ(WorkerSession::last(notText)->kind, u"failed"_s);
    EXPECT_EQ(WorkerSession::last(notText)->errorMessage,
        u"The worker sent a reply that is not UTF-8 text; it was dropped."_s);

    EXPECT_EQ(ofKind(worker.run(u"'still here'"_s), u"value"_s)->repr, u"'still here'"_s);
}

TEST(NativeProcessTransportTest, CrashesAreReportedAndTheNextStartIsFresh)
{
    const WorkerProgram python = WorkerProgram::python();
    REQUIRE_WORKER(python);
    WorkerSession worker(python);
    ASSERT_TRUE(worker.start());
    const qint64 first = worker.transport->processId();
    // os._exit ends the process at once, without the exception that lets the worker survive
    // sys.exit, so no reply to this run comes.
    worker.transport->send({.kind = u"run"_s, .id = u"C"_s, .code = u"import os\nos._exit(3)"_s});
    ASSERT_TRUE(spinUntil([&] { return worker.unexpectedEnds == 1; }));
    EXPECT_FALSE(worker.transport->isRunning());

    ASSERT_TRUE(worker.start());
    EXPECT_NE(worker.transport->processId(), first);
    EXPECT_EQ(ofKind(worker.run(u"'again'"_s), u"value"_s)->repr, u"'again'"_s);

    // A worker killed from outside.
    ::kill(static_cast<pid_t>(worker.transport->processId()), SIGKILL);
    ASSERT_TRUE(spinUntil([&] { return worker.unexpectedEnds == 2; }));
}

TEST(NativeProcessTransportTest, StopsEndWorkersThatHoldOnAndDetachTheirOutput)
{
    const WorkerProgram python = WorkerProgram::python();
    REQUIRE_WORKER(python);
    // The 300 ms are how long a stopped worker has before it is killed. The 128 MiB before them is
    // the reply limit, which this test never comes near.
    WorkerSession worker(python, 134'217'728, std::chrono::milliseconds(300));
    ASSERT_TRUE(worker.start());
    const QString id = u"S"_s;
    // Ignoring SIGTERM means that only SIGKILL can end the worker, and a tick every 10 ms means
    // that output is likely to be on its way when the stop comes.
    worker.transport->send({.kind = u"run"_s,
        .id = id,
        .code = u"import signal, time\nsignal.signal(signal.SIGTERM, signal.SIG_IGN)\n"
                "while True:\n    print('tick', flush=True)\n    time.sleep(0.01)"_s});
    // The handler is set before the first tick is printed, so after this wait a SIGTERM can no
    // longer end the process.
    ASSERT_TRUE(worker.waitFor([&](const ComputeMessage& m) { return m.id == id && m.kind == u"stdout"_s; }));
    const qint64 stubborn = worker.transport->processId();

    worker.transport->stop();
    EXPECT_FALSE(worker.transport->isRunning());
    // Taken right after the stop: ticks printed during the grace period must not add to it.
    const qsizetype seen = worker.received.size();
    ASSERT_TRUE(spinUntil([&] { return processIsGone(stubborn); })) << "killed after the grace period";
    EXPECT_EQ(worker.received.size(), seen) << "nothing of the stopped worker arrives";
    EXPECT_EQ(worker.unexpectedEnds, 0) << "a requested stop is no surprise";

    ASSERT_TRUE(worker.start());
    EXPECT_EQ(ofKind(worker.run(u"'new'"_s), u"value"_s)->repr, u"'new'"_s);
    EXPECT_EQ(worker.received.size(), seen + 2) << "only the new worker's replies";
}

// A file write is answered under its id: "written" once the file is there,
// "failed" with the reason when it could not be written.
TEST(NativeProcessTransportTest, FileWritesAreAcknowledged)
{
    struct Case {
        WorkerProgram program;
        QString reading;
        QString content;
    };
    // The content is how each language shows the 8 bytes written: Python's repr in single quotes,
    // R's printed form with its [1], both with newlines as \n.
    const Case cases[] = {
        {WorkerProgram::python(), u"import os\nopen(os.environ['LUMIVARKA_DATA_ROOT'] + '/t.csv').read()"_s,
            u"'a,b\\n1,2\\n'"_s},
        {WorkerProgram::r(), u"readChar(file.path(Sys.getenv('LUMIVARKA_DATA_ROOT'), 't.csv'), 100L)"_s,
            u"[1] \"a,b\\n1,2\\n\""_s},
    };
    for (const Case& test : cases) {
        if (test.program.missing)
            continue;
        SCOPED_TRACE(test.program.interpreter.toStdString());
        QTemporaryDir folder;
        WorkerSession worker(test.program);
        worker.preparation->answer->currentDirectory = folder.path();
        worker.preparation->answer->environment.insert(u"LUMIVARKA_DATA_ROOT"_s, folder.filePath(u"data"_s));
        ASSERT_TRUE(worker.start());
        // Ids are used for one write each, so the first message under an id is its answer whatever
        // its kind.
        const auto answerTo
            = [&](const QString& id) { return worker.waitFor([&](const ComputeMessage& m) { return m.id == id; }); };
        worker.transport->send({.kind = u"writeFile"_s,
            .id = u"W1"_s,
            .data = QString::fromLatin1(QByteArray("a,b\n1,2\n").toBase64()),
            .path = u"/data/t.csv"_s});
        const auto written = answerTo(u"W1"_s);
        ASSERT_TRUE(written);
        EXPECT_EQ(written->kind, u"written"_s);
        EXPECT_EQ(ofKind(worker.run(test.reading), u"value"_s)->repr, test.content)
            << "a data path lands in the paper's data folder";

        // Pieces after the first are appended. A large one is encoded off the
        // main thread; a small one sent right after it still comes after it.
        const QByteArray large(300'000, 'x');
        // 300000 bytes become 400000 characters of Base64. If the small piece overtook this one,
        // "end" would land in the middle of the file.
        worker.transport->send({.kind = u"writeFile"_s,
            .id = u"W3"_s,
            .data = QString::fromLatin1(large.toBase64()),
            .path = u"/data/t.csv"_s,
            .append = true});
        worker.transport->send({.kind = u"writeFile"_s,
            .id = u"W4"_s,
            .data = QString::fromLatin1(QByteArray("end\n").toBase64()),
            .path = u"/data/t.csv"_s,
            .append = true});
        ASSERT_TRUE(answerTo(u"W4"_s));
        const auto answered = [&](const QString& id) {
            for (qsizetype i = 0; i < worker.received.size(); ++i)
                if (worker.received[i].id == id)
                    return i;
            return qsizetype(-1);
        };
        // Needed before the comparison: an answer that never came has index -1, which would also
        // be less than the other.
        EXPECT_GE(answered(u"W3"_s), 0);
        EXPECT_LT(answered(u"W3"_s), answered(u"W4"_s));
        QFile appended(folder.filePath(u"data/t.csv"_s));
        ASSERT_TRUE(appended.open(QIODevice::ReadOnly));
        // 8 + 300000 + 4 bytes in the order sent. A plain truth check keeps a mismatch from
        // printing the whole file.
        EXPECT_TRUE(appended.readAll() == "a,b\n1,2\n" + large + "end\n");

        // The folder sub is not made anywhere in this test. The reason names the path as it was
        // sent, not the real one under the data folder.
        worker.transport->send(
            {.kind = u"writeFile"_s, .id = u"W2"_s, .data = u"aGk="_s, .path = u"/data/sub/x.txt"_s});
        const auto refused = answerTo(u"W2"_s);
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->kind, u"failed"_s);
        EXPECT_TRUE(refused->errorMessage.value_or(QString()).startsWith(u"Couldn't write /data/sub/x.txt"_s));
        EXPECT_EQ(WorkerSession::last(worker.run(u"1"_s))->kind, u"result"_s) << "the worker carries on";
    }
}

TEST(NativeProcessTransportTest, RRunsPlotsTablesAndInterrupts)
{
    const WorkerProgram r = WorkerProgram::r();
    REQUIRE_WORKER(r);
    WorkerSession worker(r);
    ASSERT_TRUE(worker.start());
    worker.transport->send({.kind = u"warmUp"_s, .language = u"r"_s});
    ASSERT_TRUE(worker.waitFor([](const ComputeMessage& m) { return m.kind == u"ready"_s; }));

    const auto printed = worker.run(u"cat('hello\\n')\nmessage('note')\nx <- 41\nx + 1"_s);
    EXPECT_EQ(WorkerSession::joined(printed, u"stdout"_s), u"hello\n"_s);
    EXPECT_EQ(WorkerSession::joined(printed, u"stderr"_s), u"note\n"_s);
    EXPECT_EQ(ofKind(printed, u"value"_s)->repr, u"[1] 42"_s);
    EXPECT_EQ(WorkerSession::last(printed)->kind, u"result"_s);

    const auto failed = worker.run(u"stop('no data')"_s);
    ASSERT_EQ(WorkerSession::last(failed)->kind, u"failed"_s);
    EXPECT_EQ(WorkerSession::last(failed)->errorMessage, u"Error: no data"_s);

    // Ends in an invisible NULL, so the run has a picture but no printed value.
    const auto plotted = worker.run(u"plot(1:10)\ninvisible(NULL)"_s);
    const auto plot = ofKind(plotted, u"plot"_s);
    ASSERT_TRUE(plot) << "base graphics come back as an image";
    EXPECT_TRUE(QByteArray::fromBase64(plot->data->toLatin1()).startsWith("\x89PNG"));

    worker.run(u"df <- data.frame(city = c('Oslo', 'Lima'), temp = c(4.5, 19))"_s);
    const auto table = worker.run(*tableCaptureSnippet(u"df", ComputeLanguage::r));
    // R prints 19 where pandas printed 19.0; cells are compared as the language wrote them.
    EXPECT_EQ(parseCapturedTable(WorkerSession::joined(table, u"stdout"_s)),
        (PaperTable{{{u"city"_s, u"temp"_s}, {u"Oslo"_s, u"4.5"_s}, {u"Lima"_s, u"19"_s}}}));

    const QString id = u"6F1C9E1A-0000-4000-8000-0000000000AA"_s;
    worker.transport->send({.kind = u"run"_s, .id = id, .code = u"repeat {}"_s});
    worker.transport->send({.kind = u"interrupt"_s, .id = id});
    const auto end = worker.waitFor([&](const ComputeMessage& m) { return m.id == id && m.kind == u"failed"_s; });
    ASSERT_TRUE(end);
    EXPECT_EQ(end->computeError(), ComputeError::cancelled());
    EXPECT_EQ(ofKind(worker.run(u"x"_s), u"value"_s)->repr, u"[1] 41"_s) << "the session survives";
    EXPECT_EQ(worker.unexpectedEnds, 0);
}

// The R worker gives the Python worker's guarantee: an interrupt stops the
// run it names, sent with the run or while it goes on, and never a later run,
// however close to the end of its own run it comes.
TEST(NativeProcessTransportTest, RInterruptsStopOnlyTheRunTheyName)
{
    const WorkerProgram r = WorkerProgram::r();
    REQUIRE_WORKER(r);
    WorkerSession worker(r);
    ASSERT_TRUE(worker.start());
    worker.transport->send({.kind = u"warmUp"_s, .language = u"r"_s});
    ASSERT_TRUE(worker.waitFor([](const ComputeMessage& m) { return m.kind == u"ready"_s; }));
    const auto endOf = [&](const QString& id) {
        return worker.waitFor(
            [&](const ComputeMessage& m) { return m.id == id && (m.kind == u"failed"_s || m.kind == u"result"_s); });
    };

    const QString early = u"6F1C9E1A-0000-4000-8000-0000000000B1"_s;
    worker.transport->send({.kind = u"run"_s, .id = early, .code = u"repeat {}"_s});
    worker.transport->send({.kind = u"interrupt"_s, .id = early});
    const auto earlyEnd = endOf(early);
    ASSERT_TRUE(earlyEnd);
    EXPECT_EQ(earlyEnd->computeError(), ComputeError::cancelled());

    const QString late = u"6F1C9E1A-0000-4000-8000-0000000000B2"_s;
    // This loop prints nothing, so there is no output to wait for; the wait below lets the event
    // loop run for its full 300 ms because its condition never holds.
    worker.transport->send({.kind = u"run"_s, .id = late, .code = u"x <- 0\nrepeat { x <- x + 1 }"_s});
    // The run gets under way first; it is stopped wherever the interrupt finds it.
    spinUntil([] { return false; }, std::chrono::milliseconds(300));
    worker.transport->send({.kind = u"interrupt"_s, .id = late});
    const auto lateEnd = endOf(late);
    ASSERT_TRUE(lateEnd);
    EXPECT_EQ(lateEnd->computeError(), ComputeError::cancelled());

    // A run this short can end at nearly the same moment as its interrupt arrives; repeating it
    // gives that timing many chances, and the run after each one would show an interrupt that was
    // kept.
    for (int round = 0; round < 30; ++round) {
        const QString quick = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        worker.transport->send({.kind = u"run"_s, .id = quick, .code = u"1"_s});
        worker.transport->send({.kind = u"interrupt"_s, .id = quick});
        ASSERT_TRUE(endOf(quick)) << "round " << round;
        const auto after = worker.run(u"paste('after', 1)"_s);
        ASSERT_EQ(WorkerSession::last(after)->kind, u"result"_s) << "round " << round;
        EXPECT_EQ(ofKind(after, u"value"_s)->repr, u"[1] \"after 1\""_s) << "round " << round;
    }
    EXPECT_EQ(worker.unexpectedEnds, 0);
}

// A signal that no interrupt line names a run for, such as one sent for a
// run that had already ended, stops nothing: not the run going on, not the
// worker between runs.
TEST(NativeProcessTransportTest, SignalsNamingNoRunAreIgnored)
{
    struct Case {
        WorkerProgram program;
        QString language;
        QString sleeping;
        QString sleptRepr;
    };
    const Case cases[] = {
        {WorkerProgram::python(), u"python"_s, u"import time\ntime.sleep(0.5)\n'slept'"_s, u"'slept'"_s},
        {WorkerProgram::r(), u"r"_s, u"Sys.sleep(0.5)\n'slept'"_s, u"[1] \"slept\""_s},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.language.toStdString());
        if (test.program.missing)
            continue;
        WorkerSession worker(test.program);
        ASSERT_TRUE(worker.start());
        worker.transport->send({.kind = u"warmUp"_s, .language = test.language});
        ASSERT_TRUE(worker.waitFor([](const ComputeMessage& m) { return m.kind == u"ready"_s; }));
        const qint64 pid = worker.transport->processId();
        // kill treats 0 and negative ids as process groups, and 0 would signal the test itself.
        ASSERT_GT(pid, 0);

        ::kill(static_cast<pid_t>(pid), SIGINT);
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        const qsizetype from = worker.received.size();
        worker.transport->send({.kind = u"run"_s, .id = id, .code = test.sleeping});
        // Before, during or after the run: the outcome is the same.
        for (int signal = 0; signal < 3; ++signal) {
            // About 100, 200 and 300 ms after the run is sent, against a sleep of 500 ms. The
            // signals go straight to the interpreter, as the shell was replaced by it.
            spinUntil([] { return false; }, std::chrono::milliseconds(100));
            ::kill(static_cast<pid_t>(pid), SIGINT);
        }
        const auto end = worker.waitFor(
            [&](const ComputeMessage& m) { return m.id == id && (m.kind == u"failed"_s || m.kind == u"result"_s); },
            from);
        ASSERT_TRUE(end);
        EXPECT_EQ(end->kind, u"result"_s) << end->errorMessage.value_or(QString()).toStdString();
        // Searched from the same start, not from where the end was found, because the value comes
        // before the end.
        const auto value
            = worker.waitFor([&](const ComputeMessage& m) { return m.id == id && m.kind == u"value"_s; }, from);
        ASSERT_TRUE(value);
        EXPECT_EQ(value->repr, test.sleptRepr);
        // Shows that none of the four signals was saved up for the next run.
        EXPECT_EQ(WorkerSession::last(worker.run(u"2 + 2"_s))->kind, u"result"_s);
        EXPECT_EQ(worker.unexpectedEnds, 0);
    }
}
