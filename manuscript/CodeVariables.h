#pragma once

// Two small readers of a paper's code: the variables a Python or R cell
// assigns at the start of a line, which the editor offers as sources of
// tables and inline values, and the per-language fingerprint of the paper's
// linked data files, which tells when code that reads them went stale.

#include "model/ComputeLanguage.h"
#include "model/DataSourceRef.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace lumivarka {

// The names a cell of `language` assigns, each once, in line order: on every
// line that starts neither with a blank nor a tab and does not continue a
// bracket opened earlier, "name = ..." (Python: letters, digits and "_", not
// starting with a digit) or "name <- ..." / "name = ..." (R, where names may
// hold and start with dots: "my.df <- ..."). LaTeX assigns nothing. This is
// the rule by which a live value finds the cell that defines it.
QStringList assignedVariableNames(QStringView code, ComputeLanguage language);

// The line's net count of opening minus closing brackets ("(", "[", "{"),
// outside quotes (single or double, with backslash escapes; an unclosed
// quote runs to the end) and before a "#" comment. May be negative.
int bracketDepthChange(QStringView line);

// The sources of each language in input order. A language text that names
// no compute language counts as Python.
QMap<ComputeLanguage, QList<DataSourceRef>> dataSourcesByLanguage(const QList<DataSourceRef>& sources);

// Per language, normalizedSourceHash() of the lines name + "=" + content hash
// of its sources that have a content hash, sorted by Unicode scalar values
// after canonical composition and joined with "\n". A language without such
// sources has no entry, so the order of the sources never matters.
QMap<ComputeLanguage, QString> dataSourceListing(const QList<DataSourceRef>& sources);

} // namespace lumivarka
