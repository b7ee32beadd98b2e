/*
 * Joins an error's message with its line and column, leaving out the place when `hasMark` is
 * false.
 */
#include "yaml/Error.h"

namespace lumivarka::yaml {

std::string Error::description() const
{
    if (!hasMark)
        return message;
    return message + " at line " + std::to_string(mark.line) + ", column " + std::to_string(mark.column);
}

} // namespace lumivarka::yaml
