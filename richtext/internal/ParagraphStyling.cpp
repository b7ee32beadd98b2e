/*
 * Builds the character and block formats of body, quote and list paragraphs from the theme, and
 * reads paragraph keys back from existing formats. The keys tie the two halves together: the
 * builders store a list kind or quote key in the block format, and paragraphStyleForKeys() later
 * picks the style from such keys. deleteListMarker() and returnParagraph() work on document
 * positions instead, the first editing through the caller's cursor, the second only reading.
 * Nothing is kept between calls.
 */
#include "richtext/internal/ParagraphStyling.h"

#include "richtext/StyledFont.h"
#include "richtext/TextAttributes.h"
#include "theme/PlatformColors.h"

#include <QTextCursor>

#include <algorithm>
#include <limits>

namespace lumivarka::internal {

QColor headingColor(const PaperTheme& theme)
{
    if (theme.explicitHeadingColor)
        return *theme.explicitHeadingColor;
    return theme.bodyColor();
}

// replaceFont() leaves the underline alone, so applyUnderline() has to follow, or the underline of
// the earlier style would stay.
void applyRunFont(QTextCharFormat& format, InlineStyle style, std::optional<int> headingLevel, const PaperTheme& theme)
{
    replaceFont(format, styledFont(style, headingLevel, theme));
    applyUnderline(format, style);
}

AttributeSet bodyAttributes(const PaperTheme& theme)
{
    AttributeSet attributes;
    replaceFont(attributes.character, theme.bodyFont());
    attributes.character.setForeground(theme.bodyColor());
    // The same arguments that paragraphStyleForKeys() uses for a paragraph without keys, so both
    // give body text the same style.
    attributes.paragraph = theme.paragraphStyle(0, true).toBlockFormat();
    return attributes;
}

QTextCharFormat listMarkerFormat(const PaperTheme& theme)
{
    const TextStyle marker = theme.listItemAttributes();
    QTextCharFormat format;
    replaceFont(format, marker.font);
    format.setForeground(marker.foregroundColor);
    return format;
}

QTextBlockFormat listParagraphFormat(const PaperTheme& theme, ListKind kind)
{
    QTextBlockFormat format = theme.listParagraphStyle().toBlockFormat();
    // Without this key paragraphStyleForKeys() would not recognise the paragraph as a list item.
    setAttribute(format, TextAttribute::paperListKind, rawValue(kind));
    return format;
}

QTextBlockFormat withParagraphStyle(QTextBlockFormat format, const ParagraphStyle& style)
{
    style.applyTo(format);
    return format;
}

// The order decides when several keys are present: list wins over quote, quote over heading.
ParagraphStyle paragraphStyleForKeys(const QTextBlockFormat& format, const PaperTheme& theme)
{
    if (listKind(format))
        return theme.listParagraphStyle();
    if (hasAttribute(format, TextAttribute::paperQuote))
        return theme.quoteParagraphStyle();
    const std::optional<int> level = headingLevelOf(format);
    // Level 2 asks for (2, false), no level for (0, true). A stored level of 0 still counts as a
    // heading and asks for (0, false).
    return theme.paragraphStyle(level.value_or(0), !level);
}

// The first tab counts, wherever it comes from, so the caller must know that the content begins
// with a marker.
int deleteListMarker(QTextCursor& cursor, TextRange content)
{
    const qsizetype tab = textIn(*cursor.document(), content).indexOf(u'\t');
    if (tab < 0)
        return 0;
    cursor.setPosition(content.location);
    // The extra 1 takes the tab along: in "1.\tMilk" the tab is at 2 and three characters go.
    cursor.setPosition(content.location + static_cast<int>(tab) + 1, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    return static_cast<int>(tab) + 1;
}

std::optional<TextRange> returnParagraph(const QTextDocument& text, int caret, int selectionLength)
{
    const int length = textLength(text);
    // Comparing with length - caret avoids the overflow that caret + selectionLength could cause;
    // the caret checks before it keep the difference from being negative.
    if (length == 0 || caret < 0 || caret > length || selectionLength < 0 || selectionLength > length - caret)
        return std::nullopt;
    // A caret at the very end looks up the last character's paragraph. For "ab" and caret 2 that
    // is the result; for "ab\n" and caret 3 the content check below rejects it, as the caret is
    // past the line break.
    const TextRange paragraph = paragraphRangeAt(text, std::min(caret, length - 1));
    if (isLoneLineBreak(text, paragraph))
        return std::nullopt;
    if (caret < paragraph.location || caret > paragraph.location + contentLength(text, paragraph))
        return std::nullopt;
    return paragraph;
}

std::optional<int> headingLevelOf(const QTextFormat& paragraph)
{
    const std::optional<qint64> level = intAttribute(paragraph, TextAttribute::paperHeadingLevel);
    if (!level)
        return std::nullopt;
    // Clamped before the cast, which would otherwise change a value that does not fit into int.
    return static_cast<int>(
        std::clamp<qint64>(*level, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

} // namespace lumivarka::internal

namespace lumivarka {

AttributeSet quoteAttributes(const PaperTheme& theme)
{
    const TextStyle quote = theme.quoteAttributes();
    AttributeSet attributes;
    replaceFont(attributes.character, quote.font);
    attributes.character.setForeground(quote.foregroundColor);
    attributes.paragraph = quote.paragraphStyle.toBlockFormat();
    // Marks the paragraph so that paragraphStyleForKeys() finds the quote style again.
    setAttribute(attributes.paragraph, TextAttribute::paperQuote, qint64{1});
    return attributes;
}

} // namespace lumivarka
