#pragma once

// A formula in the text: inline math (text style, sized from its paragraph),
// or in print a numbered display equation with its caption.

#include "model/DocumentLabels.h"
#include "richtext/TextAttachment.h"

#include <QString>

namespace lumivarka {

class MathTextAttachment final : public TextAttachment {
public:
    AttachmentKind kind() const override { return AttachmentKind::math; }

    QString latex; // as given, not trimmed
    bool labelModeIsText = true; // text style; false: display style
    bool isBlock = false; // a display equation with number and caption
    DocumentLabels labels; // the caption's kind word
};

} // namespace lumivarka
