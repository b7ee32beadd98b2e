#pragma once

// The app-side driver of one language's engine: it makes the engine ready,
// runs one piece of code at a time and streams what it produces, stops a run,
// installs packages and puts data files into the engine's file system.
// Main thread only.

#include "compute/ComputeError.h"
#include "compute/ComputeMessage.h"
#include "compute/ComputeRunStream.h"
#include "model/ComputeLanguage.h"
#include "model/PackageSpec.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUuid>

#include <expected>
#include <functional>
#include <memory>
#include <optional>

namespace lumivarka {

enum class ComputeKernelState { idle, warming, ready, running, failed };

class ComputeKernel {
public:
    using Completion = std::function<void(std::expected<void, ComputeError>)>;

    virtual ~ComputeKernel() = default;

    virtual ComputeLanguage language() const = 0;
    virtual ComputeKernelState state() const = 0;

    // `done` runs once the engine is ready or with the warm-up's error; at
    // once when it already is ready. The ticket lets the caller stop waiting.
    virtual QUuid warmUp(Completion done) = 0;
    // `done` runs once the engine reports the install finished, or with its
    // failure. One install at a time.
    virtual QUuid install(const QList<PackageSpec>& packages, const std::optional<QString>& repos, Completion done) = 0;
    // The caller of warmUp() or install() with this ticket stops waiting: its
    // `done` runs at once with a cancellation, and the engine is not told.
    virtual void cancelWait(const QUuid& ticket) = 0;

    // One run at a time: a second one gets a stream with one failure.
    virtual std::shared_ptr<ComputeRunStream> run(const QString& code, const std::optional<QString>& hostContext) = 0;
    virtual void interrupt() = 0;
    // `done` runs once the engine reports the file written, or with its
    // failure.
    virtual void writeFile(const QString& path, const QByteArray& data, Completion done) = 0;
    // Bytes written so far, and the file's size when the write began.
    using Progress = std::function<void(qint64 written, qint64 total)>;
    // The file at `localPath` goes to `path` in pieces of bounded size, each
    // sent once the engine has written the one before, so that neither side
    // holds more than a piece of it at a time; `progress` hears of every
    // piece written. The pieces are read off the main thread.
    virtual void writeFileFrom(const QString& path, const QString& localPath, Completion done, Progress progress) = 0;

    // A message from the engine.
    virtual void receive(const ComputeMessage& message) = 0;
    // Everything waiting fails with a transport error carrying `reason`.
    virtual void transportLost(const QString& reason) = 0;
};

} // namespace lumivarka
