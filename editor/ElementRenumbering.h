#pragma once

// ElementRenumbering — gives figures, tables, equations and supplements their
// numbers again after an element came or went, and after undo and redo.
// Implemented by the element layer; registered on the window's
// EditorProviderRegistry. Without it the numbers stay as they are until the
// next render. Main thread.

namespace lumivarka {

class ElementRenumbering {
public:
    virtual ~ElementRenumbering() = default;
    virtual void renumberElementsNow() = 0;
};

} // namespace lumivarka
