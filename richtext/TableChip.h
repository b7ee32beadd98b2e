#pragma once

// A table as print shows it: drawn in the manner of typeset tables (strong
// rules above and below, a thin rule under the header, no vertical lines),
// split into several pictures when it is too wide for the column, with its
// numbered caption above or below (or in the margin). The pictures carry the
// table's attributes, so the text still knows which table it is.

#include "model/TableSource.h"
#include "richtext/AttachmentImage.h"
#include "richtext/StyledText.h"
#include "theme/PaperTheme.h"

#include <QFont>
#include <QFontMetricsF>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace lumivarka {

using TableRows = QList<QStringList>;

// The table attributes of an element character: paperTableData (compact JSON
// of the rows), paperTableNumber, and paperTableSource, paperTableCaption
// (when not empty) and paperElementID where present.
void setTableAttributes(QTextCharFormat& format, const TableRows& rows, const std::optional<TableSource>& source,
    qint64 number, const QString& caption, const std::optional<QString>& elementID);

// The same for the character of a table whose attachment holds the rows (a
// table the editor put in or filled): paperTableData is an empty text, which
// marks the character as a table's. A captured frame's rows run to
// megabytes, and a document keeps every character format it was given for as
// long as it lives, so each fill would keep another copy of them.
void setTableElementAttributes(QTextCharFormat& format, const std::optional<TableSource>& source, qint64 number,
    const QString& caption, const std::optional<QString>& elementID);

// The rows as compact JSON: an array of arrays of strings, nothing between
// the tokens, strings escaped as JSON requires.
QString compactRowsJson(const TableRows& rows);

// The font of a cell: the theme's explicit font (bold in the header row), else
// the system font (semibold in the header row), in its serif design for the
// serif typeface.
QFont tableCellFont(qsizetype row, const PaperTheme& theme, double fontSize);
// Whether a table has so many cells that measuring each by shaping its text
// would keep the main thread for seconds (a captured data frame).
bool holdsManyTableCells(const TableRows& rows);

// The one-line widths of the cells of a table in one font. In a table of
// many cells a cell of printable ASCII is measured as the sum of its
// characters' advances, read once per font: what shaping gives, kerning and
// ligatures aside (which only narrow Latin text), in a fraction of the time;
// anything else, and every cell of a smaller table, is shaped.
class TableCellAdvances {
public:
    TableCellAdvances(const QFont& font, bool summed);
    double width(const QString& text) const;
    // The width of a cell without formulas, as width() gives it; nothing
    // for a cell that may hold one (a dollar sign), which is set otherwise.
    std::optional<double> widthWithoutFormulas(const QString& text) const;
    // Reads the advance of every printable ASCII character now: asciiWidth()
    // then reads nothing else, and may be asked on several threads at once.
    void readAsciiAdvances();
    // The sum of the advances of a text of printable ASCII without a dollar
    // sign, as width() gives it; nothing for any other text. Only after
    // readAsciiAdvances().
    std::optional<double> asciiWidth(QStringView text) const;

private:
    QFontMetricsF m_metrics;
    bool m_summed;
    mutable std::array<double, 128> m_ascii;
};

// Per column of the first row: the widest one-line cell + 22, clamped to 50 ... 240.
QList<double> naturalColumnWidths(const TableRows& rows, const PaperTheme& theme, double fontSize);
// Per column: the widest word + 14 (at most 110 in the header, 150 below), at least 36.
QList<double> minimumColumnWidths(const TableRows& rows, const PaperTheme& theme, double fontSize);

struct FittedColumns {
    QList<double> widths;
    double fontSize = 12;
    // In a table of many cells fitted at its natural widths: per column, the
    // widest one-line advance of its cells, or -1 for a column with a
    // formula. Empty otherwise.
    QList<double> widestLines;
};
// Natural widths at 12 points when they fit, else at 10.5, else scaled and
// shrunk between the minimum and natural widths at 10.5; nothing when even the
// minimum widths do not fit.
std::optional<FittedColumns> fitColumnWidths(const TableRows& rows, const PaperTheme& theme, double maxWidth);
// The table in pieces that fit the width, each repeating the first column;
// one piece when the table has at most two columns, fits, or splits into
// fewer than two groups.
QList<TableRows> splitTableColumns(const TableRows& rows, const PaperTheme& theme, double maxWidth);
// `widestLines`, when known (FittedColumns), spares measuring again the cells
// of a column whose widest line fits it: they are one line high.
AttachmentImage renderTablePiece(const TableRows& rows, const QList<double>& columnWidths, const PaperTheme& theme,
    double fontSize, const QList<double>& widestLines = {});

StyledText makeTableChip(const TableRows& rows, const std::optional<TableSource>& source, qint64 number,
    const QString& caption, const std::optional<QString>& elementID, const PaperTheme& theme);

} // namespace lumivarka
