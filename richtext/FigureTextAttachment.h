#pragma once

// A figure in the editor's text: the picture's media path and decoded image,
// the caption (the image's alternative text in the manuscript), its number and
// kind label, the caption layout, its element id, and the code output that
// fills it when it has one.

#include "manuscript/FigureSource.h"
#include "model/CaptionStyle.h"
#include "richtext/TextAttachment.h"

#include <QImage>
#include <QString>

#include <optional>

namespace lumivarka {

class FigureTextAttachment final : public TextAttachment {
public:
    AttachmentKind kind() const override { return AttachmentKind::figure; }

    static CaptionStyle defaultCaptionStyle() { return CaptionStyle{QStringLiteral(":"), false, false, false}; }

    QString figurePath; // as the manuscript writes it
    QString figureAlt;
    qint64 figureNumber = 1;
    std::optional<QImage> figureImage; // none: the view shows its missing-picture state
    bool wantsInitialFocus = false;
    QString referenceLabel = QStringLiteral("Figure");
    CaptionStyle captionStyle = defaultCaptionStyle();
    std::optional<QString> elementID;
    std::optional<FigureSource> source;
};

} // namespace lumivarka
