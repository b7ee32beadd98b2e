#include "richtext/MathChip.h"

#include "richtext/MathTextAttachment.h"
#include "richtext/TextAttributes.h"

namespace lumivarka {

StyledText makeMathChip(const QString& latex, const PaperTheme& theme, int headingLevel, bool isBody)
{
    return makeMathChip(
        latex, theme.labels, chipStyle(theme, isBody ? std::nullopt : std::optional<int>(headingLevel)));
}

StyledText makeMathChip(const QString& latex, const DocumentLabels& labels, const ChipStyle& style)
{
    StyledText chip;
    appendMathChip(chip, latex, labels, style);
    return chip;
}

void appendMathChip(StyledText& out, const QString& latex, const DocumentLabels& labels, const ChipStyle& style)
{
    auto attachment = std::make_shared<MathTextAttachment>();
    attachment->latex = latex;
    attachment->labelModeIsText = true;
    attachment->isBlock = false;
    attachment->labels = labels;
    QTextCharFormat format = style.baseFormat;
    setAttribute(format, TextAttribute::paperMathLatex, latex);
    out.appendAttachment(std::move(attachment), std::move(format), style.paragraph);
}

StyledText makeBlockMathChip(const QString& latex, const QString& caption, qint64 number,
    const std::optional<QString>& elementID, const PaperTheme& theme)
{
    auto attachment = std::make_shared<MathTextAttachment>();
    attachment->latex = latex;
    attachment->labelModeIsText = false;
    attachment->isBlock = true;
    attachment->labels = theme.labels;
    QTextCharFormat format;
    format.setFont(theme.bodyFont(), QTextCharFormat::FontPropertiesSpecifiedOnly);
    setAttribute(format, TextAttribute::paperMathLatex, latex);
    setAttribute(format, TextAttribute::paperEquationNumber, number);
    setAttribute(format, TextAttribute::paperMathCaption, caption);
    if (elementID)
        setAttribute(format, TextAttribute::paperElementID, *elementID);
    return StyledText::attachmentCharacter(
        std::move(attachment), format, PaperTheme::centeredTitleParagraphStyle().toBlockFormat());
}

} // namespace lumivarka
