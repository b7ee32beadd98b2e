#pragma once

// The hash of a code cell's text under which captured values and outputs are
// kept, so that a later run, the export checks and the file listings can tell
// whether the code changed since. Edits that leave only trailing spaces or
// tabs on a line, or empty lines at the end, do not count as changes.

#include <QString>
#include <QStringView>

namespace lumivarka {

// 64-bit FNV-1a over the UTF-8 bytes of the text after trailing spaces and
// tabs are removed from every line and empty lines are removed from the end;
// lines are split at line feeds only, so a carriage return stays part of its
// line. Written in lower-case hexadecimal without leading zeros.
QString normalizedSourceHash(QStringView source);

} // namespace lumivarka
