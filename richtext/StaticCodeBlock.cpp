/*
 * Draws a code cell as a dark card and wraps it in one attachment character. The card is measured
 * first: source and badge are laid out at the given width, the source's height sets the card's
 * height, and a painter closure keeps both layouts for drawing. The cell's language, source and
 * file name go along as attributes of the character's format, since the picture itself holds no
 * readable text.
 */
#include "richtext/StaticCodeBlock.h"

#include "richtext/PictureAttachment.h"
#include "richtext/StyledTextBox.h"
#include "richtext/TextAttributes.h"
#include "theme/PlatformColors.h"
#include "theme/SystemFonts.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

using namespace Qt::StringLiterals;

namespace lumivarka {

QString codeLanguageBadgeText(ComputeLanguage language)
{
    switch (language) {
    case ComputeLanguage::python:
        return u"PYTHON"_s;
    case ComputeLanguage::r:
        return u"R"_s;
    case ComputeLanguage::latex:
        return u"LATEX"_s;
    }
    // Reached only by a value outside the enumerators; the badge is then empty.
    return {};
}

AttachmentImage staticCodeBlockImage(
    const QString& source, ComputeLanguage language, double width, QPaintDevice* device)
{
    QTextCharFormat sourceFormat;
    sourceFormat.setFont(SystemFonts::monospacedSystemFont(13), QTextCharFormat::FontPropertiesSpecifiedOnly);
    sourceFormat.setForeground(PlatformColors::white(0.95));
    QTextBlockFormat sourceBlock;
    sourceBlock.setLineHeight(120, QTextBlockFormat::ProportionalHeight);
    // An empty source is laid out as one space, so the card still has a line's height; only the
    // picture sees this space. The width leaves 16 on either side, matching the x of 16 at
    // drawing.
    StyledText sourceText(source.isEmpty() ? u" "_s : source, sourceFormat, sourceBlock);
    const StyledTextBox sourceBox(sourceText, width - 32, QTextOption::WrapAnywhere, device);
    const double sourceHeight = std::ceil(sourceBox.height());
    // The source starts 38 below the top, under the badge, with 12 left beneath it: a source 60
    // high gives 110.
    const double height = std::max(48.0, 38 + sourceHeight + 12);

    QTextCharFormat badgeFormat;
    QFont badgeFont = SystemFonts::monospacedSystemFont(10, QFont::DemiBold);
    badgeFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    badgeFormat.setFont(badgeFont, QTextCharFormat::FontPropertiesSpecifiedOnly);
    badgeFormat.setForeground(PlatformColors::white(0.55));
    const StyledTextBox badgeBox(StyledText(codeLanguageBadgeText(language), badgeFormat), width - 32,
        QTextOption::WrapAtWordBoundaryOrAnywhere, device);

    const QSizeF size(width, height);
    // Captures by value because the closure is run after this function has returned; a reference
    // to the boxes would dangle.
    return AttachmentImage{size, [=](QPainter& painter) {
                               painter.save();
                               painter.setRenderHint(QPainter::Antialiasing);
                               QPainterPath path;
                               path.addRoundedRect(QRectF(QPointF(0, 0), size), 10, 10);
                               painter.setClipPath(path);
                               painter.fillRect(QRectF(QPointF(0, 0), size), QColor::fromRgbF(0.11f, 0.11f, 0.13f));
                               badgeBox.draw(painter, QPointF(16, 12));
                               sourceBox.draw(painter, QPointF(16, 38));
                               painter.restore();
                           }};
}

StyledText makeStaticCodeBlock(
    const QString& source, ComputeLanguage language, const std::optional<QString>& fileName, const PaperTheme& theme)
{
    const AttachmentImage card = staticCodeBlockImage(source, language, theme.figureMaxWidth, pictureTextDevice(theme));
    QTextCharFormat format;
    format.setFont(theme.bodyFont(), QTextCharFormat::FontPropertiesSpecifiedOnly);
    setAttribute(format, TextAttribute::paperCodeLanguage, rawValue(language));
    setAttribute(format, TextAttribute::paperCodeSource, source);
    // Without a file the property stays absent, which differs from an empty name.
    if (fileName)
        setAttribute(format, TextAttribute::paperCodeFile, *fileName);
    auto attachment = std::make_shared<PictureAttachment>(card, QRectF(QPointF(0, 0), card.size));
    return StyledText::attachmentCharacter(
        std::move(attachment), format, PaperTheme::centeredTitleParagraphStyle().toBlockFormat());
}

} // namespace lumivarka
