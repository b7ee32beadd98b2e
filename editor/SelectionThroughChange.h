#pragma once

// A selection of the shown text carried through a change of the paper's
// Markdown that did not come from this editor (another copy's words merged
// in): taken as places in the Markdown the text writes, moved through the
// change, and put back into the text read from the new Markdown. A change
// that a merge made is followed through the characters around each end
// (ManuscriptPlaces); any other through the smallest edit between the texts
// (offsetThroughChange()). Text that arrived before the selection moves it along; text
// that arrived right at it comes after it, so that typing goes on where the
// writer was. Main thread, like the documents.

#include "document/ManuscriptPlaces.h"
#include "richtext/TextStorage.h"

#include <QString>

#include <utility>

class QTextDocument;

namespace lumivarka {

// The selection's ends as scalar offsets of `markdown`, the Markdown that
// replaces what `shown` writes; `places`, when given, knows the merge that
// made it.
std::pair<qsizetype, qsizetype> markdownSelectionThroughChange(const QTextDocument& shown, const TextRange& selection,
    const QString& markdown, const ManuscriptPlaces* places = nullptr);

// The selection of `shown`, read from `markdown`, the Markdown those offsets
// are of. The text need not write that Markdown back as it was (a blank
// written as a character reference that is no longer at a block's end).
TextRange shownSelection(
    const QTextDocument& shown, const std::pair<qsizetype, qsizetype>& markdownSelection, const QString& markdown);

} // namespace lumivarka
