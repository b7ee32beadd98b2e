#pragma once

// ElementMoveSlide — lets a block element's view slide from where it stood to
// where a move put it, instead of jumping. A block move asks for the view's
// frame before it changes the text and hands it back afterwards. Registered
// on the window's EditorProviderRegistry by the element layer; without one,
// moved blocks jump. Main thread.

#include "richtext/TextAttachment.h"

#include <QRect>

#include <memory>
#include <optional>

namespace lumivarka {

class ElementMoveSlide {
public:
    virtual ~ElementMoveSlide() = default;
    // The frame of the attachment's view in the text view's viewport, before
    // the move; nothing when it has no view in a window.
    virtual std::optional<QRect> elementFrameInTextView(const std::shared_ptr<TextAttachment>& attachment) = 0;
    // After the move: slides the view from `from` to its new place.
    virtual void animateElementMove(const std::shared_ptr<TextAttachment>& attachment, std::optional<QRect> from) = 0;
};

} // namespace lumivarka
