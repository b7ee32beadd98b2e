// The native workers as a writer meets them: what a cell printed is what it
// shows, run after run, whatever ran between (the editor's own value capture
// writes without a line end); packages go only into an environment of the
// paper's own, never into this computer's Python; the paper's files show
// under the names the code uses for them.

#include "runtime/NativeProcessTransport.h"

#include "NativeWorkerSession.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace lumivarka;
using namespace lumivarka::testing;

namespace {

struct PrintedCase {
    const char* name;
    QString code;
    QString printed;
};

// Runs each cell three times, each run followed by a run that writes
// without a line end as the value capture does; every run of a cell shows
// exactly what it printed.
void expectPrintedAsWritten(WorkerSession& worker, const QList<PrintedCase>& cells, const QString& capture)
{
    for (int round = 0; round < 3; ++round) {
        for (const PrintedCase& cell : cells) {
            SCOPED_TRACE(std::string(cell.name) + ", round " + std::to_string(round));
            const QList<ComputeMessage> ran = worker.run(cell.code);
            EXPECT_EQ(WorkerSession::joined(ran, u"stdout"_s), cell.printed);
            EXPECT_EQ(WorkerSession::last(ran)->kind, u"result"_s);
            const QList<ComputeMessage> captured = worker.run(capture);
            EXPECT_EQ(WorkerSession::joined(captured, u"stdout"_s), u"ZZZZZZ"_s);
        }
    }
}

} // namespace

TEST(NativeWorkerWriterTest, WhatACellPrintedIsWhatItShowsRunAfterRun)
{
    const WorkerProgram python = WorkerProgram::python();
    if (!python.missing) {
        WorkerSession worker(python);
        ASSERT_TRUE(worker.start());
        expectPrintedAsWritten(worker,
            {
                {"a line", u"zed = 'ZZ' * 3\nprint('line one')"_s, u"line one\n"_s},
                {"no line end", u"import sys\nsys.stdout.write('open')"_s, u"open"_s},
                {"two prints on one line", u"print('a', end='')\nprint('b')"_s, u"ab\n"_s},
                {"a loop", u"for i in range(3):\n    print(i)"_s, u"0\n1\n2\n"_s},
                {"not ASCII", u"print('é — ✓')"_s, u"é — ✓\n"_s},
                {"nothing", u"x = 1"_s, QString()},
            },
            u"import sys\nsys.stdout.write(zed)"_s);
    }
    const WorkerProgram r = WorkerProgram::r();
    if (!r.missing) {
        WorkerSession worker(r);
        ASSERT_TRUE(worker.start());
        expectPrintedAsWritten(worker,
            {
                {"cat", u"zed <- strrep('ZZ', 3)\ncat('line one\\n')"_s, u"line one\n"_s},
                {"print", u"print(1:3)"_s, u"[1] 1 2 3\n"_s},
                {"two cats", u"cat('a')\ncat('b\\n')"_s, u"ab\n"_s},
                {"nothing", u"x <- 1"_s, QString()},
            },
            u"cat(zed)"_s);
    }
    if (python.missing && r.missing)
        GTEST_SKIP() << "neither python3 nor Rscript is installed";
}

// Without uv there is no environment of the paper's own; the system's
// Python is never installed into. What is already there needs no install.
TEST(NativeWorkerWriterTest, PackagesGoOnlyIntoThePapersOwnEnvironment)
{
    const WorkerProgram python = WorkerProgram::python();
    if (python.missing)
        GTEST_SKIP() << python.missing->toStdString();
    QTemporaryDir folder;
    // A uv that notes that it ran: it must not run for the system's Python.
    const QString uv = folder.filePath(u"uv"_s);
    const QString ran = folder.filePath(u"uv-ran"_s);
    {
        QFile script(uv);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\necho \"$@\" >> '%1'\n").arg(ran).toUtf8());
        script.close();
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    }
    const auto install = [](WorkerSession& worker, const QString& name) {
        const QString id = u"I-"_s + name;
        worker.transport->send(
            {.kind = u"install"_s, .id = id, .packages = QList<PackageSpec>{PackageSpec{.name = name}}});
        return worker.waitFor([&](const ComputeMessage& m) { return m.id == id; });
    };
    struct Case {
        const char* name;
        std::optional<QString> uv;
        QString expected;
    };
    const Case cases[] = {
        {"no uv", std::nullopt, u"uv isn't installed, so lumivarkanothere can't be installed"_s},
        {"uv, but the system's Python", uv, u"is this computer's own Python; Lumivarka doesn't install packages"_s},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        WorkerSession worker(python);
        auto& environment = worker.preparation->answer->environment;
        environment.insert(u"PATH"_s, u"/usr/bin:/bin"_s);
        if (test.uv)
            environment.insert(u"LUMIVARKA_UV"_s, *test.uv);
        ASSERT_TRUE(worker.start());
        const auto refused = install(worker, u"lumivarkanothere"_s);
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->kind, u"failed"_s);
        EXPECT_TRUE(refused->errorMessage.value_or(QString()).contains(test.expected))
            << refused->errorMessage.value_or(QString()).toStdString();
        // Debian's python3 carries its own copy of pip's vendored packages
        // at least; json ships with every Python as a module, not a
        // distribution, so a distribution the interpreter lists is used.
        const auto present
            = worker.run(u"import importlib.metadata as m\nsorted(d.metadata['Name'] for d in m.distributions())[0]"_s);
        const QList<ComputeMessage> values = present;
        QString name;
        for (const ComputeMessage& message : values)
            if (message.kind == u"value"_s)
                name = message.repr.value_or(QString()).mid(1).chopped(1);
        if (!name.isEmpty()) {
            const auto there = install(worker, name);
            ASSERT_TRUE(there);
            EXPECT_EQ(there->kind, u"installed"_s) << name.toStdString() << " is installed already";
        }
    }
    EXPECT_FALSE(QFile::exists(ran)) << "uv was never run for the system's Python";
}

// Errors name the paper's files as the code does, not the folder on this
// computer that holds them.
TEST(NativeWorkerWriterTest, ErrorsNameDataFilesAsTheCodeDoes)
{
    struct Case {
        WorkerProgram program;
        QString code;
    };
    const Case cases[] = {
        {WorkerProgram::python(), u"open('/data/missing.csv').read()"_s},
        {WorkerProgram::r(), u"read.csv('/data/missing.csv')"_s},
    };
    int tried = 0;
    for (const Case& test : cases) {
        if (test.program.missing)
            continue;
        ++tried;
        SCOPED_TRACE(test.program.interpreter.toStdString());
        QTemporaryDir folder;
        const QString root = folder.filePath(u"data-0F1E"_s);
        QDir().mkpath(root);
        WorkerSession worker(test.program);
        worker.preparation->answer->environment.insert(u"LUMIVARKA_DATA_ROOT"_s, root);
        ASSERT_TRUE(worker.start());
        const QList<ComputeMessage> ran = worker.run(test.code);
        ASSERT_EQ(WorkerSession::last(ran)->kind, u"failed"_s);
        QString shown = WorkerSession::joined(ran, u"stderr"_s);
        shown += WorkerSession::last(ran)->errorMessage.value_or(QString());
        shown += WorkerSession::last(ran)->traceback.value_or(QString());
        EXPECT_TRUE(shown.contains(u"/data/missing.csv"_s)) << shown.toStdString();
        EXPECT_FALSE(shown.contains(root)) << shown.toStdString();
    }
    if (tried == 0)
        GTEST_SKIP() << "neither python3 nor Rscript is installed";
}
