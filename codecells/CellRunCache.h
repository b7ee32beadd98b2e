#pragma once

// CellRunCache — the plots of the code cells kept in the paper's compute
// cache, so that a paper opens with them before anything ran again. A cell is
// named by the hash of its normalised source, with "#" and a count for the
// second and later cells of equal source in text order. Main thread.

#include "model/ComputeCache.h"

#include <QHash>
#include <QString>

#include <memory>

class QTextDocument;

namespace lumivarka {

class CodeBlockTextAttachment;

// The key of every code cell of the text, LaTeX cells included.
QHash<const CodeBlockTextAttachment*, QString> collectCellKeys(const QTextDocument& text);

// Stores the cell's plots and figures under its key and drops the entries of
// cells no longer in the text. A cell with an error, or not in the text,
// changes nothing; false then.
bool cacheCellOutputs(ComputeCache& cache, const QTextDocument& text, const CodeBlockTextAttachment& cell);

// Gives a cell without plots the ones cached under its key (with their
// figures when they align); true when it took any.
bool restoreCachedOutputs(CodeBlockTextAttachment& cell, const QHash<const CodeBlockTextAttachment*, QString>& keys,
    const ComputeCache& cache);

} // namespace lumivarka
