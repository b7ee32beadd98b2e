#pragma once

// The faces the PDF styles name are the classic desktop faces; on Linux they
// come from free families with the same design intent (and, for Times New
// Roman and Arial, the same metrics), installed by scripts/install-deps.sh.
// A face the font system has under its own name (a brand font the library
// registered, or the original installed by the user) is used as it is.

#include <QList>
#include <QString>

namespace lumivarka::pdf {

struct FontSubstitute {
    QString face; // as a style names it
    QString family; // the installed family that stands in for it
};

// The fixed table, one row per face the styles name.
const QList<FontSubstitute>& fontSubstitutes();

// `face` itself when the font system knows it, else its substitute from the
// table when that is installed, else `face` unchanged (the font system then
// falls back as it does for any unknown name).
QString installedFamily(const QString& face);

} // namespace lumivarka::pdf
