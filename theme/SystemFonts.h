#pragma once

// The platform fonts the paper's text is set in.
//
// The look was designed around a desktop's system fonts: a sans-serif UI face
// with a serif design of the same family, and a monospaced face. On Linux the
// faces come from Debian's font packages, each with fallbacks:
//
//   system font       TeX Gyre Heros, Liberation Sans, DejaVu Sans
//   serif design      TeX Gyre Termes, Liberation Serif, DejaVu Serif
//   monospaced font   Liberation Mono, DejaVu Sans Mono
//
// Sizes are in points (QFont::pointSizeF). Fonts are plain values; these
// functions may run on any thread once a QGuiApplication exists.

#include <QFont>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace lumivarka::SystemFonts {

const QStringList& sansFamilies();
const QStringList& serifFamilies();
const QStringList& monospacedFamilies();

// The system font at `size`, of the given weight.
QFont systemFont(double size, QFont::Weight weight = QFont::Normal);
// The same font in the serif design of the system family (weight, style and
// size kept).
QFont withSerifDesign(const QFont& font);
// The monospaced system font at `size`.
QFont monospacedSystemFont(double size, QFont::Weight weight = QFont::Normal);

// True when the font system knows a family of exactly this name (compared
// without regard to case, as fontconfig does). The answer for a name is
// remembered for the life of the process.
bool hasFamily(const QString& family);

// The font of `family` at `size`, or nothing-like: callers check hasFamily()
// first.
QFont namedFont(const QString& family, double size);

} // namespace lumivarka::SystemFonts
