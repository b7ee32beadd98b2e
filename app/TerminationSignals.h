#pragma once

// SIGTERM, SIGINT and SIGHUP as a Qt signal: the process is asked to end (by
// the session, a service manager, a closed terminal or kill) and the app ends
// without asking anything, keeping every open paper (DocumentController::
// endWithoutQuestions()), instead of dying with edits in memory.
//
// The handler only writes a byte to a socket pair (all a signal handler may
// safely do); the event loop reads it and emits received(). One instance
// per process; it restores the previous handlers when it goes.
//
// Main thread.

#include <QObject>

#include <memory>

class QSocketNotifier;

namespace lumivarka {

class TerminationSignals final : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

Q_SIGNALS:
    void received(int signalNumber);

private:
    void readPending();

    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace lumivarka
