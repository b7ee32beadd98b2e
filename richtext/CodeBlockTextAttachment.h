#pragma once

// A code cell in the editor's text, and in the interactive rendering also a
// display equation (a LaTeX cell with an equation number). Its view, its runs
// and its menu come from the element layer; the reader fills the manuscript's
// part (source, language, equation number and label, element id, linked
// file), code runs fill the rest.

#include "model/ComputeLanguage.h"
#include "model/HostFigure.h"
#include "richtext/TextAttachment.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace lumivarka {

class CodeBlockTextAttachment final : public TextAttachment {
public:
    AttachmentKind kind() const override { return AttachmentKind::codeBlock; }

    QString source; // the code, or an equation's whole block text
    ComputeLanguage language = ComputeLanguage::python;
    bool wantsInitialFocus = false; // set by whoever inserts a new cell
    std::optional<qint64> equationNumber; // display equations only
    QString equationLabel = QStringLiteral("Equation");
    std::optional<QString> elementID;
    std::optional<QString> linkedFileName; // Python and R cells
    // The last run's output, as the cell keeps it across copies of the text.
    QString outputText;
    QList<QByteArray> outputImageData;
    QList<std::optional<HostFigure>> outputHostFigures; // aligned with outputImageData
    std::optional<QString> errorText;
    // The view shows only the header. Only the writer collapses a cell: the
    // manuscript keeps no such state, so a cell read from it is open.
    bool isCollapsed = false;
    // Run state, kept on the cell so that it survives its views and a reload
    // of unchanged text; never written to the manuscript.
    bool isRunning = false;
    bool isQueued = false;
    // While a run waits for its engine: what the engine is loading and how
    // far it is; empty once the run's own output or end came.
    QString progressText;
    std::optional<QString> lastRunSource; // the source of the last run that ended without error
    bool isOutputTruncated = false;
    bool linkedFileChangedOnDisk = false;
};

} // namespace lumivarka
