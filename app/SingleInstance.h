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
// Main thread.

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class QLocalServer;

namespace lumivarka {

class SingleInstance final : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 maximumRequestBytes = 1024 * 1024;

    // The socket's path for this user.
    static QString socketPath();

    // Hands `paths` (made absolute against the current folder) to a running
    // program. True when one took them; false when none runs or it did not
    // answer in time.
    static bool forwardToRunningInstance(const QStringList& paths);

    explicit SingleInstance(QObject* parent = nullptr);
    ~SingleInstance() override;

    // Starts listening. False when another program listens already (it may
    // have started in the meantime) or the socket cannot be made.
    bool listen();

Q_SIGNALS:
    // Another start of the program asked for these papers; an empty list
    // when it was started without any.
    void openRequested(const QStringList& paths);

private:
    void acceptConnections();

    std::unique_ptr<QLocalServer> m_server;
};

} // namespace lumivarka
