/*
 * Builds the one-character text for a figure, table or code cell, and picks names for new
 * pictures. Each builder starts a character format from the theme's body font, copies the
 * attachment's values into it as attributes, then passes on the attachment with that format and a
 * paragraph format. The attachment must not be null, since its fields are read first.
 */
#include "elements/FigureElementText.h"

#include "platform/RawEnum.h"
#include "richtext/CodeBlockTextAttachment.h"
#include "richtext/FigureTextAttachment.h"
#include "richtext/StaticFigure.h"
#include "richtext/TableBlock.h"
#include "richtext/TableChip.h"
#include "richtext/TableTextAttachment.h"
#include "richtext/TextAttributes.h"

#include <QUuid>

namespace lumivarka {

using namespace Qt::StringLiterals;

namespace {

QTextCharFormat bodyFontFormat(const PaperTheme& theme)
{
    QTextCharFormat format;
    // Only the properties set on the font are copied, so unset ones stay absent from the format.
    format.setFont(theme.font(false, false, theme.bodyPointSize), QTextCharFormat::FontPropertiesSpecifiedOnly);
    return format;
}

QTextBlockFormat centredParagraph()
{
    return PaperTheme::centeredTitleParagraphStyle().toBlockFormat();
}

} // namespace

StyledText figureElementText(std::shared_ptr<FigureTextAttachment> figure, const PaperTheme& theme)
{
    QTextCharFormat format = bodyFontFormat(theme);
    setFigureAttributes(
        format, figure->figurePath, figure->figureAlt, figure->figureNumber, figure->source, figure->elementID);
    // The move comes last because the attributes above are read through the same pointer.
    return StyledText::attachmentCharacter(std::move(figure), format, centredParagraph());
}

StyledText tableElementText(std::shared_ptr<TableTextAttachment> table, const PaperTheme& theme)
{
    QTextCharFormat format = bodyFontFormat(theme);
    setTableElementAttributes(format, table->source, table->number, table->caption, table->elementID);
    return StyledText::attachmentCharacter(std::move(table), format, tableParagraphFormat());
}

StyledText codeBlockElementText(std::shared_ptr<CodeBlockTextAttachment> cell, const PaperTheme& theme)
{
    QTextCharFormat format = bodyFontFormat(theme);
    setAttribute(format, TextAttribute::paperCodeLanguage, rawValue(cell->language));
    setAttribute(format, TextAttribute::paperCodeSource, cell->source);
    // An optional value that is missing leaves no attribute at all, rather than an empty one.
    if (cell->linkedFileName)
        setAttribute(format, TextAttribute::paperCodeFile, *cell->linkedFileName);
    if (cell->equationNumber)
        setAttribute(format, TextAttribute::paperEquationNumber, *cell->equationNumber);
    if (cell->elementID)
        setAttribute(format, TextAttribute::paperElementID, *cell->elementID);
    return StyledText::attachmentCharacter(std::move(cell), format, centredParagraph());
}

QString freshMediaName(const QString& fileExtension, const QMap<QString, QByteArray>& media)
{
    const QString extension = fileExtension.isEmpty() ? u"png"_s : fileExtension.toLower();
    for (;;) {
        // Without braces a UUID opens with eight digits before its first hyphen, so 3f2a91bc-...
        // with the extension PNG gives 3F2A91BC.png. The name is not reserved: add it to `media`
        // before asking for another.
        const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces).left(8).toUpper() + u'.' + extension;
        if (!media.contains(name))
            return name;
    }
}

} // namespace lumivarka
