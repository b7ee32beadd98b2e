#pragma once

// Where a place in a manuscript is after the manuscript changed under it (a
// merge of another copy's edits): a caret kept at its old offset would stand
// inside text that arrived before it.

#include <QString>

namespace lumivarka {

// Scalar offset `offset` of `before` as an offset of `after`, following the
// smallest edit between them: shifted by what changed before it; at the start
// of what replaced a stretch it was inside of; before text inserted right at it.
qsizetype offsetThroughChange(const QString& before, const QString& after, qsizetype offset);

} // namespace lumivarka
