#pragma once

// AbstractStyleSource — what an abstract element's own editor tells the main
// editor while it has the keyboard focus: the inline styles of its selection
// (or of its typing attributes at a caret) and whether its selection is
// non-empty, by the same rules as the main text's state, and it is offered
// the window's editor commands first. The abstract's
// container view implements it; the editor finds it by walking up from the
// focused widget (ControllerMirroring::editingAbstractContainer()).

#include "editor/EditorCommand.h"
#include "richtext/InlineStyle.h"

namespace lumivarka {

struct AbstractStyleState {
    InlineStyle styles;
    bool hasSelection = false;
};

class AbstractStyleSource {
public:
    virtual ~AbstractStyleSource() = default;
    virtual AbstractStyleState activeStyleState() const = 0;
    // A command of the window while the abstract's editor has the focus: the
    // abstract carries out what applies inside it (inline styles, citations)
    // and swallows what does not apply there; true when it consumed the
    // command, false to leave it to the main text.
    virtual bool perform(const EditorCommand& command)
    {
        (void)command;
        return false;
    }
};

} // namespace lumivarka
