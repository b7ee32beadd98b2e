#pragma once

// CodeSourceIndex — the fingerprints by which a captured value is judged
// fresh or stale, built afresh from the code cells for each pass. The code
// execution records a value's fingerprints with the same index when it
// captures the value, so both sides compute identical texts:
//   - a cell's source hash: normalizedSourceHash() of its source;
//   - its dependency hash: normalizedSourceHash() of the source hashes of
//     every cell of its language up to and including it, joined with "\n",
//     followed by "data:" and the language's data file listing when there is
//     one;
//   - the cell that defines a value: the last cell of the value's language
//     that assigns the expression's leading name.
// Main thread (the memo is not locked).

#include "inline/ValueSourceCells.h"

#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace lumivarka {

class TextAttachment;

class CodeSourceIndex {
public:
    CodeSourceIndex(const QList<ValueCodeCell>& cells, const QMap<ComputeLanguage, QString>& dataListing);

    // The identity of the defining cell (its attachment), or none.
    const TextAttachment* definingCell(const QString& expression, ComputeLanguage language) const;
    std::optional<QString> currentSourceHash(const TextAttachment* cell) const;
    std::optional<QString> dependencyHash(const TextAttachment* cell) const;

private:
    struct Position {
        ComputeLanguage language;
        qsizetype ordinal;
    };
    QHash<const TextAttachment*, Position> m_positions;
    QMap<ComputeLanguage, QStringList> m_sourceHashes;
    QMap<ComputeLanguage, QHash<QString, const TextAttachment*>> m_definers;
    QMap<ComputeLanguage, QString> m_dataListing;
    mutable QHash<const TextAttachment*, QString> m_dependencyMemo;
};

} // namespace lumivarka
