/*
 * Reduces each Python name to one spelling and compares the results; names in other languages must
 * match character by character, case included.
 */
#include "model/PackageNames.h"

namespace lumivarka {

QString normalizedPythonPackageName(QStringView name)
{
    QString normalized;
    normalized.reserve(name.size());
    bool inSeparatorRun = false;
    for (const QChar c : name) {
        if (c == u'-' || c == u'_' || c == u'.') {
            // Only the first separator of a run writes "-", so "a-_.b" becomes "a-b".
            if (!inSeparatorRun)
                normalized.append(u'-');
            inSeparatorRun = true;
        } else {
            normalized.append(c.toLower());
            inSeparatorRun = false;
        }
    }
    return normalized;
}

bool samePackageName(QStringView first, QStringView second, ComputeLanguage language)
{
    if (language == ComputeLanguage::python)
        return normalizedPythonPackageName(first) == normalizedPythonPackageName(second);
    return first == second;
}

} // namespace lumivarka
