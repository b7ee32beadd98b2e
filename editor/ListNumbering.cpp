/*
 * Answers where an ordered list begins, which number it starts from and whether its markers agree
 * with that, working directly on the document's paragraph and character attributes. The list's
 * first paragraph is the anchor: orderedListStart finds it by walking upwards, and the start
 * number is read from and written to that paragraph's marker. Only setListStart changes the
 * document, and it changes formats, not the marker's digits, so a caller still has to renumber
 * afterwards.
 */
#include "editor/ListNumbering.h"

#include "richtext/ParagraphQueries.h"
#include "richtext/TextAttributes.h"
#include "richtext/TextStorage.h"

#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace lumivarka {

namespace {

// paperListKind read at a paragraph's start is exactly ordered.
bool isOrderedItem(const QTextDocument& text, int paragraphStart)
{
    return intAttribute(paragraphFormatAt(text, paragraphStart), TextAttribute::paperListKind)
        == qint64(ListKind::ordered);
}

// The number of the ordered marker of the paragraph (start, content length);
// none when it cannot be read.
std::optional<qint64> markerNumber(const QTextDocument& text, TextRange paragraph)
{
    const std::optional<int> markerEnd = listMarkerEnd(text, paragraph);
    if (!markerEnd.has_value())
        return std::nullopt;
    return orderedListMarkerNumber(text, {paragraph.location, *markerEnd});
}

// The range listMarkerEnd expects: the paragraph's start with its content length, not its full
// length.
TextRange paragraphContent(const QTextDocument& text, int position)
{
    const TextRange paragraph = paragraphRangeAt(text, position);
    return {paragraph.location, contentLength(text, paragraph)};
}

} // namespace

std::optional<int> orderedListStart(const QTextDocument& text, int location)
{
    const int length = textLength(text);
    if (length == 0)
        return std::nullopt;
    const int clamped = std::clamp(location, 0, length - 1);
    int start = paragraphRangeAt(text, clamped).location;
    if (listKind(text, start) != ListKind::ordered)
        return std::nullopt;
    // Each step reads the paragraph holding the character before `start`. With ordered items at 0,
    // 9 and 18, location 20 gives 18, then 9, then 0. A paperListStart on a later item does not
    // stop the walk, so adjoining ordered items count as one list.
    while (start > 0) {
        const int previous = paragraphRangeAt(text, start - 1).location;
        if (!isOrderedItem(text, previous))
            break;
        start = previous;
    }
    return start;
}

// Does not search for the list: it reads the attribute exactly at `location`, so callers pass the
// first item's start and take none as 1.
std::optional<qint64> listStart(const QTextDocument& text, int location)
{
    if (location < 0 || location >= textLength(text))
        return std::nullopt;
    return intAttribute(attributesAt(text, location).character, TextAttribute::paperListStart);
}

void setListStart(QTextDocument& text, std::optional<qint64> start, int listStartLocation)
{
    if (listStartLocation < 0 || listStartLocation >= textLength(text))
        return;
    const TextRange content = paragraphContent(text, listStartLocation);
    if (content.length <= 0)
        return;
    const std::optional<int> markerEnd = listMarkerEnd(text, content);
    if (!markerEnd.has_value())
        return;
    QTextCursor cursor(&text);
    changeCharacterFormats(cursor, {content.location, *markerEnd}, [&](QTextCharFormat& format) {
        // A start of 1 is stored as no attribute at all, so that a list has one form for the
        // default.
        if (start.has_value() && *start >= 2)
            setAttribute(format, TextAttribute::paperListStart, *start);
        else
            removeAttribute(format, TextAttribute::paperListStart);
    });
}

std::optional<qint64> continuationNumber(const QTextDocument& text, int location)
{
    const int length = textLength(text);
    if (length == 0 || location <= 0)
        return std::nullopt;
    int start = paragraphRangeAt(text, std::clamp(location, 0, length - 1)).location;
    while (start > 0) {
        start = paragraphRangeAt(text, start - 1).location;
        // Bullets and body text in between are passed over. After an item marked "3." the result
        // is 4; after an unreadable marker it is 1.
        if (isOrderedItem(text, start))
            return markerNumber(text, paragraphContent(text, start)).value_or(0) + 1;
    }
    return std::nullopt;
}

// Compares the markers with a running count and stops at the first mismatch: with start 3 and
// markers 3, 4, 6 the third item is expected to be 5, so the answer is true.
bool orderedListNeedsRenumbering(const QTextDocument& text, int location)
{
    const std::optional<int> first = orderedListStart(text, location);
    if (!first.has_value())
        return false;
    qint64 expected = listStart(text, *first).value_or(1);
    const int length = textLength(text);
    int position = *first;
    while (position < length) {
        const TextRange paragraph = paragraphRangeAt(text, position);
        const TextRange content{paragraph.location, contentLength(text, paragraph)};
        // An empty paragraph ends the check just as a paragraph of another kind does.
        if (content.length == 0 || listKind(text, paragraph.location) != ListKind::ordered)
            break;
        // An unreadable marker gives an empty optional, which is unequal to every number.
        if (markerNumber(text, content) != expected)
            return true;
        ++expected;
        // Guards against an endless loop should a paragraph's range not advance past `position`.
        if (paragraph.end() <= position)
            break;
        position = paragraph.end();
    }
    return false;
}

} // namespace lumivarka
