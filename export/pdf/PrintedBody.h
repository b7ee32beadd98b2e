#pragma once

// The PDF's body from the one reading of the manuscript: what the preparation
// writes into the body's text (formatted citations, references to elements
// and supplements written out, section numbers before their headings, the
// key of a citation no reference matched) is written into the reading's
// parse instead, so that the editor's reader lays out the parse as it would
// lay out the prepared text, without parsing the manuscript again.
//
// Pure; any thread.

#include "export/pipeline/DocumentExporter.h"
#include "markdown/Node.h"
#include "model/PaperSettings.h"

#include <QList>
#include <QString>

namespace lumivarka::pdf {

// Changes `parts.reading.parse` and gives its top-level body blocks in
// order. `parts` comes from prepareParts() with references written out.
QList<markdown::Node> printedBody(DocumentExporter::PreparedParts& parts, const PaperSettings& settings);

} // namespace lumivarka::pdf
