#pragma once

// Tables in both directions: the reader's table element and the Markdown of a
// table element.
//
// In the manuscript a table is a GFM pipe table preceded by up to three
// marker lines: its element id, its caption and the code variable that fills
// it. In the editor it is one attachment character holding a
// TableTextAttachment and the table attributes (paperTableData and friends).

#include "markdown/Node.h"
#include "model/ComputeLanguage.h"
#include "model/PaperTable.h"
#include "model/TableSource.h"
#include "richtext/StyledText.h"
#include "theme/PaperTheme.h"

#include <QString>

#include <memory>
#include <optional>

namespace lumivarka {

// The rows of a parsed table node: header then body rows, each cell the plain
// text of its inline content (emphasis, links and strikethrough reduced to
// their text, a code span as its code between single backticks, inline HTML
// as written, a soft break as a blank, a hard break as a line feed), with the
// reader's protected spans restored.
QList<QStringList> tableRows(markdown::Node table);

// Whether a table's bound variable may be spliced into code of its language:
// a Python identifier of ASCII letters, digits and "_" not starting with a
// digit; for R the same with "." (a name may start with "." or "_", as the
// cells' assignments allow). LaTeX has no variables. The binding comes from a
// marker line anyone who sends a paper can write, and it becomes code.
bool isTableVariableName(QStringView variable, ComputeLanguage language);

// The table element for the reader: interactive, a TableTextAttachment with
// the normalised rows, source, number, caption, kind label, caption style and
// id (a source whose variable is not a plain name of its language is dropped
// with a log line, so the written table loses the marker), its character
// carrying paperTableData, paperTableNumber, the body font,
// tableParagraphFormat() and, where present, paperTableSource,
// paperTableCaption (when not empty) and paperElementID. Print: the table
// drawn as pictures (makeTableChip) with the same attributes.
StyledText tableBlock(markdown::Node table, qint64 number, const std::optional<TableSource>& source,
    const std::optional<QString>& caption, const std::optional<QString>& elementID, const PaperTheme& theme);

// The paragraph of an interactive table: the centred title style without
// its space after. The table's view keeps that space inside itself, below its
// last line, where the add-row rail shows while the pointer is over the
// table; the space and the rail's band would otherwise add up to a gap no
// other block has.
QTextBlockFormat tableParagraphFormat();

// The marker lines before a table, each followed by a line feed: the id
// marker (id present and not empty), the caption marker (caption not blank;
// trimmed), the source marker line as given.
QString tableMarkerLines(
    const std::optional<QString>& elementID, const QString& caption, const std::optional<QString>& sourceMarkerLine);

// The Markdown of one table run: its marker lines and pipe table, without a
// trailing line feed. Taken from the TableTextAttachment when the run has
// one, else from the attributes; the empty text when the run carries no table
// (paperTableData absent or not a text).
QString tableMarkdown(const QTextCharFormat& format, const std::shared_ptr<TextAttachment>& attachment);

} // namespace lumivarka
