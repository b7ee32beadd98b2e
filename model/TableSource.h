#pragma once

// The binding of a table to a variable of the paper's code cells: running the
// code fills the table from that variable. Kept in the manuscript as a marker
// line before the table, "<!-- lumivarka-table: python df -->"; its text is
// escaped as TableMarkers.h describes.

#include <QString>
#include <QStringView>

#include <optional>

namespace lumivarka {

struct TableSource {
    // The raw value of a ComputeLanguage: "python", "r" or "latex".
    QString languageRaw;
    // The name or expression of the variable; never empty. May hold spaces.
    QString variable;

    bool operator==(const TableSource&) const = default;

    // Reads a source marker line: the comment's inside must begin with
    // "lumivarka-table:" (case-sensitive); the rest, trimmed of spaces and
    // tabs, is split at its first U+0020 into the language (exactly "python",
    // "r" or "latex") and the variable, which keeps any further leading
    // spaces and must not be empty. Anything else gives nothing.
    static std::optional<TableSource> fromComment(QStringView line);

    // "<!-- lumivarka-table: " + language + " " + variable + " -->", both
    // escaped, so that a variable holding "-->" or a line break cannot end the
    // comment.
    QString comment() const;
};

} // namespace lumivarka
