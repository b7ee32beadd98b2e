#pragma once

// Manuscripts of the export scanners' tests, written line by line.

#include <QString>
#include <QStringList>

namespace lumivarka::exporttest {

// The markers that open an English and a German abstract.
inline const QString abstractMarkerEN = QStringLiteral("<!-- lumivarka-abstract: en -->");
inline const QString abstractMarkerDE = QStringLiteral("<!-- lumivarka-abstract: de -->");

inline QString lines(const QStringList& list)
{
    return list.join(u'\n');
}

} // namespace lumivarka::exporttest
