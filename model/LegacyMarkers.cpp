/*
 * Rewrites the old marker prefix with one regular expression, after a cheap substring test that
 * spares most texts the matching.
 */
#include "model/LegacyMarkers.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace lumivarka {

QString migrateLegacyMarkers(const QString& manuscript)
{
    if (!manuscript.contains(u"varkel-"_s))
        return manuscript;
    // Group 1 keeps the white space: "<!-- varkel-x" becomes "<!-- lumivarka-x".
    static const QRegularExpression opener(u"<!--(\\s*)varkel-"_s, QRegularExpression::UseUnicodePropertiesOption);
    QString result = manuscript;
    result.replace(opener, u"<!--\\1lumivarka-"_s);
    return result;
}

} // namespace lumivarka
