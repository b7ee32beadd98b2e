#pragma once

// A picture in the text that is no element of its own: an inline image, and
// the print renderings of figures, code cells and tables. What it shows is
// told by the attributes of its character.

#include "richtext/AttachmentImage.h"
#include "richtext/TextAttachment.h"

#include <QRectF>

namespace lumivarka {

class PictureAttachment final : public TextAttachment {
public:
    PictureAttachment(AttachmentImage m_image, QRectF m_bounds)
        : image(std::move(m_image))
        , bounds(m_bounds)
    {
    }
    AttachmentKind kind() const override { return AttachmentKind::picture; }

    AttachmentImage image;
    // Where the picture sits relative to the baseline (y upwards, as the
    // layout's object bounds): normally (0, 0, width, height).
    QRectF bounds;
};

} // namespace lumivarka
