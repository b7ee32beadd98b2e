#pragma once

// Where diagnostics go.
//
// Each area of the app logs through its own category, named "lumivarka." and
// the area, so that QT_LOGGING_RULES can select them ("lumivarka.crdt.debug=true").
// Messages are worded for someone reading a log, not for the user.
//
// A few diagnostic lines are meant for the console as they stand, with fixed
// prefixes that people grep for; consoleLine() writes those, one whole line at
// a time, to standard error.

#include <QLoggingCategory>
#include <QString>
#include <QStringView>

namespace lumivarka {

Q_DECLARE_LOGGING_CATEGORY(lcPreferences)
Q_DECLARE_LOGGING_CATEGORY(lcDocument)
Q_DECLARE_LOGGING_CATEGORY(lcCrdt)
Q_DECLARE_LOGGING_CATEGORY(lcFigures)
Q_DECLARE_LOGGING_CATEGORY(lcExport)

inline constexpr QStringView consolePrefix = u"[Lumivarka]";
inline constexpr QStringView nativeConsolePrefix = u"[Lumivarka native]";

// Writes "<prefix> <message>" and a line feed to standard error as one write,
// so lines from several threads do not interleave.
void consoleLine(QStringView prefix, QStringView message);

} // namespace lumivarka
