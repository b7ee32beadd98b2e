/*
 * Drives a WorkerKernel through a MockTransport and checks the messages it sends, the state it
 * reports and what its callers hear back. The usual path is to call the kernel, take the id from
 * the last message sent, and deliver an engine's answer that carries this id. A responder on the
 * transport can answer within the send instead, which gives a test a ready engine from the start.
 * Timeouts, file writes and abandoned runs go on in the event loop, so those tests spin until a
 * condition holds before they check further.
 */
#include "compute/WorkerKernel.h"
#include "compute/MockTransport.h"

#include "testing/Waiting.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace lumivarka;
using lumivarka::testing::spinUntil;

namespace {

using Outcome = std::optional<std::expected<void, ComputeError>>;

// A kernel over a scripted transport that answers nothing unless told.
struct KernelFixture {
    std::shared_ptr<MockTransport> transport = std::make_shared<MockTransport>();
    // Must stay below transport: members are initialised in the order of their declaration, and
    // the kernel is built from it.
    WorkerKernel kernel{ComputeLanguage::python, transport};

    KernelFixture()
    {
        // The handler keeps this fixture's address, so a fixture must not be copied or moved once
        // built; each test makes its own in place.
        transport->setMessageHandler([this](const ComputeMessage& message) { kernel.receive(message); });
    }

    // Lists the kinds in the order they were sent. Tests compare the whole list, so a message too
    // many fails as surely as a missing one.
    QStringList sentKinds() const
    {
        QStringList kinds;
        for (const ComputeMessage& message : transport->sent())
            kinds.append(message.kind);
        return kinds;
    }

    // Taken by value so that the language can be filled in here; callers give just the fields
    // their case is about.
    void deliver(ComputeMessage message)
    {
        message.language = u"python"_s;
        transport->deliver(message);
    }

    // Makes the engine ready and gives the id of the run it was asked for.
    QString runningRunID()
    {
        deliver({.kind = u"ready"_s});
        // This is the id of whatever was sent last, so a run has to be waiting before the call.
        // With no run waiting, the last message would be the warm-up or an older request.
        return transport->sent().constLast().id.value_or(QString());
    }
};

// The callback keeps a reference, so the Outcome has to outlive the request. Its two layers answer
// two questions: the optional is empty until the callback is called, and the expected inside tells
// success from failure. Hence `o && *o` means succeeded, and `o && !*o` means called with an
// error.
ComputeKernel::Completion record(Outcome& outcome)
{
    return [&outcome](std::expected<void, ComputeError> result) { outcome = result; };
}

// Used as a responder, this answers the warm-up and nothing else, so runs, installs and writes
// stay open until the test delivers their answers.
QList<ComputeMessage> readyOnWarmUp(const ComputeMessage& message)
{
    if (message.kind == u"warmUp"_s)
        return {{.kind = u"ready"_s, .language = message.language}};
    return {};
}

} // namespace

TEST(WorkerKernelTest, ConcurrentWarmUpsShareOneRequestAndOneReady)
{
    KernelFixture f;
    Outcome first, second, third;
    f.kernel.warmUp(record(first));
    f.kernel.warmUp(record(second));
    f.kernel.warmUp(record(third));
    EXPECT_EQ(f.sentKinds(), QStringList{u"warmUp"_s});
    EXPECT_EQ(f.transport->sent().constFirst().language, u"python"_s);
    EXPECT_EQ(f.kernel.state(), ComputeKernelState::warming);
    EXPECT_FALSE(first || second || third);

    // One answer settles all three waiters, and does so before deliver returns, since no event
    // loop runs in between.
    f.deliver({.kind = u"ready"_s});
    EXPECT_TRUE(first && *first && second && *second && third && *third);
    EXPECT_EQ(f.kernel.state(), ComputeKernelState::ready);

    Outcome again;
    f.kernel.warmUp(record(again));
    EXPECT_TRUE(again && *again) << "a ready engine answers at once";
    EXPECT_EQ(f.sentKinds(), QStringList{u"warmUp"_s});
}

// Makes three attempts on one kernel: the transport does not start, the engine fails to load, and
// the engine gets ready. A failed state does not bar the next warmUp from trying again.
TEST(WorkerKernelTest, WarmUpFailuresAndRetries)
{
    KernelFixture f;
    f.transport->setFailToStart(true);
    Outcome failed;
    f.kernel.warmUp(record(failed));
    ASSERT_TRUE(failed && !*failed);
    EXPECT_EQ(failed->error(), ComputeError::engineLoadFailed(u"mock"_s));
    EXPECT_EQ(f.kernel.state(), ComputeKernelState::failed);
    EXPECT_TRUE(f.transport->sent().isEmpty());

    // A load failure reported without an id ends the warm-up; the same while
    // ready is ignored.
    f.transport->setFailToStart(false);
    Outcome loadFailed;
    f.kernel.warmUp(record(loadFailed));
    f.deliver({.kind = u"failed"_s, .errorMessage = u"no network"_s});
    ASSERT_TRUE(loadFailed && !*loadFailed);
    EXPECT_EQ(loadFailed->error(), ComputeError::execution(u"no network"_s, std::nullopt));

    Outcome retried;
    f.kernel.warmUp(record(retried));
    // Three attempts but two messages: the first ended when the transport failed to start, before
    // anything was sent.
    EXPECT_EQ(f.sentKinds(), (QStringList{u"warmUp"_s, u"warmUp"_s}));
    f.deliver({.kind = u"ready"_s});
    f.deliver({.kind = u"failed"_s, .errorMessage = u"late"_s});
    EXPECT_TRUE(retried && *retried);
    EXPECT_EQ(f.kernel.state(), ComputeKernelState::ready);
}

TEST(WorkerKernelTest, AWarmUpThatNeverEndsTimesOutAndACancelledWaiterLeavesAlone)
{
    KernelFixture f;
    f.kernel.setWarmUpTimeout(std::chrono::seconds(1));
    Outcome waiting, leaving;
    f.kernel.warmUp(record(waiting));
    // The ticket names this one waiter. Cancelling it calls its callback at once with a cancelled
    // error, while the shared warm-up and its timeout go on.
    const QUuid ticket = f.kernel.warmUp(record(leaving));
    f.kernel.cancelWait(ticket);
    ASSERT_TRUE(leaving && !*leaving);
    EXPECT_EQ(leaving->error(), ComputeError::cancelled());
    EXPECT_FALSE(waiting) << "the warm-up goes on for the others";

    ASSERT_TRUE(spinUntil([&] { return waiting.has_value(); }));
    ASSERT_FALSE(*waiting);
    // The number in the text is the limit set above, so changing setWarmUpTimeout here changes the
    // expected message too.
    EXPECT_EQ(waiting->error().message(),
        u"Could not start the runtime. The Python engine didn't finish loading within 1 seconds."_s);
    EXPECT_EQ(f.kernel.state(), ComputeKernelState::failed);

    // A timeout armed for an attempt that has since succeeded does nothing.
    Outcome next;
    f.kernel.warmUp(record(next));
    f.deliver({.kind = u"ready"_s});
    ASSERT_TRUE(next && *next);
    bool slept = false;
    // The wait of 1500 ms outlasts the one-second limit of the second attempt. A timeout that took
    // no notice of the success would have turned the state to failed by then.
    QTimer::singleShot(std::chrono::milliseconds(1500), [&slept] { slept = true; });
    ASSERT_TRUE(spinUntil([&] { return slept; }));
    EXPECT_EQ(f.kernel.state(), ComputeKernelState::ready);
}

TEST(WorkerKernelTest, ARunStreamsItsEventsAndASecondRunIsRefused)
{
    KernelFixture f;
    const auto stream = f.kernel.run(u"print('hi')"_s, u"/ctx.json"_s);
    EXPECT_EQ(f.sentKinds(), QStringList{u"warmUp"_s}) << "the run waits for the engine";
    const QString id = f.runningRunID();
    const ComputeMessage& sentRun = f.transport->sent().constLast();
    EXPECT_EQ(sentRun.kind, u"run"_s);
    EXPECT_EQ(sentRun.code, u"print('hi')"_s);
    EXPECT_EQ(sentRun.hostContext, u"/ctx.json"_s);
    // A UUID as text without braces has 32 hex digits and 4 hyphens, which makes 36 characters.
    // The upper case checked next matters because answers are matched to the run by the exact
    // text.
    EXPECT_EQ(id.size(), 36);
    EXPECT_EQ(id, id.toUpper());
    EXPECT_EQ(f.kernel.state(), ComputeKernelState::running);

    // The refusal comes as a stream that is already finished when run returns, with the failure as
    // its one event, so callers handle it like other failed runs.
    const auto second = f.kernel.run(u"2"_s, std::nullopt);
    ASSERT_TRUE(second->isFinished());
    EXPECT_EQ(second->events(),
        QList{ComputeEvent::failed(
            ComputeError::transport(u"Another run is still in progress — wait for it to finish or stop it."_s))});
    EXPECT_FALSE(stream->isFinished()) << "the first run is untouched";

    // Five messages leave two events. The lower-case id matches no run, the value and the plot as
    // given here add no event, and the result ends the stream with done even though ok is false.
    f.deliver({.kind = u"stdout"_s, .id = id, .text = u"hi\n"_s});
    f.deliver({.kind = u"stdout"_s, .id = id.toLower(), .text = u"dropped"_s});
    f.deliver({.kind = u"value"_s, .id = id, .repr = u""_s});
    f.deliver({.kind = u"plot"_s, .id = id, .data = u"*"_s});
    f.deliver({.kind = u"result"_s, .id = id, .ok = false});
    ASSERT_TRUE(stream->isFinished());
    EXPECT_EQ(stream->events(), (QList{ComputeEvent::stdoutText(u"hi\n"_s), ComputeEvent::done()}));
    EXPECT_EQ(f.kernel.state(), ComputeKernelState::ready);
}

// An engine started ahead of any run says how its loading goes without a
// run's id: a run that comes meanwhile shows the latest line at once and the
// lines after it; once the engine is ready nothing of the loading is left.
TEST(WorkerKernelTest, ARunWaitingForAnEngineStartedEarlierShowsItsLoading)
{
    KernelFixture f;
    Outcome warmed;
    f.kernel.warmUp(record(warmed));
    f.deliver({.kind = u"progress"_s, .text = u"Loading the Python engine (step 1 of 3)…"_s});
    f.deliver({.kind = u"progress"_s, .text = u"Starting Python (step 2 of 3)…"_s});

    // Of the two lines reported before the run existed, only the later is kept, so the stream
    // opens with step 2. Step 3 then arrives while the run is waiting and is added after it.
    const auto stream = f.kernel.run(u"1"_s, std::nullopt);
    f.deliver({.kind = u"progress"_s, .text = u"Loading numpy and matplotlib (step 3 of 3)…"_s});
    EXPECT_EQ(stream->events(),
        (QList{ComputeEvent::progress(u"Starting Python (step 2 of 3)…"_s),
            ComputeEvent::progress(u"Loading numpy and matplotlib (step 3 of 3)…"_s)}));
    // The run joins the warm-up that is already under way, so no second request is sent.
    EXPECT_EQ(f.sentKinds(), QStringList{u"warmUp"_s});

    const QString id = f.runningRunID();
    ASSERT_TRUE(warmed && *warmed);
    f.deliver({.kind = u"progress"_s, .text = u"late, for no run"_s});
    f.deliver({.kind = u"result"_s, .id = id, .ok = true});
    ASSERT_TRUE(stream->isFinished());
    // Two loading lines and the closing done make three. The progress that came after ready
    // carried no id and was not added, although a run was active.
    EXPECT_EQ(stream->events().size(), 3) << "the run's own events only";

    const auto next = f.kernel.run(u"2"_s, std::nullopt);
    EXPECT_TRUE(next->events().isEmpty()) << "a ready engine shows no loading";
}

// Who ends the run depends on whether its message has gone out. Before that the kernel finishes
// the stream itself; afterwards it sends an interrupt, and the stream stays open until the engine
// answers for the run.
TEST(WorkerKernelTest, InterruptBeforeTheRunWasSentEndsItHereAfterwardsAsksTheEngine)
{
    {
        KernelFixture f;
        const auto stream = f.kernel.run(u"1"_s, std::nullopt);
        f.kernel.interrupt();
        ASSERT_TRUE(stream->isFinished());
        EXPECT_EQ(stream->events(), QList{ComputeEvent::failed(ComputeError::cancelled())});
        EXPECT_EQ(stream->events().constFirst().error.message(), u"Run cancelled."_s);
        // The warm-up outlives the cancelled run, so ready can still arrive. It must not send off
        // the run that was waiting for it.
        f.deliver({.kind = u"ready"_s});
        EXPECT_EQ(f.sentKinds(), QStringList{u"warmUp"_s}) << "the engine never hears of the run";
    }
    {
        KernelFixture f;
        const auto stream = f.kernel.run(u"while True: pass"_s, std::nullopt);
        const QString id = f.runningRunID();
        f.kernel.interrupt();
        EXPECT_EQ(f.sentKinds(), (QStringList{u"warmUp"_s, u"run"_s, u"interrupt"_s}));
        EXPECT_EQ(f.transport->sent().constLast().id, id);
        EXPECT_FALSE(stream->isFinished()) << "the engine ends the run";
        // The error kind alone decides here: cancelled gives the same error as a run stopped
        // before it was sent, with no message text needed.
        f.deliver({.kind = u"failed"_s, .id = id, .errorKind = u"cancelled"_s});
        ASSERT_TRUE(stream->isFinished());
        EXPECT_EQ(stream->events(), QList{ComputeEvent::failed(ComputeError::cancelled())});
    }
}

TEST(WorkerKernelTest, AnAbandonedRunIsStoppedAndForgotten)
{
    KernelFixture f;
    auto stream = f.kernel.run(u"long()"_s, std::nullopt);
    const QString id = f.runningRunID();
    // Letting go of the stream is what abandons the run; nobody calls interrupt. The kernel
    // notices it through the event loop, hence the wait that follows.
    stream.reset();
    // The state returns to ready without an answer from the engine: the test delivers none to the
    // interrupt, so a silent engine cannot hold up the next run.
    ASSERT_TRUE(spinUntil([&] { return f.kernel.state() == ComputeKernelState::ready; }));
    EXPECT_EQ(f.sentKinds(), (QStringList{u"warmUp"_s, u"run"_s, u"interrupt"_s}));
    EXPECT_EQ(f.transport->sent().constLast().id, id);
    // The engine may still send output for the run it is stopping. By now the id belongs to no
    // run, and the line must not disturb the one started next.
    f.deliver({.kind = u"stdout"_s, .id = id, .text = u"late"_s});

    const auto next = f.kernel.run(u"2"_s, std::nullopt);
    EXPECT_EQ(f.transport->sent().constLast().kind, u"run"_s) << "a new run may start at once";
}

TEST(WorkerKernelTest, TransportLossFailsEverythingInFlight)
{
    KernelFixture f;
    Outcome warming;
    f.kernel.warmUp(record(warming));
    // This run waits for the warm-up started above, so the loss has to end two kinds of waiter:
    // the warm-up's callback and a stream whose run was never sent.
    const auto run = f.kernel.run(u"1"_s, std::nullopt);
    f.kernel.transportLost(u"Runtime shut down."_s);
    const ComputeError lost = ComputeError::transport(u"Runtime shut down."_s);
    ASSERT_TRUE(warming && !*warming);
    EXPECT_EQ(warming->error(), lost);
    ASSERT_TRUE(run->isFinished());
    EXPECT_EQ(run->events(), QList{ComputeEvent::failed(lost)});
    EXPECT_EQ(f.kernel.state(), ComputeKernelState::failed);

    // With an install and a running run in flight.
    f.transport->setResponder(readyOnWarmUp);
    Outcome installed;
    // The kernel is in the failed state here, so the install first warms the engine up again; the
    // responder answers that within the call.
    f.kernel.install({{u"numpy"_s, std::nullopt}}, std::nullopt, record(installed));
    // Without a responder the run gets no answer either. It can still start beside the open
    // install, since the engine is ready, and so both are in flight when the transport goes.
    f.transport->setResponder({});
    const auto running = f.kernel.run(u"2"_s, std::nullopt);
    EXPECT_FALSE(installed);
    EXPECT_EQ(f.kernel.state(), ComputeKernelState::running);
    f.kernel.transportLost(u"gone"_s);
    ASSERT_TRUE(installed && !*installed);
    EXPECT_EQ(installed->error(), ComputeError::transport(u"gone"_s));
    EXPECT_EQ(running->events(), QList{ComputeEvent::failed(ComputeError::transport(u"gone"_s))});

    // A kernel that was never started has nothing to fail, so the loss leaves it idle and does not
    // turn it to failed.
    WorkerKernel idle(ComputeLanguage::r, std::make_shared<MockTransport>());
    idle.transportLost(u"gone"_s);
    EXPECT_EQ(idle.state(), ComputeKernelState::idle);
}

TEST(WorkerKernelTest, InstallsOneAtATime)
{
    KernelFixture f;
    f.transport->setResponder(readyOnWarmUp);
    Outcome first, second;
    f.kernel.install({{u"cli"_s, u"3.6.3"_s}}, u"https://cran.example"_s, record(first));
    const ComputeMessage sent = f.transport->sent().constLast();
    EXPECT_EQ(sent.kind, u"install"_s);
    EXPECT_EQ(sent.packages, (QList<PackageSpec>{{u"cli"_s, u"3.6.3"_s}}));
    EXPECT_EQ(sent.repos, u"https://cran.example"_s);

    // Refused within the call, although the packages differ: the open install is what counts. The
    // first one keeps waiting for its own answer.
    f.kernel.install({{u"x"_s, std::nullopt}}, std::nullopt, record(second));
    ASSERT_TRUE(second && !*second);
    EXPECT_EQ(second->error(), ComputeError::transport(u"An install is already in progress."_s));

    f.deliver({.kind = u"installed"_s});
    EXPECT_FALSE(first) << "an answer without id leaves the install waiting";
    // The matching id settles the install, and ok = false on an installed message does not make it
    // a failure. A failure comes as a message of kind failed, as in the next case.
    f.deliver({.kind = u"installed"_s, .id = sent.id, .ok = false});
    EXPECT_TRUE(first && *first);

    Outcome failing;
    f.kernel.install({{u"nope"_s, std::nullopt}}, std::nullopt, record(failing));
    f.deliver({.kind = u"failed"_s, .id = f.transport->sent().constLast().id, .errorMessage = u"not found"_s});
    ASSERT_TRUE(failing && !*failing);
    EXPECT_EQ(failing->error(), ComputeError::execution(u"not found"_s, std::nullopt));

    Outcome cancelled;
    const QUuid ticket = f.kernel.install({{u"slow"_s, std::nullopt}}, std::nullopt, record(cancelled));
    f.kernel.cancelWait(ticket);
    ASSERT_TRUE(cancelled && !*cancelled);
    EXPECT_EQ(cancelled->error(), ComputeError::cancelled());
    // The engine may finish an install whose waiter has already left. Its answer then finds nobody
    // waiting and has to be harmless.
    f.deliver({.kind = u"installed"_s, .id = f.transport->sent().constLast().id});
}

// Starts a write and gives the message it sent once its Base64 is ready.
ComputeMessage sentWrite(KernelFixture& f, const QString& path, const QByteArray& data, Outcome& outcome)
{
    f.kernel.writeFile(path, data, record(outcome));
    // The wait looks at the path of the last message, so each write in a fixture needs a path of
    // its own; with a repeated one it would end at once on the older message. The engine must also
    // get ready by itself, through a responder, or the write is never sent.
    EXPECT_TRUE(spinUntil([&] { return f.transport->sent().constLast().path == path; }));
    return f.transport->sent().constLast();
}

// A thousand bytes in a file of `folder`, each unlike its neighbours, so a
// piece written out of place or twice shows; `step` varies the pattern.
QByteArray writtenPatternFile(const QTemporaryDir& folder, const QString& name, int step)
{
    QByteArray content;
    // The values repeat after 241 bytes, which fits neither 250 nor 300, so pieces of these sizes
    // start at different points of the pattern. With step 7, byte 0 is 0 and byte 300 is 2100 %
    // 241 = 172.
    for (int i = 0; i < 1000; ++i)
        content.append(char(i * step % 241));
    QFile file(folder.filePath(name));
    // What was written may still sit in the file's buffer here. It reaches the disk when `file` is
    // closed on return, before a caller hands the path to the kernel.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(content) == content.size());
    return content;
}

TEST(WorkerKernelTest, WriteFileSendsTheBytesAsBase64AndWaitsForTheEnginesAnswer)
{
    KernelFixture f;
    f.transport->setResponder(readyOnWarmUp);
    Outcome written;
    const ComputeMessage sent = sentWrite(f, u"/data/a.csv"_s, QByteArray("x,y\n1,2\n"), written);
    EXPECT_EQ(sent.path, u"/data/a.csv"_s);
    // Eight bytes go in, so the text has twelve characters, the last a padding sign.
    EXPECT_EQ(sent.data, u"eCx5CjEsMgo="_s);
    ASSERT_TRUE(sent.id);
    EXPECT_FALSE(written);
    // Answers for other writes, or with no id, change nothing.
    f.deliver({.kind = u"written"_s});
    f.deliver({.kind = u"written"_s, .id = computeIdText(QUuid::createUuid())});
    EXPECT_FALSE(written);
    f.deliver({.kind = u"written"_s, .id = sent.id});
    ASSERT_TRUE(written);
    EXPECT_TRUE(*written);
}

TEST(WorkerKernelTest, AWriteTheEngineCouldNotDoOrThatWasCutOffFails)
{
    KernelFixture f;
    f.transport->setResponder(readyOnWarmUp);
    Outcome refused;
    // The write is started inside the message's initialiser, so it is on its way and its id known
    // before deliver hands over the refusal.
    f.deliver({.kind = u"failed"_s,
        .id = sentWrite(f, u"/proc/x"_s, QByteArray("1"), refused).id,
        .errorMessage = u"writeFile failed: Permission denied"_s,
        .errorKind = u"execution"_s});
    ASSERT_TRUE(refused && !*refused);
    EXPECT_EQ(refused->error(), ComputeError::execution(u"writeFile failed: Permission denied"_s, std::nullopt));
    // A refused write concerns that write alone; the engine stays usable, and the next one goes
    // out without a new warm-up.
    EXPECT_EQ(f.kernel.state(), ComputeKernelState::ready);

    Outcome cutOff;
    sentWrite(f, u"/data/b.csv"_s, QByteArray("2"), cutOff);
    f.kernel.transportLost(u"gone"_s);
    ASSERT_TRUE(cutOff && !*cutOff);
    EXPECT_EQ(cutOff->error(), ComputeError::transport(u"gone"_s));
}

// A file larger than a piece goes as a first piece and appended ones, each
// sent only once the engine has written the one before; the pieces put
// together are the file. A piece the engine could not write ends the write.
TEST(WorkerKernelTest, AFileGoesInPiecesEachAfterTheEngineWroteTheOneBefore)
{
    QTemporaryDir folder;
    const QByteArray content = writtenPatternFile(folder, u"big.bin"_s, 7);
    const QString local = folder.filePath(u"big.bin"_s);
    // The file has 1000 bytes. Pieces of 300 give 300, 300, 300 and 100; pieces of 250 fit
    // exactly, and no empty fifth may follow. A piece as large as the file, or larger, sends it
    // whole.
    const struct {
        qint64 piece;
        int pieces;
    } cases[] = {{300, 4}, {250, 4}, {1000, 1}, {4096, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.piece);
        KernelFixture f;
        f.kernel.setFilePieceBytes(c.piece);
        f.transport->setResponder(readyOnWarmUp);
        Outcome written;
        QList<qint64> progress;
        f.kernel.writeFileFrom(u"/data/big.bin"_s, local, record(written), [&progress](qint64 done, qint64 total) {
            EXPECT_EQ(total, 1000);
            progress.append(done);
        });
        QByteArray received;
        for (int piece = 0; piece < c.pieces; ++piece) {
            // The warm-up is the first message sent, so once piece 0 is out there are two, and
            // piece + 2 in general.
            ASSERT_TRUE(spinUntil([&] { return f.transport->sent().size() == piece + 2; }));
            const ComputeMessage sent = f.transport->sent().constLast();
            EXPECT_EQ(sent.kind, u"writeFile"_s);
            EXPECT_EQ(sent.path, u"/data/big.bin"_s);
            // The first piece leaves append unset, not false; the later ones set it to true.
            EXPECT_EQ(sent.append, piece == 0 ? std::nullopt : std::optional(true));
            // Engines that hold files in memory make the whole file's room
            // once and put each piece in its place.
            EXPECT_EQ(sent.offset, received.size());
            EXPECT_EQ(sent.size, 1000);
            const QByteArray bytes = QByteArray::fromBase64(sent.data.value_or(QString()).toLatin1());
            EXPECT_LE(bytes.size(), c.piece);
            received += bytes;
            // Nothing more goes before the engine's answer.
            QCoreApplication::processEvents();
            // If the kernel sent the next piece without waiting, turning the event loop would have
            // let it out and raised this count.
            EXPECT_EQ(f.transport->sent().size(), piece + 2);
            EXPECT_FALSE(written);
            f.deliver({.kind = u"written"_s, .id = sent.id});
        }
        ASSERT_TRUE(spinUntil([&] { return written.has_value(); }));
        EXPECT_TRUE(*written);
        EXPECT_EQ(received, content);
        EXPECT_EQ(progress.constLast(), 1000);
        // Progress may repeat a value but not fall back, and its last report must be the full
        // 1000.
        EXPECT_TRUE(std::is_sorted(progress.cbegin(), progress.cend()));
    }

    KernelFixture f;
    f.kernel.setFilePieceBytes(300);
    f.transport->setResponder(readyOnWarmUp);
    Outcome failed;
    f.kernel.writeFileFrom(u"/data/big.bin"_s, local, record(failed), {});
    ASSERT_TRUE(spinUntil([&] { return f.transport->sent().size() == 2; }));
    f.deliver({.kind = u"written"_s, .id = f.transport->sent().constLast().id});
    // The third message is the second piece. Failing this one shows that a write can end halfway,
    // after a piece has already been accepted.
    ASSERT_TRUE(spinUntil([&] { return f.transport->sent().size() == 3; }));
    f.deliver({.kind = u"failed"_s,
        .id = f.transport->sent().constLast().id,
        .errorMessage = u"writeFile failed: No space left on device"_s,
        .errorKind = u"execution"_s});
    ASSERT_TRUE(failed && !*failed);
    EXPECT_EQ(failed->error().reason, u"writeFile failed: No space left on device"_s);
    QCoreApplication::processEvents();
    // The event loop has had its turn, so a third piece would have shown up here as a fourth
    // message.
    EXPECT_EQ(f.transport->sent().size(), 3);

    Outcome unreadable;
    f.kernel.writeFileFrom(u"/data/none.bin"_s, folder.filePath(u"none.bin"_s), record(unreadable), {});
    // The local file does not exist, so the write fails without the engine being asked: the count
    // of messages stays at three.
    ASSERT_TRUE(spinUntil([&] { return unreadable.has_value(); }));
    EXPECT_FALSE(*unreadable);
    EXPECT_EQ(f.transport->sent().size(), 3);
}

// An engine that fetches gets each piece's address in place of its bytes.
// A piece is offered only until the engine answered for it, however the
// write ends; a kernel that goes withdraws what it still offered.
TEST(WorkerKernelTest, AnEngineThatFetchesHasEachPieceOfferedOnlyWhileItsWriteRuns)
{
    QTemporaryDir folder;
    const QByteArray content = writtenPatternFile(folder, u"big.bin"_s, 13);
    const QString local = folder.filePath(u"big.bin"_s);
    enum class End { written, failed, lost, kernelGone };
    const struct {
        const char* name;
        End end;
    } cases[] = {
        {"every piece written", End::written},
        {"the engine failed the third piece", End::failed},
        {"the transport was lost", End::lost},
        {"the kernel went", End::kernelGone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Built by hand and not with KernelFixture, because the last case destroys the kernel
        // while the transport lives on to be looked at.
        auto transport = std::make_shared<MockTransport>();
        transport->setFetchesOffers(true);
        transport->setResponder(readyOnWarmUp);
        auto kernel = std::make_unique<WorkerKernel>(ComputeLanguage::python, transport);
        // Captures the pointer itself by reference, so that after the kernel is reset the handler
        // finds null and drops the message.
        transport->setMessageHandler([&kernel](const ComputeMessage& message) {
            if (kernel)
                kernel->receive(message);
        });
        kernel->setFilePieceBytes(300);
        Outcome outcome;
        kernel->writeFileFrom(u"/data/big.bin"_s, local, record(outcome), {});
        // The error text goes along with each answer, but shows up only where the kind is failed.
        const auto answer = [&](const QString& kind, const std::optional<QString>& id) {
            transport->deliver({.kind = kind, .id = id, .language = u"python"_s, .errorMessage = u"no room"_s});
        };
        // Four pieces; all but the last ended in every case. The last is
        // in flight when the write ends otherwise.
        const int pieces = c.end == End::written ? 4 : 3;
        QByteArray received;
        for (int piece = 0; piece < pieces; ++piece) {
            ASSERT_TRUE(spinUntil([&] { return transport->sent().size() == piece + 2; }));
            const ComputeMessage sent = transport->sent().constLast();
            EXPECT_EQ(sent.offset, received.size());
            EXPECT_FALSE(sent.data);
            ASSERT_TRUE(sent.url);
            // Exactly one offer is open, and it is the address in this message: the piece before
            // has been withdrawn, and the one after is not offered early.
            ASSERT_EQ(transport->openOffers().keys(), QStringList{*sent.url});
            received += transport->openOffers().value(*sent.url);
            // In the three other cases the third piece gets no answer here, so its offer is still
            // open when the switch below ends the write.
            if (piece + 1 < pieces || c.end == End::written) {
                answer(u"written"_s, sent.id);
                // Checked before the event loop turns again: the answer itself withdraws the
                // offer, and the next piece is not yet on offer.
                EXPECT_TRUE(transport->openOffers().isEmpty());
            }
        }
        // Three pieces hold 900 bytes. Four would hold 1200, so the length is capped at the file's
        // 1000.
        EXPECT_EQ(received, content.first(std::min<qsizetype>(content.size(), pieces * 300)));
        switch (c.end) {
        case End::written:
            ASSERT_TRUE(spinUntil([&] { return outcome.has_value(); }));
            EXPECT_TRUE(*outcome);
            break;
        case End::failed:
            answer(u"failed"_s, transport->sent().constLast().id);
            ASSERT_TRUE(outcome && !*outcome);
            EXPECT_EQ(outcome->error().reason, u"no room"_s);
            break;
        case End::lost:
            kernel->transportLost(u"gone"_s);
            ASSERT_TRUE(outcome && !*outcome);
            break;
        case End::kernelGone:
            // Outcome and transport are both still alive, so what the kernel does as it goes can
            // be seen in the transport's offers below.
            kernel.reset();
            break;
        }
        EXPECT_TRUE(transport->openOffers().isEmpty());
    }
}

// An empty file is still written, as one empty piece.
TEST(WorkerKernelTest, AnEmptyFileIsWrittenAsOneEmptyPiece)
{
    QTemporaryDir folder;
    const QString local = folder.filePath(u"empty.csv"_s);
    QFile file(local);
    // Opening for writing creates the file, and closing it straight away leaves it with no bytes.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    KernelFixture f;
    // Answers the write as well as the warm-up, so the test has nothing to deliver and just waits
    // for the outcome.
    f.transport->setResponder([](const ComputeMessage& message) -> QList<ComputeMessage> {
        if (message.kind == u"writeFile"_s)
            return {{.kind = u"written"_s, .id = message.id}};
        return readyOnWarmUp(message);
    });
    Outcome written;
    f.kernel.writeFileFrom(u"/data/empty.csv"_s, local, record(written), {});
    ASSERT_TRUE(spinUntil([&] { return written.has_value(); }));
    EXPECT_TRUE(*written);
    EXPECT_EQ(f.sentKinds(), (QStringList{u"warmUp"_s, u"writeFile"_s}));
    // An optional without a value would not equal QString(), so the data has to be present and
    // empty, not left out.
    EXPECT_EQ(f.transport->sent().constLast().data, QString());
}

TEST(WorkerKernelTest, ReadyRepliedInsideSendFinishesTheWarmUpAtOnce)
{
    KernelFixture f;
    // The answers come back while the kernel is still inside its own send: ready within the
    // warm-up request, output and result within the run request. So the kernel has to have the run
    // on record before it sends it, or these answers would find no stream.
    f.transport->setResponder([](const ComputeMessage& message) -> QList<ComputeMessage> {
        if (message.kind == u"warmUp"_s)
            return {{.kind = u"ready"_s}};
        if (message.kind == u"run"_s)
            return {{.kind = u"stdout"_s, .id = message.id, .text = u"1"_s}, {.kind = u"result"_s, .id = message.id}};
        return {};
    });
    const auto stream = f.kernel.run(u"print(1)"_s, std::nullopt);
    ASSERT_TRUE(stream->isFinished());
    QList<ComputeEvent> heard;
    // The stream finished before it had a listener. Setting one hands over the events so far, in
    // order, so a caller that attaches late misses nothing.
    stream->setListener([&heard](const ComputeEvent& event) { heard.append(event); });
    EXPECT_EQ(heard, (QList{ComputeEvent::stdoutText(u"1"_s), ComputeEvent::done()}));
    EXPECT_EQ(f.kernel.state(), ComputeKernelState::ready);
}
