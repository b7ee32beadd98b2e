#pragma once

// A selection of the shown text carried through a change of the paper's
// Markdown that did not come from this editor (another copy's words merged
// in): taken as places in the Markdown the text writes, moved through the
// change (offsetThroughChange()), and put back into the text read from the
// new Markdown. Text that arrived before the selection moves it along; text
// that arrived right at it comes after it, so that typing goes on where the
// writer was. Main thread, like the documents.

#include "richtext/TextStorage.h"

#include <QString>

#include <utility>

class QTextDocument;

namespace lumivarka {

// The selection's ends as scalar offsets of `markdown`, the Markdown that
// replaces what `shown` writes.
std::pair<qsizetype, qsizetype> markdownSelectionThroughChange(
    const QTextDocument& shown, const TextRange& selection, const QString& markdown);

// The selection of `shown`, read from the Markdown those offsets are of.
TextRange shownSelection(const QTextDocument& shown, const std::pair<qsizetype, qsizetype>& markdownSelection);

} // namespace lumivarka
