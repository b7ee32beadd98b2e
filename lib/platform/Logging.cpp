/*
 * Defines the logging categories and writes whole console lines to standard error.
 */
#include "platform/Logging.h"

#include <QByteArray>

#include <cstdio>

namespace lumivarka {

Q_LOGGING_CATEGORY(lcPreferences, "lumivarka.preferences")
Q_LOGGING_CATEGORY(lcDocument, "lumivarka.document")
Q_LOGGING_CATEGORY(lcCrdt, "lumivarka.crdt")
Q_LOGGING_CATEGORY(lcFigures, "lumivarka.figures")
Q_LOGGING_CATEGORY(lcExport, "lumivarka.export")

void consoleLine(QStringView prefix, QStringView message)
{
    // The line is assembled first so that one fwrite() carries it, line feed included; separate
    // writes could let another thread's text in between.
    QByteArray line = prefix.toUtf8();
    line += ' ';
    line += message.toUtf8();
    line += '\n';
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stderr);
    std::fflush(stderr);
}

} // namespace lumivarka
