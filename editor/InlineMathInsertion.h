#pragma once

// InlineMathInsertion — opens the formula editor for new inline math at the
// caret (the "Inline Math…" command). Registered on the window's
// EditorProviderRegistry by the math layer. Main thread.

namespace lumivarka {

class InlineMathInsertion {
public:
    virtual ~InlineMathInsertion() = default;
    virtual void beginInlineMathInsertAtCaret() = 0;
};

} // namespace lumivarka
