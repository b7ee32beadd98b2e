#pragma once

// Cross-references ("[#fig1]", "[#supp-data]") written out as the element's
// label and number for the exports that do not resolve them while rendering.
//
// Pure function; any thread.

#include "model/PaperSettings.h"

#include <QMap>
#include <QString>
#include <QStringView>

namespace lumivarka::DocumentExporter {

// Every "[#id]" becomes the kind's name (abbreviated as the paper's labels
// say; the language's reference word for an id of no kind), a no-break space
// and the element's number, or "?" when no element carries the id. Supplement
// ids become the supplement's label, a link to its file with
// `linkSupplementFiles`. References inside code are rewritten too: the text is
// scanned as written. A text without "[#" comes back untouched and unparsed.
QString resolveCrossReferences(QStringView text, const PaperSettings& settings, bool linkSupplementFiles);
// The same with the numbers of a reading at hand (element id -> number),
// which spares parsing the text again.
QString resolveCrossReferences(
    QStringView text, const QMap<QString, int>& numbers, const PaperSettings& settings, bool linkSupplementFiles);

} // namespace lumivarka::DocumentExporter
