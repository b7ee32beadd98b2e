#include "richtext/StaticFigure.h"

#include "manuscript/FigurePlaceholder.h"
#include "richtext/ElementCaption.h"
#include "richtext/FigureImages.h"
#include "richtext/PictureAttachment.h"
#include "richtext/TextAttributes.h"

#include <QPainter>
#include <QPicture>
#include <QTextDocumentFragment>

#include <cmath>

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
    const QPicture placeholder = figurePlaceholderImage(fileName, theme.labels, theme.bodyFont(), maxWidth);
    size = QSizeF(placeholder.boundingRect().size());
    return AttachmentImage{size, [placeholder](QPainter& painter) { painter.drawPicture(0, 0, placeholder); }};
}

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

    const AttachmentImage shown = theme.captionsInMargin ? picture : captionedPicture(picture, caption, style.above);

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
