/*
 * Prints an error as one line, so zero-based position 0 reads "character 1".
 */
#include "mathtype/MathError.h"

namespace lumivarka::mathtype {

QString MathError::text() const
{
    if (position < 0)
        return message;
    return QStringLiteral("%1 (at character %2)").arg(message).arg(position + 1);
}

} // namespace lumivarka::mathtype
