#pragma once

// One thing a run produced. A run's events end with exactly one `done` or
// `failed`.

#include "compute/ComputeError.h"
#include "model/HostFigure.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace lumivarka {

struct ComputePlot {
    QByteArray data;
    QString mime;
    std::optional<HostFigure> figure;

    bool operator==(const ComputePlot&) const = default;
};

struct ComputeEvent {
    enum class Kind { stdoutText, stderrText, value, plot, failed, done, progress };

    Kind kind = Kind::done;
    QString text; // stdout, stderr, value; for progress, what the engine is loading and how far
    ComputePlot plot; // plot
    ComputeError error; // failed

    bool operator==(const ComputeEvent&) const = default;

    static ComputeEvent stdoutText(const QString& text) { return {.kind = Kind::stdoutText, .text = text}; }
    static ComputeEvent stderrText(const QString& text) { return {.kind = Kind::stderrText, .text = text}; }
    static ComputeEvent value(const QString& repr) { return {.kind = Kind::value, .text = repr}; }
    static ComputeEvent plotted(ComputePlot plot) { return {.kind = Kind::plot, .plot = std::move(plot)}; }
    static ComputeEvent failed(const ComputeError& error) { return {.kind = Kind::failed, .error = error}; }
    static ComputeEvent done() { return {.kind = Kind::done}; }
    // Not output: what the engine does before the code can run.
    static ComputeEvent progress(const QString& text) { return {.kind = Kind::progress, .text = text}; }

    bool isFinal() const { return kind == Kind::failed || kind == Kind::done; }
};

} // namespace lumivarka
