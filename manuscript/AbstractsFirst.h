#pragma once

// Keeps a manuscript's abstracts ahead of its body: the window runs it when
// it shows a paper, the outline after each of its section commands.
//
// Pure functions of their arguments; any thread.

#include "model/DocumentLanguage.h"

#include <QString>
#include <QStringList>
#include <QStringView>

namespace lumivarka {

// When a non-blank body line stands before the end of the last abstract with
// a marker line (as DocumentExporter::scanAbstractSections finds them for
// `language`; one without a marker stays where it is, a body line), the
// marked abstracts in their order, without blank lines at their end, then one empty
// line, then the body lines from the first non-blank one. Otherwise, and
// without abstracts, the manuscript unchanged. Lines are split at "\n"; blank
// means nothing but tabs and space separators (a line break is not blank).
QString abstractsFirst(QStringView manuscript, DocumentLanguage language);

// The lines without the blank ones at their end.
QStringList droppingTrailingBlankLines(QStringList lines);

} // namespace lumivarka
