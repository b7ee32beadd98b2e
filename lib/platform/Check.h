#pragma once

// LUMIVARKA_CHECK — a check for paths that cannot happen unless the program
// has a fault, which recovers instead of crashing.
//
//     LUMIVARKA_CHECK(view != nullptr, return false);
//
// When `condition` holds nothing happens. When it fails, the condition's text
// with the file and line is logged at warning level in the category
// "lumivarka.check", and then `action` runs: usually a return with the neutral
// answer, a `continue` or a `break`. The action is a statement, so it may be
// empty (`LUMIVARKA_CHECK(ok, )`) when logging is the whole recovery.
//
// Use it where the caller cannot do anything better than go on, and data stays
// sound; where going on would corrupt data, stop instead. Conditions that
// outside input can break (a damaged file, a peer) are errors the caller
// handles, never checks.

#include <QLoggingCategory>

namespace lumivarka {

Q_DECLARE_LOGGING_CATEGORY(lcCheck)

// Logs one failed check: "Check failed: <condition> (<file>:<line>)".
void logFailedCheck(const char* condition, const char* file, int line);

} // namespace lumivarka

#define LUMIVARKA_CHECK(condition, action)                                                                             \
    if (Q_LIKELY(condition)) {                                                                                         \
    } else {                                                                                                           \
        ::lumivarka::logFailedCheck(#condition, __FILE__, __LINE__);                                                   \
        action;                                                                                                        \
    }                                                                                                                  \
    do {                                                                                                               \
    } while (false)
