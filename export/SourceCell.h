#pragma once

// Which code cell computes an inline value: the cell that assigns the name
// the value's expression starts with. Used to tell whether a stored value is
// stale, and by the inline elements to point from a value to its code.
//
// Pure; any thread.

#include "export/ExportValidator.h"
#include "model/ComputeLanguage.h"

#include <QList>
#include <QStringView>

#include <optional>

namespace lumivarka {

// The leading name of `expression` ("[A-Za-z_][A-Za-z0-9_]*" for Python,
// "[A-Za-z.][A-Za-z0-9_.]*" for R; the whole expression for LaTeX and when
// no name leads it); of the cells in `language`, the last one whose
// assignedVariableNames() holds that name. Nothing when none does.
std::optional<ExportValidator::CodeCell> sourceCell(
    QStringView expression, ComputeLanguage language, const QList<ExportValidator::CodeCell>& cells);

} // namespace lumivarka
