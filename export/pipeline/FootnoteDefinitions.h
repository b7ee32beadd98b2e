#pragma once

// The manuscript dialect has no footnotes, but papers written elsewhere bring
// them: "[^1]" in the text and "[^1]: https://example.org/data" on a line of
// its own. To the Markdown parser such a line is a link reference definition
// when its text is one word (a link, "Ibid."), and a definition prints
// nothing, so the exports that render the text lost the footnote's words.
// Those exports keep footnotes as the text they were written as.
//
// Pure text function; any thread.

#include <QString>
#include <QStringView>

namespace lumivarka::DocumentExporter {

// The text with the bracket that opens each footnote definition escaped, so
// that the line reads as text: a line that begins, after block quote markers
// and up to three spaces, with "[^", a label without brackets and "]:".
// Lines inside fenced code stay as they are.
QString footnoteDefinitionsAsText(QStringView text);

} // namespace lumivarka::DocumentExporter
