/*
 * Turns a theme's fields into fonts, colours and paragraph styles. Font choice runs through
 * font(), which resolves names with SystemFonts; the paragraph builders fill in a fresh
 * ParagraphStyle, and the two attribute builders join both with a colour. The instance builders
 * read the current fields at each call, so a changed field shows in the next result. Without an
 * explicit foreground colour, text and quote colours come from the palette at that moment.
 */
#include "theme/PaperTheme.h"

#include "theme/PlatformColors.h"
#include "theme/SystemFonts.h"

#include <algorithm>

namespace lumivarka {

// Here the m_ names are the parameters and the plain names are the fields.
PaperTheme::PaperTheme(
    EditorTypeface m_typeface, std::optional<LineSpacing> lineSpacing, const DocumentLabels& m_labels)
    : typeface(m_typeface)
    , labels(m_labels)
    , bodyLineHeightMultiple(lineHeightMultiple(lineSpacing))
{
}

const PaperTheme& PaperTheme::standard()
{
    // Built on the first call, which C++ makes safe across threads; later calls return the same
    // object, so a caller who wants changes must copy it.
    static const PaperTheme theme(EditorTypeface::sans, std::nullopt, DocumentLabels::standard());
    return theme;
}

double PaperTheme::lineHeightMultiple(std::optional<LineSpacing> lineSpacing)
{
    if (!lineSpacing)
        return 1.3;
    return lineSpacingMeasures(*lineSpacing).multiple;
}

double PaperTheme::headingPointSize(int level) const
{
    if (headingPointSizes.isEmpty())
        return bodyPointSize;
    // Widening level before subtracting keeps the lowest int from overflowing where qsizetype is
    // 64 bits. The empty check above matters too, since clamp needs an upper bound of at least 0.
    // With six sizes, level 9 gives index 8, clamped to 5.
    const qsizetype index = std::clamp<qsizetype>(qsizetype{level} - 1, 0, headingPointSizes.size() - 1);
    return headingPointSizes[index];
}

QFont PaperTheme::font(bool bold, bool heading, double size) const
{
    std::optional<QString> name;
    if (heading && explicitHeadingFontName)
        name = explicitHeadingFontName;
    else if (explicitFontName)
        name = explicitFontName;

    const QFont::Weight weight = bold ? QFont::Bold : QFont::Normal;
    if (name) {
        QFont result = SystemFonts::hasFamily(*name) ? SystemFonts::namedFont(*name, size)
                                                     : SystemFonts::systemFont(size, weight);
        // namedFont() takes no weight, so bold is added here; the system fallback already has it.
        if (bold)
            result.setBold(true);
        return result;
    }
    QFont result = SystemFonts::systemFont(size, weight);
    // Reached only without a name: an unknown explicit name has already returned the sans system
    // font, even for the serif typeface.
    if (typeface == EditorTypeface::serif)
        result = SystemFonts::withSerifDesign(result);
    return result;
}

QFont PaperTheme::bodyFont() const
{
    return font(false, false, bodyPointSize);
}

QColor PaperTheme::bodyColor() const
{
    return explicitForegroundColor.value_or(PlatformColors::textColor());
}

ParagraphStyle PaperTheme::paragraphStyle(int headingLevel, bool isBody) const
{
    ParagraphStyle style;
    // Body text ignores headingLevel and headingSpacingScale and leaves the space before at 0.
    if (isBody) {
        style.lineHeightMultiple = bodyLineHeightMultiple;
        style.paragraphSpacing = bodyParagraphSpacing;
        return style;
    }
    style.lineHeightMultiple = 1.1;
    double before = 16;
    double after = 4;
    if (headingLevel == 1) {
        before = 24;
        after = 8;
    } else if (headingLevel == 2) {
        before = 20;
        after = 6;
    }
    style.paragraphSpacingBefore = before * headingSpacingScale;
    style.paragraphSpacing = after * headingSpacingScale;
    return style;
}

ParagraphStyle PaperTheme::listParagraphStyle() const
{
    const double indent = bodyPointSize * 1.4;
    ParagraphStyle style;
    // The first line starts at the margin and wrapped lines at the indent, so a tab after a short
    // marker lines the text up with them. A 17-point body gives 23.8.
    style.firstLineHeadIndent = 0;
    style.headIndent = indent;
    style.tabStops = {indent};
    style.defaultTabInterval = indent;
    style.lineHeightMultiple = bodyLineHeightMultiple;
    style.paragraphSpacing = 4;
    return style;
}

ParagraphStyle PaperTheme::quoteParagraphStyle() const
{
    const double left = quoteParameters ? quoteParameters->leftIndent : 28;
    const double right = quoteParameters ? quoteParameters->rightIndent : 28;
    ParagraphStyle style;
    style.firstLineHeadIndent = left;
    style.headIndent = left;
    // The tail indent is a negative distance from the trailing margin; a right indent of 0 or less
    // leaves it at 0.
    if (right > 0)
        style.tailIndent = -right;
    style.lineHeightMultiple = bodyLineHeightMultiple;
    style.paragraphSpacing = 8;
    if (quoteParameters && quoteParameters->rule && !rendersInteractiveChrome) {
        const PrintInk& ink = *quoteParameters->rule;
        style.textBlock = TextBlockBorder{
            QColor::fromRgbF(static_cast<float>(ink.red), static_cast<float>(ink.green), static_cast<float>(ink.blue)),
            3};
    }
    return style;
}

ParagraphStyle PaperTheme::centeredTitleParagraphStyle()
{
    ParagraphStyle style;
    style.alignment = ParagraphStyle::Alignment::center;
    style.lineHeightMultiple = 1.0;
    style.paragraphSpacingBefore = 12;
    style.paragraphSpacing = 18;
    return style;
}

TextStyle PaperTheme::listItemAttributes() const
{
    return TextStyle{bodyFont(), listParagraphStyle(), bodyColor()};
}

TextStyle PaperTheme::quoteAttributes() const
{
    return TextStyle{bodyFont(), quoteParagraphStyle(), quoteColor()};
}

QColor PaperTheme::quoteColor() const
{
    // The explicit colour acts only as a switch here: blue body text still gives dark grey quotes.
    return explicitForegroundColor ? PlatformColors::white(0.25) : PlatformColors::secondaryLabelColor();
}

} // namespace lumivarka
