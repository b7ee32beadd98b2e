/*
 * Defines, once, the log category that the header only declares.
 */
#include "editor/internal/EditorLogging.h"

namespace lumivarka {

Q_LOGGING_CATEGORY(lcEditor, "lumivarka.editor")

} // namespace lumivarka
