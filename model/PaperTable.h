#pragma once

// The cells of a table element: rows of plain texts, row 0 the header.
//
// A table in use is normalised: at least one row, every row with the same
// number of cells, at least one. Every operation that returns a table returns
// a normalised one, and each returns a new value for the caller to store back
// into the element; nothing here changes a table in place.
//
// The element keeps its cells as the "payload", a JSON text of the bare rows
// ([["Column 1","Column 2"],["",""]]); the record's own JSON form is the
// object {"rows": [...]}.

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace lumivarka {

struct PaperTable {
    QList<QStringList> rows;

    bool operator==(const PaperTable&) const = default;

    // A new table, and what an unreadable payload gives: header "Column 1",
    // "Column 2" over one row of two empty cells.
    static QList<QStringList> defaultRows();

    // Every row padded with empty cells to the widest row's width (at least
    // one); no rows become one row of one empty cell.
    static QList<QStringList> normalizedRows(const QList<QStringList>& rows);

    // The table of a payload: a JSON array of arrays of strings with at least
    // one row, normalised. Anything else (not JSON, an empty array, a cell
    // that is not a string) gives the default table.
    static PaperTable fromPayload(QStringView json);
    // The payload text of the rows, compact JSON.
    QString payload() const;

    // A row of as many empty cells as the first row has, at the end.
    PaperTable appendingRow() const;
    // An empty cell at the end of every row.
    PaperTable appendingColumn() const;
    // An empty row at min(max(index, 1), row count): never above the header;
    // past the end it becomes the last row.
    PaperTable insertingRow(qsizetype index) const;
    // An empty cell in every row at min(max(index, 0), the first row's width).
    PaperTable insertingColumn(qsizetype index) const;
    // The table without the column, or unchanged when the index is outside
    // the first row or the column is the only one.
    PaperTable removingColumn(qsizetype index) const;
    // The table with one cell's text replaced, or unchanged when the cell
    // lies outside the rows or the first row's width.
    PaperTable settingCell(qsizetype row, qsizetype column, const QString& text) const;

    // The GitHub-flavoured pipe table: the header row, the separator
    // "| --- | --- |", then the other rows, joined by "\n" without a trailing
    // newline. A table without rows is written as its normalised form, one
    // empty cell.
    QString markdown() const;
    // The same, written at the end of `text` (a table after its marker
    // lines, in one text rather than joined).
    void appendMarkdown(QString& text) const;
    // One line "| a | b |". In each cell every character that would end the
    // cell or be read as Markdown gets a backslash before it (backslash,
    // "|", "`", "*", "_", "[", "]", "<", "&", "~", "$", both straight quotes,
    // and the second and later "-" or "." of a run, which would become a dash
    // or an ellipsis), so a cell reads back as the text it holds; a line
    // break (line feed, carriage return, or both together) becomes a space,
    // so no cell can end its row; then spaces and tabs are trimmed from both
    // ends.
    static QString markdownRow(const QStringList& row);

    // Strict: an object whose "rows" is an array of arrays of strings, taken
    // exactly as stored (not normalised); anything else gives nothing.
    static std::optional<PaperTable> fromJson(const QJsonValue& value);
    QJsonObject toJson() const;
};

} // namespace lumivarka
