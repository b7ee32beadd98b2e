#include "richtext/ElementCaption.h"

#include "platform/Unicode.h"
#include "richtext/StyledTextBox.h"
#include "theme/ParagraphStyle.h"
#include "theme/PlatformColors.h"
#include "theme/SystemFonts.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace lumivarka {

StyledText makeElementCaption(const QString& lead, const QString& caption, const CaptionStyle& style)
{
    const QString title = unicode::trimmingWhitespaceAndNewlines(caption);
    ParagraphStyle paragraph;
    paragraph.lineHeightMultiple = 1.15;
    paragraph.alignment = style.stacked ? ParagraphStyle::Alignment::left : ParagraphStyle::Alignment::center;
    const QTextBlockFormat block = paragraph.toBlockFormat();
    const QColor color = PlatformColors::secondaryLabelColor();

    QTextCharFormat leadFormat;
    leadFormat.setFont(SystemFonts::systemFont(12.5, QFont::DemiBold), QTextCharFormat::FontPropertiesSpecifiedOnly);
    leadFormat.setForeground(color);
    StyledText result(lead, leadFormat, block);
    if (title.isEmpty())
        return result;

    QFont titleFont = SystemFonts::systemFont(12.5);
    if (style.italicTitle)
        titleFont.setItalic(true);
    QTextCharFormat titleFormat;
    titleFormat.setFont(titleFont, QTextCharFormat::FontPropertiesSpecifiedOnly);
    titleFormat.setForeground(color);
    const QString separator = style.stacked ? u"\n"_s : style.punctuation + u' ';
    result.append(separator + title, titleFormat, block);
    return result;
}

StyledText marginNoteCaption(const StyledText& caption)
{
    StyledText copy = caption;
    copy.forEachRun([](StyledRun& run) {
        ParagraphStyle style = ParagraphStyle::fromBlockFormat(run.paragraph);
        style.alignment = ParagraphStyle::Alignment::left;
        style.lineHeightMultiple = 1.15;
        style.applyTo(run.paragraph);
    });
    return copy;
}

AttachmentImage captionedPicture(const AttachmentImage& picture, const StyledText& caption, bool above)
{
    const QSizeF size = picture.size;
    const double width = std::max(size.width(), 0.0);
    const StyledTextBox box(caption, width);
    const double captionHeight = std::ceil(box.height());
    const double x = std::round((width - size.width()) / 2);
    return AttachmentImage{QSizeF(width, size.height() + 8 + captionHeight), [=](QPainter& painter) {
                               if (above) {
                                   box.draw(painter, QPointF(0, 0));
                                   picture.drawInto(painter, QRectF(QPointF(x, captionHeight + 8), size));
                               } else {
                                   picture.drawInto(painter, QRectF(QPointF(x, 0), size));
                                   box.draw(painter, QPointF(0, size.height() + 8));
                               }
                           }};
}

} // namespace lumivarka
