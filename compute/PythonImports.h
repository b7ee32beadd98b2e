#pragma once

// Which Python distributions a paper's code cells import, for the files that
// let another machine install them.

#include <QSet>
#include <QStringList>

namespace lumivarka {

// The distributions imported at line starts by the sources ("import a, b",
// "from a.b import c"), in order of first appearance: the standard library
// and the top-level modules in `excluding` (the paper's own modules, compared
// before mapping) are left out, and modules published under another name are
// mapped to it (sklearn to scikit-learn).
QStringList importedPythonDistributions(const QStringList& sources, const QSet<QString>& excluding = {});

} // namespace lumivarka
