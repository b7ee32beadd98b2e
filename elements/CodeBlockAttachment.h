#pragma once

// The run side of a code cell's attachment (richtext/CodeBlockTextAttachment.h):
// the state its header shows, and the steps by which a run stores its output
// on the cell. Code execution calls clearOutput() when a run starts,
// storeRunOutput() for each event in arrival order, and finishRun() at the
// end; each of clearOutput() and finishRun() tells the editor holding the
// cell (CodeCellChanges.h), when there is one.
//
// A run stores at most 1,000,000 UTF-8 bytes of text and 50 plots; what comes
// after is dropped with one note appended to the output. Main thread.

#include "model/HostFigure.h"
#include "richtext/CodeBlockTextAttachment.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace lumivarka {

class CodeCellChanges;

enum class CodeRunState { idle, queued, running, succeeded, failed, edited };

CodeRunState runState(const CodeBlockTextAttachment& cell);
// The view shows an output area: the cell runs or waits, or has output.
bool hasOutputArea(const CodeBlockTextAttachment& cell);
// The text the output area shows: the output, or while a run still waits for
// its engine, what the engine is loading.
QString shownOutputText(const CodeBlockTextAttachment& cell);
// The stored plots that decode, in order.
QList<QImage> displayedImages(const CodeBlockTextAttachment& cell);

// One event of a run, as code execution hands it over.
struct CodeRunEvent {
    enum class Kind { standardOutput, standardError, value, plot, failed, done, progress };
    Kind kind = Kind::done;
    QString text; // output, value, or the failure's message
    QByteArray imageData; // plot
    std::optional<HostFigure> hostFigure; // plot
};

inline constexpr qsizetype maximumOutputBytes = 1'000'000;
inline constexpr qsizetype maximumOutputPlots = 50;

void clearOutput(const std::shared_ptr<CodeBlockTextAttachment>& cell, CodeCellChanges* editor);
void storeRunOutput(CodeBlockTextAttachment& cell, const CodeRunEvent& event);
void finishRun(const std::shared_ptr<CodeBlockTextAttachment>& cell, bool succeeded, CodeCellChanges* editor);

// The note appended once when a run's output hit a cap.
QString outputTruncationNote();

} // namespace lumivarka
