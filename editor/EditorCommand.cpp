/*
 * Sorts the commands without a payload from the others by their number and gives the four text
 * style commands their inline style.
 */
#include "editor/EditorCommand.h"

namespace lumivarka {

std::optional<EditorCommand> EditorCommand::plain(EditorCommandKind kind)
{
    // Payload kinds are numbered below bold: insertTable (20) passes, scrollToComment (10) and a
    // cast 26 give nothing.
    if (static_cast<int>(kind) < static_cast<int>(EditorCommandKind::bold)
        || static_cast<int>(kind) >= editorCommandCaseCount)
        return std::nullopt;
    return EditorCommand{kind, {}};
}

std::optional<InlineStyle> inlineStyle(const EditorCommand& command)
{
    switch (command.kind()) {
    case EditorCommandKind::bold:
        return InlineStyle::bold();
    case EditorCommandKind::italic:
        return InlineStyle::italic();
    case EditorCommandKind::underline:
        return InlineStyle::underline();
    case EditorCommandKind::inlineCode:
        return InlineStyle::code();
    default:
        return std::nullopt;
    }
}

} // namespace lumivarka
