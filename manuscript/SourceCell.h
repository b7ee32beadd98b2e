#pragma once

// Which code cell computes an inline value: the cell that assigns the name
// the value's expression starts with. Used to tell whether a stored value is
// stale, and by the inline elements to point from a value to its code.
//
// Pure; any thread.

#include "manuscript/ExportValidator.h"
#include "model/ComputeLanguage.h"

#include <QList>
#include <QStringView>

#include <optional>
#include <utility>

namespace lumivarka {

// The leading name of `expression` ("[A-Za-z_][A-Za-z0-9_]*" for Python,
// "[A-Za-z.][A-Za-z0-9_.]*" for R; the whole expression for LaTeX and when
// no name leads it); of the cells in `language`, the last one whose
// assignedVariableNames(source, language) holds that name. Nothing when none does.
std::optional<ExportValidator::CodeCell> sourceCell(
    QStringView expression, ComputeLanguage language, const QList<ExportValidator::CodeCell>& cells);

// The same search over (language, source) pairs: the position of the
// defining cell.
std::optional<qsizetype> definingCellIndex(
    QStringView expression, ComputeLanguage language, const QList<std::pair<ComputeLanguage, QString>>& cells);

// The name a value's expression is defined by: its leading identifier (dots
// included for R), or the whole expression when none leads it.
QStringView valueRootName(QStringView expression, ComputeLanguage language);

} // namespace lumivarka
