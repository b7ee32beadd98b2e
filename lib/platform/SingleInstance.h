#pragma once

// One running program per user session. The file manager starts the program
// once per opened paper (the desktop entry's %U); when a program is already
// running, the new one hands its paths over and ends, so that every paper
// opens in the one process, a paper already open only brings its window
// forward, and no two processes write the same package.
//
// The running program listens on a local socket in the user's runtime folder
// ($XDG_RUNTIME_DIR, private to the user). A request is one line of JSON,
// {"paths": [...]} with absolute paths, answered by "ok". Requests larger
// than `maximumRequestBytes` are dropped.
//
// A program that is ending keeps listening until its papers are written and
// it is about to exit, and answers "quitting": it opens nothing more, and the
// new start waits for it to be gone before it opens the papers itself, so
// that it never reads a package the other still writes. While the ending
// program writes on its main thread it answers nothing at all; the new start
// waits for that the same way.
//
// Main thread, except forwardToRunningInstance(), which uses nothing shared.

#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>

class QLocalServer;

namespace lumivarka {

class SingleInstance final : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 maximumRequestBytes = 1024 * 1024;
    // How long a start waits for a running program to take its papers or, when
    // that program is ending, to be gone.
    static constexpr std::chrono::milliseconds defaultPatience{10'000};

    enum class Handover {
        // A running program took the papers.
        taken,
        // No program runs (any more): this start is the one.
        noneRunning,
        // A program still runs but neither took the papers nor ended within
        // the patience: one still writing its papers on the way out, or one
        // that does not answer. This start must not open any.
        stillBusy,
    };

    // The socket's path for this user.
    static QString socketPath();

    // Hands `paths` (made absolute against the current folder) to a running
    // program, waiting at most `patience` in all (see the header comment).
    static Handover forwardToRunningInstance(
        const QStringList& paths, std::chrono::milliseconds patience = defaultPatience);

    explicit SingleInstance(QObject* parent = nullptr);
    ~SingleInstance() override;

    // Starts listening. False when another program listens already (it may
    // have started in the meantime) or the socket cannot be made.
    bool listen();

    // While quitting, requests are answered "quitting" and open nothing.
    void setQuitting(bool quitting);

Q_SIGNALS:
    // Another start of the program asked for these papers; an empty list
    // when it was started without any.
    void openRequested(const QStringList& paths);

private:
    void acceptConnections();

    std::unique_ptr<QLocalServer> m_server;
    bool m_quitting = false;
};

} // namespace lumivarka
