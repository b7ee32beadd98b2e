#pragma once

// Which Python distributions a paper's code cells import, for the files that
// let another machine install them.

#include <QStringList>

namespace lumivarka {

// The distributions imported at line starts by the sources ("import a, b",
// "from a.b import c"), the standard library left out and modules published
// under another name mapped to it (sklearn to scikit-learn), in order of
// first appearance.
QStringList importedPythonDistributions(const QStringList& sources);

} // namespace lumivarka
