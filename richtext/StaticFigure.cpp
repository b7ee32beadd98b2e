#include "richtext/StaticFigure.h"

#include "manuscript/FigurePlaceholder.h"
#include "richtext/ElementCaption.h"
#include "richtext/FigureImages.h"
#include "richtext/PictureAttachment.h"
#include "richtext/StyledTextBox.h"
#include "richtext/TextAttributes.h"

#include <QPainter>
#include <QPicture>
#include <QTextDocumentFragment>

#include <cmath>
#include <memory>
#include <mutex>

namespace lumivarka {

AttachmentImage figurePicture(const std::optional<QImage>& image, const QString& path, const PaperTheme& theme)
{
    const double maxWidth = theme.figureMaxWidth;
    QSizeF size = image ? pointSize(*image) : QSizeF();
    if (image && size.width() > 0 && size.height() > 0) {
        if (size.width() > maxWidth)
            size = QSizeF(maxWidth, std::round(size.height() * maxWidth / size.width()));
        return AttachmentImage::fromImage(*image, size);
    }
    const std::optional<QString> fileName
        = path.isEmpty() ? std::nullopt : std::optional<QString>(lastPathComponent(path));
    // A layout asks every figure it passes for its size, most of them far
    // from the screen: the placeholder is drawn the first time it is shown,
    // and kept for the copies of this picture.
    struct Placeholder {
        std::once_flag drawn;
        QPicture picture;
    };
    auto placeholder = std::make_shared<Placeholder>();
    const QSize placeholderSize = figurePlaceholderSize(maxWidth);
    return AttachmentImage{QSizeF(placeholderSize),
        [placeholder, fileName, labels = theme.labels, font = theme.bodyFont(), maxWidth](QPainter& painter) {
            std::call_once(placeholder->drawn,
                [&] { placeholder->picture = figurePlaceholderImage(fileName, labels, font, maxWidth); });
            painter.drawPicture(0, 0, placeholder->picture);
        }};
}

namespace {

AttachmentImage scaledPicture(const AttachmentImage& picture, double scale)
{
    return AttachmentImage{picture.size * scale, [picture, scale](QPainter& painter) {
                               painter.save();
                               painter.scale(scale, scale);
                               picture.draw(painter);
                               painter.restore();
                           }};
}

// The figure with its caption, if it has one under or over it, no taller than
// the theme allows: a page cannot show more, and what the page cuts off is
// lost. The picture gives way first so the caption keeps its size; a caption
// that leaves the picture less than a quarter of the room shrinks with it.
// The caption is as wide as the widest figure, so a small picture's caption
// is not broken inside its words.
AttachmentImage fittedFigure(
    const AttachmentImage& picture, const std::optional<std::pair<StyledText, bool>>& caption, const PaperTheme& theme)
{
    const auto compose = [&](const AttachmentImage& shown) {
        return caption
            ? captionedPicture(shown, caption->first, caption->second, theme.figureMaxWidth, pictureTextDevice(theme))
            : shown;
    };
    const AttachmentImage whole = compose(picture);
    const double limit = theme.figureMaxHeight;
    if (limit <= 0 || whole.size.height() <= limit || picture.size.height() <= 0)
        return whole;
    const double captionPart = whole.size.height() - picture.size.height();
    const double room = limit - captionPart;
    if (room >= limit / 4) {
        const AttachmentImage fitted = compose(scaledPicture(picture, room / picture.size.height()));
        if (fitted.size.height() <= limit)
            return fitted;
    }
    return scaledPicture(whole, limit / whole.size.height());
}

} // namespace

void setFigureAttributes(QTextCharFormat& format, const QString& path, const QString& alt, qint64 number,
    const std::optional<FigureSource>& source, const std::optional<QString>& elementID)
{
    setAttribute(format, TextAttribute::paperImagePath, path);
    setAttribute(format, TextAttribute::paperImageAlt, alt);
    setAttribute(format, TextAttribute::paperFigureNumber, number);
    if (elementID)
        setAttribute(format, TextAttribute::paperElementID, *elementID);
    if (source)
        setAttribute(format, TextAttribute::paperFigureSource, source->comment());
}

StyledText makeStaticFigure(const QString& path, const QString& alt, const PaperTheme& theme,
    const std::optional<QByteArray>& bytes, qint64 number, const std::optional<FigureSource>& source,
    const std::optional<QString>& elementID)
{
    const AttachmentImage picture = figurePicture(bytes ? figureImage(*bytes) : std::nullopt, path, theme);
    const QString lead = theme.labels.inTextName(ReferenceKind::figure) + u' ' + QString::number(number);
    const CaptionStyle& style = theme.labels.presentation.figureCaption;
    const StyledText caption = makeElementCaption(lead, alt, style);

    const AttachmentImage shown = theme.captionsInMargin
        ? fittedFigure(picture, std::nullopt, theme)
        : fittedFigure(picture, std::pair{caption, style.above}, theme);

    QTextCharFormat format;
    format.setFont(theme.bodyFont(), QTextCharFormat::FontPropertiesSpecifiedOnly);
    setFigureAttributes(format, path, alt, number, source, elementID);
    if (theme.captionsInMargin) {
        const std::unique_ptr<QTextDocument> note = marginNoteCaption(caption).toDocument();
        format.setProperty(
            propertyID(TextAttribute::paperMarginNote), QVariant::fromValue(QTextDocumentFragment(note.get())));
    }
    auto attachment = std::make_shared<PictureAttachment>(shown, QRectF(QPointF(0, 0), shown.size));
    return StyledText::attachmentCharacter(
        std::move(attachment), format, PaperTheme::centeredTitleParagraphStyle().toBlockFormat());
}

} // namespace lumivarka
