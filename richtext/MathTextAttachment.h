#pragma once

// A formula in the text: inline math (text style, sized from its paragraph),
// or in print a numbered display equation with its caption.
//
// The record has no archive form: the LaTeX lives in the manuscript and in
// the paperMathLatex attribute of the attachment character, and attachments
// are made afresh whenever text is rendered. Typesetting, the caches and the
// pictures are in MathChip.h.
//
// The layout and drawing members run on the main thread; measure() may be
// called from any thread.

#include "model/DocumentLabels.h"
#include "richtext/StyledText.h"
#include "richtext/TextAttachment.h"

#include <QColor>
#include <QRectF>
#include <QString>

#include <memory>
#include <optional>

class QPainter;

namespace lumivarka {

// What a formula occupies: its width, its height (ascent + descent) and the
// part of the height below the baseline.
struct MathSize {
    double width = 0;
    double height = 0;
    double descent = 0;
    friend bool operator==(const MathSize&, const MathSize&) = default;
};

class MathTextAttachment final : public TextAttachment {
public:
    AttachmentKind kind() const override { return AttachmentKind::math; }

    QString latex; // as given, not trimmed
    bool labelModeIsText = true; // text style; false: display style
    bool isBlock = false; // a display equation with number and caption
    // The caption's kind word; none: the standard labels. Shared, since a
    // text holds thousands of formulas and only display equations read it.
    std::shared_ptr<const DocumentLabels> labels;

    // What the last layout and drawing found: the point size of the text
    // around the formula (0 until first laid out), the colour it was drawn in
    // and, for a display equation, the caption under it. Drawing into a PDF
    // page reads them, so a page shows what the editor last laid out.
    double resolvedPointSize = 0;
    std::optional<QColor> resolvedColor;
    std::shared_ptr<const StyledText> resolvedCaption;
    QString resolvedNumber; // "(3)"; empty until laid out

    // The size of the formula at `pointSize` in the attachment's style: (0, 0,
    // 0) for blank LaTeX; LaTeX that does not typeset gets the size of its
    // monospaced text with a blank on each side, plus (8, 4). Cached per
    // (LaTeX, size, style) across the process. Any thread.
    MathSize measure(double pointSize) const;

    // Inline math: where the picture sits for a paragraph of `pointSize`,
    // x 0 and y the offset of its lower edge from the baseline (upwards):
    // (0, -(descent + 1), width + 2, height + 2), so that the formula's
    // baseline stands on the text's. Remembers the size and the answer, so
    // laying the same formula out again asks no cache. Main thread.
    QRectF inlineBounds(double pointSize);

    // Draws the formula into `rect`, the attachment's rectangle on a page (y
    // downwards), as vectors: the size and colour of the last layout (17
    // points and black when none was), a display equation centred over its
    // resolved caption, LaTeX that does not typeset as a pale red box with
    // its text. Blank LaTeX draws nothing. Main thread.
    void draw(QPainter& painter, const QRectF& rect) const;
    // The box shown for LaTeX that does not typeset.
    void drawFallback(QPainter& painter, const QRectF& rect, double pointSize) const;

private:
    double m_boundsPointSize = 0;
    QString m_boundsLatex;
    QRectF m_bounds;
};

} // namespace lumivarka
