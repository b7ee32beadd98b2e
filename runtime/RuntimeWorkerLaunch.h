#pragma once

// What the worker preparations hand the process transport: one launch of a
// paper's worker, and the pieces they share: the environment a worker may
// inherit, the fingerprint of the interpreter a per-paper folder was built
// for, and the lock that keeps two windows from preparing one paper's
// folder at once.

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>

namespace lumivarka {

struct RuntimeWorkerLaunch {
    QString executable;
    QStringList arguments;
    QProcessEnvironment environment;
    std::optional<QString> workingDirectory;
    // A background step that failed without stopping the launch (restoring
    // the paper's locked packages); the package drawer shows it.
    std::optional<QString> notice;
};

// The app's variables a worker may see: shell, user, language, proxies,
// certificates and LC_*.
QProcessEnvironment filteredWorkerEnvironment(const QProcessEnvironment& environment);

// Which interpreter (and which pinned version) built a per-paper folder; a
// different one makes the folder stale.
struct RuntimeInterpreterFingerprint {
    QString path;
    qint64 fileSize = 0;
    double modificationTime = 0;
    std::optional<QString> requestedVersion;

    bool operator==(const RuntimeInterpreterFingerprint&) const = default;

    static RuntimeInterpreterFingerprint of(const QString& interpreter, const std::optional<QString>& requestedVersion);
    static std::optional<RuntimeInterpreterFingerprint> read(const QString& file);
    bool write(const QString& file) const;
};

// Holds an exclusive lock on `path` (created when missing) for its
// lifetime; blocks until the lock is free. Other processes and other
// threads of this one wait alike.
class RuntimePreparationLock {
public:
    explicit RuntimePreparationLock(const QString& path);
    ~RuntimePreparationLock();
    RuntimePreparationLock(const RuntimePreparationLock&) = delete;
    RuntimePreparationLock& operator=(const RuntimePreparationLock&) = delete;

private:
    int m_descriptor = -1;
};

} // namespace lumivarka
