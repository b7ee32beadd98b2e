/*
 * Keeps the run state of a code cell on its attachment and answers from it what the view should
 * show. clearOutput() empties the output and marks the cell running, storeRunOutput() adds one
 * event at a time under the size caps, and finishRun() ends the run and settles which source
 * counts as run. The answers are worked out from the attachment's fields at each call, so they
 * need no refresh of their own.
 */
#include "elements/CodeBlockAttachment.h"

#include "editor/CodeCellChanges.h"

#include <algorithm>

namespace lumivarka {

using namespace Qt::StringLiterals;

CodeRunState runState(const CodeBlockTextAttachment& cell)
{
    // The order of the checks is the precedence: a queued cell that still holds an old error shows
    // as queued, not failed.
    if (cell.isRunning)
        return CodeRunState::running;
    if (cell.isQueued)
        return CodeRunState::queued;
    if (cell.errorText.has_value())
        return CodeRunState::failed;
    if (!cell.lastRunSource.has_value())
        return CodeRunState::idle;
    // A succeeded cell turns edited once its source differs from the recorded one, and turns back
    // when the text is restored.
    return *cell.lastRunSource == cell.source ? CodeRunState::succeeded : CodeRunState::edited;
}

bool hasOutputArea(const CodeBlockTextAttachment& cell)
{
    return cell.isRunning || cell.isQueued || !cell.outputText.isEmpty() || !cell.outputImageData.isEmpty()
        || cell.errorText.has_value();
}

QString shownOutputText(const CodeBlockTextAttachment& cell)
{
    if (cell.outputText.isEmpty() && cell.isRunning)
        return cell.progressText;
    return cell.outputText;
}

QList<QImage> displayedImages(const CodeBlockTextAttachment& cell)
{
    QList<QImage> images;
    for (const QByteArray& data : cell.outputImageData) {
        // Bytes that do not decode are dropped, so the list can be shorter than outputImageData
        // and its indexes need not match.
        QImage image = QImage::fromData(data);
        if (!image.isNull())
            images.append(std::move(image));
    }
    return images;
}

QString outputTruncationNote()
{
    return u"\n… More output than a cell shows (1 MB of text, "_s + QString::number(maximumOutputPlots)
        + u" plots) — the rest was left out."_s;
}

namespace {

void markTruncated(CodeBlockTextAttachment& cell)
{
    // The flag keeps the note to one and also stops later text in appendCapped(), so reaching the
    // plot cap closes the text too.
    if (cell.isOutputTruncated)
        return;
    cell.isOutputTruncated = true;
    cell.outputText += outputTruncationNote();
}

void appendCapped(CodeBlockTextAttachment& cell, const QString& text)
{
    if (cell.isOutputTruncated)
        return;
    // The budget counts UTF-8 bytes, not characters. With 999,990 bytes stored, an event of 25
    // bytes keeps its first 10 and then gets the note, which itself goes beyond the cap.
    const qsizetype budget = maximumOutputBytes - cell.outputText.toUtf8().size();
    const QByteArray bytes = text.toUtf8();
    if (budget < bytes.size()) {
        // A sequence cut in half decodes to one replacement character.
        cell.outputText += QString::fromUtf8(bytes.left(std::max<qsizetype>(budget, 0)));
        markTruncated(cell);
        return;
    }
    cell.outputText += text;
}

} // namespace

void clearOutput(const std::shared_ptr<CodeBlockTextAttachment>& cell, CodeCellChanges* editor)
{
    cell->outputText.clear();
    cell->outputImageData.clear();
    cell->outputHostFigures.clear();
    cell->errorText.reset();
    cell->isOutputTruncated = false;
    cell->isRunning = true;
    cell->isQueued = false;
    if (editor != nullptr)
        editor->cellOutputChanged(cell);
}

void storeRunOutput(CodeBlockTextAttachment& cell, const CodeRunEvent& event)
{
    if (event.kind == CodeRunEvent::Kind::progress) {
        cell.progressText = event.text;
        return;
    }
    cell.progressText.clear();
    switch (event.kind) {
    case CodeRunEvent::Kind::standardOutput:
    case CodeRunEvent::Kind::standardError:
        appendCapped(cell, event.text);
        break;
    case CodeRunEvent::Kind::value:
        appendCapped(cell, cell.outputText.isEmpty() ? event.text : u"\n"_s + event.text);
        break;
    case CodeRunEvent::Kind::plot:
        if (cell.outputImageData.size() >= maximumOutputPlots) {
            markTruncated(cell);
            break;
        }
        cell.outputImageData.append(event.imageData);
        cell.outputHostFigures.append(event.hostFigure);
        break;
    case CodeRunEvent::Kind::failed:
        cell.errorText = event.text;
        break;
    case CodeRunEvent::Kind::done:
    case CodeRunEvent::Kind::progress:
        break;
    }
}

void finishRun(const std::shared_ptr<CodeBlockTextAttachment>& cell, bool succeeded, CodeCellChanges* editor)
{
    cell->isRunning = false;
    cell->progressText.clear();
    // A run that did not succeed clears the record, so without an error the cell reads as idle
    // again; one that stored an error keeps the earlier record.
    if (!succeeded)
        cell->lastRunSource.reset();
    else if (!cell->errorText.has_value())
        cell->lastRunSource = cell->source;
    if (editor != nullptr)
        editor->cellOutputChanged(cell);
}

} // namespace lumivarka
