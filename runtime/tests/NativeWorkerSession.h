/*
 * Runs a worker process behind a real NativeProcessTransport so that a test can talk to it in
 * blocking calls. WorkerProgram picks the command line, and the session puts it, with the filtered
 * environment, into a FixedPreparation that the transport asks for its launch. The transport's
 * handlers fill one growing list of messages, and the waiting calls search that list by position
 * and id. Build the session, adjust the preparation if needed, call start(), and then send runs.
 */
#pragma once

// A native worker started for a test through the real transport, with every
// message it answers recorded, and ways to wait for what a test checks.

#include "runtime/NativeProcessTransport.h"

#include "testing/Waiting.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QUuid>

#include <optional>

namespace lumivarka::testing {

// The interpreter and worker of a language, or the reason a test cannot use
// them on this machine.
struct WorkerProgram {
    QString interpreter;
    QStringList arguments;
    // Set when the interpreter can't be used, and then the other two fields stay empty. Check it
    // before building a session.
    std::optional<QString> missing;

    static WorkerProgram python()
    {
        const QString interpreter = QStringLiteral(LUMIVARKA_SYSTEM_PYTHON3);
        if (interpreter.isEmpty() || !QFileInfo(interpreter).isExecutable())
            return {.missing = QStringLiteral("Debian's python3 is not installed")};
        return {interpreter, {QStringLiteral(LUMIVARKA_WORKER_SCRIPTS "/lumivarka_worker.py")}};
    }
    static WorkerProgram r()
    {
        const QString interpreter = QStringLiteral(LUMIVARKA_SYSTEM_RSCRIPT);
        if (interpreter.isEmpty() || !QFileInfo(interpreter).isExecutable())
            return {.missing = QStringLiteral("Rscript is not installed")};
        return {
            interpreter, {QStringLiteral("--vanilla"), QStringLiteral(LUMIVARKA_WORKER_SCRIPTS "/lumivarka_worker.R")}};
    }
};

// Hands out one fixed launch; with `held` set the answer waits for release().
class FixedPreparation : public NativeWorkerPreparation {
public:
    // Read at the moment a callback is answered, so a test can still change it between building
    // the session and start(), for example to add an environment variable.
    std::expected<PreparedNativeRuntime, ComputeError> answer;
    bool held = false;
    int prepared = 0;

    void prepare(Done done) override
    {
        ++prepared;
        if (held)
            m_waiting.append(std::move(done));
        else
            done(answer);
    }
    void release()
    {
        // The list is emptied before the callbacks run, so one that leads to another prepare()
        // appends to a fresh list and not to the one being walked.
        for (const Done& done : std::exchange(m_waiting, {}))
            done(answer);
    }

private:
    QList<Done> m_waiting;
};

// The application's environment as a worker preparation passes it on.
inline QMap<QString, QString> inheritedEnvironment()
{
    QMap<QString, QString> all;
    const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
    for (const QString& name : system.keys())
        all.insert(name, system.value(name));
    return nativeWorkerInheritedEnvironment(all);
}

class WorkerSession {
public:
    // Shared with the transport, so changes made here reach the launch.
    std::shared_ptr<FixedPreparation> preparation = std::make_shared<FixedPreparation>();
    std::unique_ptr<NativeProcessTransport> transport;
    QList<ComputeMessage> received;
    int unexpectedEnds = 0;

    // The default line limit is 128 MiB, 128 * 1024 * 1024 bytes.
    explicit WorkerSession(const WorkerProgram& program, qsizetype maximumLineBytes = 134'217'728,
        std::chrono::milliseconds stopGrace = NativeProcessTransport::defaultStopGrace)
    {
        preparation->answer = PreparedNativeRuntime{
            .executable = program.interpreter, .arguments = program.arguments, .environment = inheritedEnvironment()};
        transport = std::make_unique<NativeProcessTransport>(preparation, maximumLineBytes, stopGrace);
        // Both handlers capture this, so the session has to stay at one address; the unique_ptr
        // and the declared destructor rule out copying and moving it.
        transport->setMessageHandler([this](const ComputeMessage& message) { received.append(message); });
        transport->setUnexpectedEndHandler([this] { ++unexpectedEnds; });
    }
    // Stopping here, in the destructor body, happens while the list and counter that the handlers
    // write to still exist. They are declared after the transport and so are destroyed before it.
    ~WorkerSession() { transport->stop(); }

    std::expected<void, ComputeError> start()
    {
        // The outer optional tells whether the callback has come, the inner expected how the start
        // went. Without a callback the test is marked failed and the caller gets a timeout error.
        std::optional<std::expected<void, ComputeError>> outcome;
        transport->start([&outcome](std::expected<void, ComputeError> started) { outcome = started; });
        EXPECT_TRUE(spinUntil([&] { return outcome.has_value(); }));
        return outcome.value_or(std::unexpected(ComputeError::timeout()));
    }

    // Waits for the first message from `from` on that `matches`.
    std::optional<ComputeMessage> waitFor(const std::function<bool(const ComputeMessage&)>& matches, qsizetype from = 0)
    {
        std::optional<ComputeMessage> found;
        // Each check scans again from the given position, so a message that came before the call
        // is found too. Nothing is marked as failed here when the wait runs out; the caller sees
        // an empty optional.
        spinUntil([&] {
            for (qsizetype index = from; index < received.size(); ++index)
                if (matches(received[index])) {
                    found = received[index];
                    return true;
                }
            return false;
        });
        return found;
    }

    // Sends a run and gives all messages of it, its "result" or "failed" last.
    QList<ComputeMessage> run(const QString& code, const std::optional<QString>& hostContext = std::nullopt)
    {
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        // Taken before sending, so no answer can be missed: with 5 messages recorded, the search
        // starts at index 5.
        const qsizetype from = received.size();
        transport->send({.kind = QStringLiteral("run"), .id = id, .code = code, .hostContext = hostContext});
        const auto end = waitFor(
            [&](const ComputeMessage& m) {
                return m.id == id && (m.kind == QStringLiteral("result") || m.kind == QStringLiteral("failed"));
            },
            from);
        // A run that doesn't end fails the test but still returns what came, so the list may lack
        // its closing message or be empty.
        EXPECT_TRUE(end.has_value()) << "the run of " << code.toStdString() << " ended";
        QList<ComputeMessage> messages;
        for (qsizetype index = from; index < received.size(); ++index) {
            if (received[index].id == id)
                messages.append(received[index]);
            if (received[index].id == id
                && (received[index].kind == QStringLiteral("result")
                    || received[index].kind == QStringLiteral("failed")))
                break;
        }
        return messages;
    }

    // Joins the pieces in order with nothing between them, so output split over several messages
    // reads as one text. A message without text adds nothing.
    static QString joined(const QList<ComputeMessage>& messages, const QString& kind)
    {
        QString text;
        for (const ComputeMessage& message : messages)
            if (message.kind == kind)
                text += message.text.value_or(QString());
        return text;
    }
    static std::optional<ComputeMessage> last(const QList<ComputeMessage>& messages)
    {
        return messages.isEmpty() ? std::nullopt : std::optional(messages.last());
    }
};

} // namespace lumivarka::testing
