/*
 * Answers questions about paragraphs from two sources: the paragraph ranges of the text and the
 * attributes stored on its characters. The functions keep no state and change nothing, so each
 * answer holds only until the text is next edited. Positions are clamped before they are used for
 * range or heading lookups, and empty text is answered first. The list and heading queries also
 * serve the range and insertion functions below them, so a change to what counts as a list item
 * alters those results too.
 */
#include "richtext/ParagraphQueries.h"

#include "platform/Numbers.h"
#include "richtext/TextAttachment.h"
#include "richtext/TextAttributes.h"
#include "richtext/internal/ParagraphStyling.h"

#include <QTextDocument>

#include <algorithm>
#include <limits>

namespace lumivarka {

namespace {

bool isListItemParagraph(const QTextDocument& text, TextRange paragraph)
{
    // A paragraph holding just its line break does not count even if it carries a list kind, so it
    // ends the widening in paragraphRange().
    return paragraph.length > 0 && !isLoneLineBreak(text, paragraph) && listKind(text, paragraph.location).has_value();
}

// location + length without overflow, for selections handed in unchecked.
int selectionEnd(int location, int length)
{
    // The sum is made in 64 bits: location 10 with the largest int as length gives the largest
    // int, where int arithmetic would overflow.
    return static_cast<int>(std::clamp<qint64>(
        qint64{location} + length, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

TextRange unite(TextRange a, TextRange b)
{
    const int start = std::min(a.location, b.location);
    return TextRange{start, std::max(a.end(), b.end()) - start};
}

} // namespace

std::optional<int> headingLevel(const QTextDocument& text, int location)
{
    if (textLength(text) == 0)
        return std::nullopt;
    // Clamping to the last character lets a caret at the very end read the last character's
    // paragraph. The empty check must come first, since the upper bound would otherwise be -1,
    // below the lower one.
    return internal::headingLevelOf(paragraphFormatAt(text, std::clamp(location, 0, textLength(text) - 1)));
}

std::optional<ListKind> listKind(const QTextDocument& text, int location)
{
    const std::optional<qint64> raw = paragraphIntAttribute(text, location, TextAttribute::paperListKind);
    if (!raw)
        return std::nullopt;
    return listKindFromRawValue(*raw);
}

bool isQuote(const QTextDocument& text, int location)
{
    const int length = textLength(text);
    if (length == 0)
        return false;
    return hasAttribute(paragraphFormatAt(text, std::clamp(location, 0, length - 1)), TextAttribute::paperQuote);
}

bool previousParagraphIsOrderedList(const QTextDocument& text, int location)
{
    if (location < 1)
        return false;
    const TextRange previous = paragraphRangeAt(text, location - 1);
    // An absent kind compares unequal to ordered, so plain paragraphs give false.
    return listKind(text, previous.location) == ListKind::ordered;
}

std::optional<int> paragraphContentEnd(const QTextDocument& text, int location)
{
    const int length = textLength(text);
    if (length == 0)
        return std::nullopt;
    const TextRange paragraph = paragraphRangeAt(text, std::clamp(location, 0, length));
    return paragraph.location + contentLength(text, paragraph);
}

QList<TextRange> paragraphContentRanges(const QTextDocument& text, int location, int length)
{
    QList<TextRange> ranges;
    const int textEnd = textLength(text);
    if (textEnd == 0)
        return ranges;
    const int limit = std::min(textEnd, selectionEnd(location, length));
    int current = std::clamp(location, 0, textEnd);
    for (;;) {
        const TextRange paragraph = paragraphRangeAt(text, current);
        const bool leadsWithBlock
            = paragraph.length > 0 && isBlockElementRun(attributesAt(text, paragraph.location).character);
        if (!leadsWithBlock)
            ranges.append(TextRange{paragraph.location, contentLength(text, paragraph)});
        current = paragraph.end();
        // The test follows the append, so a caret still yields its paragraph. An empty paragraph
        // must stop the loop because its end does not advance `current`.
        if (paragraph.length == 0 || current >= limit)
            break;
    }
    return ranges;
}

TextRange paragraphRange(const QTextDocument& text, int location, int length)
{
    const int textEnd = textLength(text);
    if (textEnd == 0)
        return {};
    const int start = std::clamp(location, 0, textEnd);
    const int end = std::min(textEnd, selectionEnd(location, length));
    TextRange range = paragraphRangeAt(text, start);
    // In "ab\ncd\n", selecting 0 to 3 also takes in the paragraph starting at 3, giving (0, 6);
    // paragraphContentRanges() stops before it.
    if (start < end)
        range = unite(range, paragraphRangeAt(text, end));
    // Bullet and ordered neighbours are joined alike.
    while (range.location > 0) {
        const TextRange previous = paragraphRangeAt(text, range.location - 1);
        if (!isListItemParagraph(text, previous))
            break;
        range = unite(previous, range);
    }
    while (range.end() < textEnd) {
        const TextRange next = paragraphRangeAt(text, range.end());
        if (!isListItemParagraph(text, next))
            break;
        range = unite(range, next);
    }
    return range;
}

std::optional<int> listMarkerEnd(const QTextDocument& text, TextRange paragraph)
{
    if (paragraph.length < 1 || !listKind(text, paragraph.location))
        return std::nullopt;
    const qsizetype tab = textIn(text, paragraph).indexOf(u'\t');
    if (tab < 0)
        return std::nullopt;
    // Counted from the paragraph's start, not the text's: "1.\tx" gives 3.
    return static_cast<int>(tab) + 1;
}

std::optional<qint64> orderedListMarkerNumber(const QTextDocument& text, TextRange marker)
{
    if (marker.length < 2)
        return std::nullopt;
    // Drops the tab: "12.\t" with length 4 becomes "12.", then "12".
    QString number = textIn(text, TextRange{marker.location, marker.length - 1});
    if (number.endsWith(u'.'))
        number.chop(1);
    return numbers::parseInteger(number, true);
}

int paragraphBoundary(const QTextDocument& text, int location)
{
    const int textEnd = textLength(text);
    if (textEnd == 0)
        return 0;
    const int clamped = std::clamp(location, 0, textEnd);
    const TextRange paragraph = paragraphRangeAt(text, clamped);
    return paragraph.location < clamped ? paragraph.end() : paragraph.location;
}

int blockInsertionLocation(const QTextDocument& text, int location)
{
    const int textEnd = textLength(text);
    if (textEnd == 0)
        return 0;
    if (location >= textEnd)
        return textEnd;
    const int clamped = std::max(location, 0);
    const TextRange paragraph = paragraphRangeAt(text, clamped);
    const int contentEnd = paragraph.location + contentLength(text, paragraph);
    // Both comparisons are strict, so a caret at either edge of the content goes to a boundary: in
    // "ab\ncd", 2 becomes 3.
    const bool insideText = clamped > paragraph.location && clamped < contentEnd;
    if (insideText && !isBlockElementRun(attributesAt(text, paragraph.location).character)
        && !headingLevel(text, paragraph.location) && !listKind(text, paragraph.location))
        return clamped;
    return paragraphBoundary(text, clamped);
}

} // namespace lumivarka
