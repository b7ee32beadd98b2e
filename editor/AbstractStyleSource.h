#pragma once

// AbstractStyleSource — what an abstract element's own editor tells the main
// editor while it has the keyboard focus: the inline styles of its selection
// (or of its typing attributes at a caret) and whether its selection is
// non-empty, by the same rules as the main text's state. The abstract's
// container view implements it; the editor finds it by walking up from the
// focused widget (MarkdownTextViewCoordinator::editingAbstractContainer()).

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
};

} // namespace lumivarka
