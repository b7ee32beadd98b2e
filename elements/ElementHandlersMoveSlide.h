#pragma once

// ElementMoveSlider — the slide of a moved block element: after a move by
// its menu, by the keyboard or by a drag, the element's view starts where it
// stood and glides to its new place over 0.2 s. The view's layout place is
// never changed: the slide only offsets the view from where the host puts
// it, so a scroll during the slide keeps it over its character. No slide when
// the view had no window before the move, when the centre moved by half a
// pixel or less, when neither place is within 240 pixels of the visible part
// of the text, or while reduce motion is on.
//
// Registered by EmbeddedElements as the window's ElementMoveSlide. Main
// thread.

#include "editor/ElementMoveSlide.h"

#include <QPointer>

namespace lumivarka {

class MarkdownTextViewCoordinator;

class ElementMoveSlider final : public ElementMoveSlide {
public:
    explicit ElementMoveSlider(MarkdownTextViewCoordinator* coordinator);

    std::optional<QRect> elementFrameInTextView(const std::shared_ptr<TextAttachment>& attachment) override;
    void animateElementMove(const std::shared_ptr<TextAttachment>& attachment, std::optional<QRect> from) override;

    bool reduceMotion() const { return m_reduceMotion; }
    void setReduceMotion(bool value) { m_reduceMotion = value; }

    static constexpr int durationMilliseconds = 200;
    // How far beyond the visible part of the text a slide is still shown.
    static constexpr int visibleMargin = 240;
    // The property of a container view that holds its running slide.
    static constexpr const char* slideProperty = "paperElementMove";

private:
    QPointer<MarkdownTextViewCoordinator> m_coordinator;
    bool m_reduceMotion = false;
};

} // namespace lumivarka
