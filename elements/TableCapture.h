#pragma once

// Filling a table from a variable of the paper's code: the capture program
// that prints the variable's value as rows, the reader of what it printed, the
// variables a code cell offers, and the test that a bound variable may be
// spliced into a program at all.
//
// The variable of a binding comes from a marker line of the manuscript, which
// anyone who sends a paper can write. It becomes code, so only a plain
// variable name of the language is ever accepted (isTableVariableName,
// TableBlock.h); the
// capture program is refused for anything else, and where the name stands in
// a string literal it is escaped as well.

#include "model/ComputeLanguage.h"
#include "model/PaperTable.h"
#include "richtext/TableBlock.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace lumivarka {

// The program that, run in the kernel where the variable exists, prints its
// value as rows joined by U+001E, cells joined by U+001F, and leaves nothing
// behind. Nothing for LaTeX and for a variable that is not a plain name.
std::optional<QString> tableCaptureSnippet(QStringView variable, ComputeLanguage language);

// The rows a capture printed: the output trimmed, split at U+001E into rows
// and at U+001F into cells, each cell trimmed, normalised. Nothing when the
// output is empty or holds no non-empty cell.
std::optional<PaperTable> parseCapturedTable(QStringView output);

// Whether a variable whose last captured value text is `cachedValue` is
// worth offering as a table: not a figure ("matplotlib", "Figure size",
// "AxesSubplot") and not an object printed with its address ("<... at 0x1f>").
// A missing or empty value is offered.
bool isTableFillCandidate(const std::optional<QString>& cachedValue);

// The language of a stored source text: "r" and "latex" as named, anything
// else Python.
ComputeLanguage tableSourceLanguage(QStringView languageRaw);

} // namespace lumivarka
