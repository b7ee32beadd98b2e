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
// Work that keeps the main thread busy for long (opening a big paper) would
// leave the signal unanswered until it is done. While such work runs with
// nothing to preserve (QuietWork), a watcher thread ends the process itself
// when the event loop has not answered a signal within a moment, also when
// that work starts only after the moment.
//
// Main thread.

#include <QObject>

#include <memory>
#include <thread>

class QSocketNotifier;

namespace lumivarka {

class TerminationSignals final : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

    // A file the watcher removes when it ends the process itself, as the
    // destructors it skips would (the second-start socket).
    static void removeOnQuickEnd(const QString& path);

    // Ends the process at once with `exitCode`, removing the file named with
    // removeOnQuickEnd() and writing the preferences: for an end that must not
    // wait for work holding nothing to keep (a paper still being read). No
    // destructor runs, and nothing else buffered is written. Any thread.
    [[noreturn]] static void endNow(int exitCode);

    // How long the watcher waits for the event loop to answer a signal.
    static constexpr int graceMilliseconds = 1200;

    // Marks work on the main thread during which ending the process loses
    // nothing: `nothingToPreserve` says every open paper is on disk and no
    // save is being written. Scopes nest; the watcher acts only inside one
    // made with nothing to preserve and none made without. A signal still
    // unanswered when the last such scope ends (inside none made without)
    // ends the process there.
    class QuietWork {
    public:
        explicit QuietWork(bool nothingToPreserve);
        ~QuietWork();
        QuietWork(const QuietWork&) = delete;
        QuietWork& operator=(const QuietWork&) = delete;

    private:
        bool m_quiet;
    };

Q_SIGNALS:
    void received(int signalNumber);

private:
    void readPending();
    void watch();
    // Reads what came for the watcher; false when asked to stop.
    static bool readWatchBytes();

    std::unique_ptr<QSocketNotifier> m_notifier;
    std::thread m_watcher;
};

} // namespace lumivarka
