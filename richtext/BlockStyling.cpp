/*
 * Turns paragraphs into headings, quotes or body text, and handles Return inside a quote. The two
 * range operations collect their paragraphs first, then rewrite them from last to first: list
 * markers go, then fonts, colours and paragraph formats are set from the theme. Whether a
 * paragraph is a heading, quote or list item is kept as attributes in its paragraph format, so
 * each operation must also clear the kinds it replaces.
 */
#include "richtext/BlockStyling.h"

#include "richtext/InlineStyle.h"
#include "richtext/ParagraphQueries.h"
#include "richtext/StyledFont.h"
#include "richtext/TextAttachment.h"
#include "richtext/TextAttributes.h"
#include "richtext/internal/ParagraphStyling.h"

#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace lumivarka {

void setHeadingLevel(QTextDocument& text, std::optional<int> level, TextRange range, const PaperTheme& theme)
{
    const QList<TextRange> paragraphs = paragraphContentRanges(text, range.location, range.length);
    // Headings take the theme's heading colour, as the reader gives it them;
    // a paragraph that stops being a heading (or a quote) takes the body's.
    const QColor color = level ? internal::headingColor(theme) : theme.bodyColor();
    // Without a level this is the same body style that a stripped list item gets below.
    const ParagraphStyle style = theme.paragraphStyle(level.value_or(0), !level);
    QTextCursor cursor(&text);
    EditBlock edit(cursor);
    // Deleting a marker shortens the text, so going backwards keeps the ranges still to be visited
    // valid. Were a 3-character marker deleted from a paragraph at 0 first, one recorded at 11
    // would really start at 8.
    for (auto it = paragraphs.crbegin(); it != paragraphs.crend(); ++it) {
        TextRange content = *it;
        if (content.length > 0 && listKind(text, content.location)) {
            // A list item's marker is list text: kept in a heading or body
            // paragraph it would be written as text and shown on the body's
            // tab stops, while the item stayed a list item in the file.
            content.length -= internal::deleteListMarker(cursor, content);
            // This has to come before the length check: an item that held only its marker has no
            // content left and is skipped there, and would otherwise remain a list item.
            changeParagraphFormat(cursor, content.location, [&](QTextBlockFormat& format) {
                removeAttribute(format, TextAttribute::paperListKind);
                theme.paragraphStyle(0, true).applyTo(format);
            });
        }
        if (content.length <= 0)
            continue;
        changeCharacterFormats(cursor, content, [&](QTextCharFormat& format) {
            if (isBlockElementRun(format))
                return;
            // The inline style is read before the font is replaced, so the new font is chosen from
            // the run's own style and the heading level together.
            const InlineStyle runStyle = inlineStyle(format);
            setInlineStyle(format, runStyle);
            internal::applyRunFont(format, runStyle, level, theme);
        });
        recolorTextRuns(cursor, content, color);
        changeParagraphFormat(cursor, content.location, [&](QTextBlockFormat& format) {
            // Heading and quote exclude each other: the quote is dropped here, and toggleQuote
            // drops the heading level when it sets a quote.
            removeAttribute(format, TextAttribute::paperQuote);
            if (level)
                setAttribute(format, TextAttribute::paperHeadingLevel, qint64{*level});
            else
                removeAttribute(format, TextAttribute::paperHeadingLevel);
            style.applyTo(format);
        });
    }
}

void toggleQuote(QTextDocument& text, TextRange range, const PaperTheme& theme)
{
    const QList<TextRange> paragraphs = paragraphContentRanges(text, range.location, range.length);
    if (paragraphs.isEmpty())
        return;
    // The quote is removed only if every paragraph is a quote with content. Two quotes and a plain
    // paragraph all become quotes, and one empty paragraph in the range is enough to make this add
    // instead of remove.
    const bool removing = std::all_of(paragraphs.cbegin(), paragraphs.cend(),
        [&](TextRange content) { return content.length >= 1 && isQuote(text, content.location); });
    QTextCursor cursor(&text);
    EditBlock edit(cursor);
    for (auto it = paragraphs.crbegin(); it != paragraphs.crend(); ++it) {
        TextRange content = *it;
        if (!removing && content.length > 0 && listKind(text, content.location))
            content.length -= internal::deleteListMarker(cursor, content);
        if (content.length <= 0)
            continue;
        if (removing) {
            changeParagraphFormat(cursor, content.location, [&](QTextBlockFormat& format) {
                removeAttribute(format, TextAttribute::paperQuote);
                theme.paragraphStyle(0, true).applyTo(format);
            });
            recolorTextRuns(cursor, content, theme.bodyColor());
            continue;
        }
        changeParagraphFormat(cursor, content.location, [&](QTextBlockFormat& format) {
            removeAttribute(format, TextAttribute::paperListKind);
            removeAttribute(format, TextAttribute::paperHeadingLevel);
            setAttribute(format, TextAttribute::paperQuote, qint64{1});
            theme.quoteParagraphStyle().applyTo(format);
        });
        // A former heading still has its heading font, so each run is reset. Only formats change
        // here, never the text's length, so the runs' ranges stay valid throughout the loop.
        for (const AttributeRun& run : attributeRuns(text, content))
            resetRunToBodyFont(text, run, theme);
        recolorTextRuns(cursor, content, theme.quoteColor());
    }
}

void resetRunToBodyFont(QTextDocument& text, const AttributeRun& run, const PaperTheme& theme)
{
    if (isAttachmentFormat(run.attributes.character))
        return;
    QTextCharFormat format = run.attributes.character;
    // No heading level is passed, which gives the body font while the run's inline style is kept.
    replaceFont(format, styledFont(inlineStyle(format), std::nullopt, theme));
    // A run that already has the right font is left unwritten.
    if (sameFormat(format, run.attributes.character))
        return;
    QTextCursor cursor(&text);
    setCharacterFormat(cursor, run.range, format);
}

std::optional<int> continueQuoteOnReturn(QTextDocument& text, int caret, int selectionLength, const PaperTheme& theme)
{
    const std::optional<TextRange> paragraph = internal::returnParagraph(text, caret, selectionLength);
    if (!paragraph || !isQuote(text, paragraph->location))
        return std::nullopt;
    QTextCursor cursor(&text);
    EditBlock edit(cursor);
    cursor.setPosition(caret);
    // The selection goes first so that the break lands at the caret: with caret 5 and 3 characters
    // selected, 5 to 8 is removed, the break is inserted at 5 and the result is 6.
    if (selectionLength > 0) {
        cursor.setPosition(caret + selectionLength, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    const AttributeSet quote = internal::quoteAttributes(theme);
    // Both formats are passed explicitly, so the new paragraph starts as a quote in the theme's
    // style rather than with whatever formats the caret had.
    cursor.insertBlock(quote.paragraph, quote.character);
    return caret + 1;
}

bool isEmptyQuoteParagraph(
    const QTextDocument& text, int caret, int selectionLength, const AttributeSet& typingAttributes)
{
    // The quote is looked up in the typing attributes, not in the text, so the caller must pass
    // those in force at the caret.
    if (selectionLength != 0 || !hasAttribute(typingAttributes.paragraph, TextAttribute::paperQuote))
        return false;
    if (caret < 0 || caret > textLength(text))
        return false;
    const TextRange paragraph = paragraphRangeAt(text, caret);
    // Length 0 is an empty last paragraph, reached with the caret at the end of the text; an empty
    // paragraph elsewhere consists of its line break alone.
    return paragraph.length == 0 || isLoneLineBreak(text, paragraph);
}

} // namespace lumivarka
