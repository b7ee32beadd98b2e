#pragma once

// ValueCapture — after a code cell ran, the values of the names it assigns
// and of every value pill whose expression begins with one of them are read
// from the kernel by a small program of the editor's own, and kept in the
// paper's compute cache with the fingerprints that later tell them stale.
//
// The expressions reach that program as data (lists of character codes), and
// it evaluates each one alone, as a single expression, with its errors
// caught: a malformed or failing expression gives an empty record and the
// others are still captured; an expression's text never becomes statements
// of the program. Records are joined by U+001D; a record is the printed value
// followed, for each named part of a structured value, by U+001E, the name,
// U+001F and the part's text. Pure text rules, any thread.

#include "model/ComputeCache.h"
#include "model/ComputeLanguage.h"
#include "model/ComputeValueField.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace lumivarka {

class CodeSourceIndex;

struct CapturedValue {
    QString scalar;
    QList<ComputeValueField> fields;

    bool operator==(const CapturedValue&) const = default;

    static CapturedValue fromRecord(QStringView record);
};

// Names assigned at the start of unindented lines, each once, in order:
// Python "name =" (not "=="), R "name <-" or "name =" (dots allowed).
QStringList capturedAssignedNames(QStringView source, ComputeLanguage language);

// The names, then each pill expression whose root name is among them, each
// expression once.
QStringList valueCaptureList(const QStringList& names, const QStringList& pillExpressions, ComputeLanguage language);

// The capture program; empty for LaTeX or an empty list.
QString valueCaptureSnippet(const QStringList& expressions, ComputeLanguage language);

// One value per U+001D piece, in order (an empty output is one empty record).
QList<CapturedValue> parseCapturedValues(QStringView output);

// Writes the captured values into `cache` under the language's keys: the
// trimmed scalar (an empty one removes the value), the fields, and the
// defining cell's source and dependency hashes (both removed when no cell
// defines the expression). Expressions beyond the last record stay as they
// were.
void storeCapturedValues(ComputeCache& cache, ComputeLanguage language, const QStringList& expressions,
    const QList<CapturedValue>& values, const CodeSourceIndex& index);

} // namespace lumivarka
