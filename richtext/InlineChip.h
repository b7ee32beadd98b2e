#pragma once

// Inline chips: citations, cross-references and live values sit in the text
// as single attachment characters drawn as small rounded labels.
//
// A chip holds no key or id of its own: what it stands for is carried by the
// attributes of its character (TextAttributes.h); its label and tone are fixed
// when it is made, and a caller that needs another label makes a new chip.
// Equal chips of a text may share one (the reader makes one per source and
// style). In a text its picture is drawn afresh every time the text is drawn,
// selected when the text's registry selects its place
// (AttachmentRegistry::isChipSelected), so a selection change needs only a
// redraw. Chips are made by makeInlineChip() only, as shared pointers.
//
// Main thread (chips measure their labels with a cache of the main thread).

#include "richtext/AttachmentImage.h"
#include "richtext/TextAttachment.h"

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

#include <memory>
#include <optional>

namespace lumivarka {

// The colour scheme of a chip.
enum class InlineChipTone : quint8 {
    accent = 0, // a citation or cross-reference that resolves, a value with a result
    neutral = 1, // a value whose result is empty or still missing
    alert = 2, // a citation without reference, a cross-reference without target
};

struct ChipColors {
    QColor fill;
    std::optional<QColor> stroke; // drawn 1 point wide
    QColor text;
};

ChipColors chipColors(InlineChipTone tone, bool selected);

// The amber of a stale value: its label and its dotted underline.
inline const QColor staleChipText = QColor::fromRgbF(0.85f, 0.55f, 0.0f, 1.0f);

class InlineChipAttachment final : public TextAttachment, public std::enable_shared_from_this<InlineChipAttachment> {
public:
    AttachmentKind kind() const override { return AttachmentKind::inlineChip; }

    // The look of the chip's own picture (image(), fileWrapper()); in a
    // text the chip's place decides.
    bool isSelected = false;
    QString label;
    QFont labelFont;
    InlineChipTone tone = InlineChipTone::accent;
    // The picture's size, and where it sits: x 0, y the offset of its bottom
    // from the baseline (upwards); the chip is centred on the capital letters
    // of the text around it.
    QRectF bounds;
    double labelHeight = 0;
    double labelAscent = 0;

    // The chip's picture. It reads isSelected each time it draws; once the
    // chip is gone it draws unselected.
    AttachmentImage image() const;
    // Draws the chip into (0, 0, bounds size) in its current look, or in
    // the look asked for.
    void draw(QPainter& painter) const { draw(painter, isSelected); }
    // `stale`: the label in staleChipText (a value whose code changed).
    void draw(QPainter& painter, bool selected, bool stale = false) const;
    // Draws the chip with its top left at `topLeft`, as draw() would. On a
    // widget (a raster painter, moved but not turned or stretched) it copies
    // a picture kept for its look and its place within a pixel: a screen of
    // a paragraph dense with chips filled every capsule and shaped every
    // label again on each paint.
    void drawAt(QPainter& painter, QPointF topLeft, bool selected, bool stale = false) const;

    // The archived form: "chip.png", the picture at twice its size. Made on
    // the first request and kept, so a chip archived while selected keeps
    // that look; nothing (asked again next time) when no PNG can be made.
    std::optional<FileWrapper> fileWrapper();
    void setFileWrapper(std::optional<FileWrapper> wrapper) { m_serializedPill = std::move(wrapper); }

private:
    std::optional<FileWrapper> m_serializedPill;
};

// A new chip showing `text` (a single blank when empty) in `labelFont` and the
// tone's colours, sized against `baseFont`, the font of the text around it:
// picture (ceil(w) + 14) x (ceil(h) + 4) for a label of w x h, a capsule,
// the label 7 points from the left and 2 from the bottom.
std::shared_ptr<InlineChipAttachment> makeInlineChip(
    const QString& text, const QFont& labelFont, InlineChipTone tone, const QFont& baseFont);

} // namespace lumivarka
