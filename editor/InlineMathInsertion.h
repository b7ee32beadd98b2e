#pragma once

// InlineMathInsertion — the formula editor that starts a new inline formula
// at a text location (the "Inline Math…" command hands over to it). The
// inline insertions call it; the math layer registers it on the window's
// EditorProviderRegistry. Main thread.

#include <QRect>

namespace lumivarka {

class InlineMathInsertion {
public:
    virtual ~InlineMathInsertion() = default;
    // Opens the formula editor for a new formula at `location`, next to
    // `caretRect` (the caret, in the text view's viewport coordinates). The
    // formula goes into the text when the writer commits it.
    virtual void beginInlineMathInsertion(int location, QRect caretRect) = 0;
};

} // namespace lumivarka
