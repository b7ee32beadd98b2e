#pragma once

// EmbeddedElementContainer — what the editor asks of a block element's
// hosted view (ElementViewHost.h) beyond being a widget: the view of a
// figure, code cell, table or abstract implements it beside QWidget, and the
// editor finds it with dynamic_cast. Main thread.

namespace lumivarka {

class EmbeddedElementContainer {
public:
    virtual ~EmbeddedElementContainer() = default;
    // Expands a collapsed element and gives its main field the keyboard;
    // true when it did (Return on a selected block).
    virtual bool focusPrimaryField() = 0;
    // Re-reads everything shown from the element's attachment, after the
    // editor changed what the attachment carries (an abstract's year
    // suffixes). Nothing for a view that shows nothing the editor changes.
    virtual void refreshFromAttachment() { }

protected:
    EmbeddedElementContainer() = default;
    EmbeddedElementContainer(const EmbeddedElementContainer&) = default;
    EmbeddedElementContainer& operator=(const EmbeddedElementContainer&) = default;
};

} // namespace lumivarka
