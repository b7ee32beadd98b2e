/*
 * Turns paragraphs into list items and back, keeps ordered numbers in sequence and opens the next
 * item on Return. The kind lives on the block while the marker is ordinary text, so a toggle has
 * to change both, and positions after a marker shift with its length. Return inserts an item with
 * a provisional number, or toggles an item without text off; in ordered lists the renumbering then
 * settles the final count and carries the caret along.
 */
#include "richtext/ListStyling.h"

#include "richtext/ParagraphQueries.h"
#include "richtext/TextAttributes.h"
#include "richtext/internal/ParagraphStyling.h"

#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <limits>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

// A list start of the largest integer must not overflow the count.
qint64 nextNumber(qint64 number)
{
    return number < std::numeric_limits<qint64>::max() ? number + 1 : number;
}

std::optional<qint64> listStartAt(const QTextDocument& text, int location)
{
    if (location < 0 || location >= textLength(text))
        return std::nullopt;
    return intAttribute(attributesAt(text, location).character, TextAttribute::paperListStart);
}

QString markerText(ListKind kind, qint64 number)
{
    return kind == ListKind::bullet ? u"\u2022\t"_s : QString::number(number) + u".\t"_s;
}

} // namespace

void toggleList(QTextDocument& text, ListKind kind, TextRange range, const PaperTheme& theme)
{
    QList<TextRange> paragraphs = paragraphContentRanges(text, range.location, range.length);
    // An empty text is one empty paragraph, which gets its marker like any
    // other; "- " typed into a new paper must not just vanish.
    if (textLength(text) == 0)
        paragraphs = {TextRange{0, 0}};
    if (paragraphs.isEmpty())
        return;
    // An empty paragraph fails this test, so a range that includes one is made into a list, not
    // cleared.
    const bool removing = std::all_of(paragraphs.cbegin(), paragraphs.cend(),
        [&](TextRange content) { return content.length >= 1 && listKind(text, content.location) == kind; });
    const QTextCharFormat markerFormat = internal::listMarkerFormat(theme);
    QTextCursor cursor(&text);
    EditBlock edit(cursor);
    // Working from the last paragraph up keeps the ranges gathered above valid, since a marker put
    // in or taken out shifts only the text after it.
    for (qsizetype i = paragraphs.size() - 1; i >= 0; --i) {
        TextRange content = paragraphs[i];
        const bool wasQuote = isQuote(text, content.location);
        if (content.length > 0 && listKind(text, content.location))
            content.length -= internal::deleteListMarker(cursor, content);
        if (removing) {
            // The block goes back to body text even when only the marker was
            // left: an emptied item is no item any more.
            changeParagraphFormat(cursor, content.location, [&](QTextBlockFormat& format) {
                removeAttribute(format, TextAttribute::paperListKind);
                theme.paragraphStyle(0, true).applyTo(format);
            });
            continue;
        }
        const QString marker = markerText(kind, i + 1);
        cursor.setPosition(content.location);
        cursor.insertText(marker, markerFormat);
        changeParagraphFormat(cursor, content.location, [&](QTextBlockFormat& format) {
            setAttribute(format, TextAttribute::paperListKind, rawValue(kind));
            theme.listParagraphStyle().applyTo(format);
            removeAttribute(format, TextAttribute::paperHeadingLevel);
            if (wasQuote)
                removeAttribute(format, TextAttribute::paperQuote);
        });
        // The old marker is already out of the length: 5 characters of quoted text given a
        // three-character marker are recoloured over 3 + 5 = 8.
        if (wasQuote)
            recolorTextRuns(
                cursor, TextRange{content.location, int(marker.size()) + content.length}, theme.bodyColor());
    }
}

int renumberOrderedList(QTextDocument& text, int location, int caret)
{
    const int length = textLength(text);
    if (length == 0)
        return caret;
    TextRange first = paragraphRangeAt(text, std::max(0, std::min(location, length - 1)));
    // Counting has to begin at the top of the list, wherever in it the location falls. Only
    // ordered neighbours are joined, so a bullet item ends the walk.
    while (first.location > 0) {
        const TextRange previous = paragraphRangeAt(text, first.location - 1);
        if (intAttribute(paragraphFormatAt(text, previous.location), TextAttribute::paperListKind)
            != rawValue(ListKind::ordered))
            break;
        first = previous;
    }
    if (listKind(text, first.location) != ListKind::ordered)
        return caret;

    qint64 number = listStartAt(text, first.location).value_or(1);
    QTextCursor cursor(&text);
    EditBlock edit(cursor);
    bool isFirst = true;
    int current = first.location;
    while (current < textLength(text)) {
        const TextRange paragraph = paragraphRangeAt(text, current);
        if (paragraph.length == 0 || listKind(text, paragraph.location) != ListKind::ordered)
            break;
        int next = paragraph.end();
        const TextRange content{paragraph.location, contentLength(text, paragraph)};
        // A lone line break has no marker to rewrite but still passes through the count below, so
        // the items around it get 1 and 3.
        const qsizetype tab = isLoneLineBreak(text, paragraph) ? -1 : textIn(text, content).indexOf(u'\t');
        if (tab >= 0) {
            const int markerLength = static_cast<int>(tab) + 1;
            // Only the first item may carry a start; one left on a later item would take effect if
            // that item ever became the first.
            if (!isFirst) {
                changeCharacterFormats(cursor, TextRange{paragraph.location, markerLength},
                    [](QTextCharFormat& format) { removeAttribute(format, TextAttribute::paperListStart); });
            }
            const TextRange numberText{paragraph.location, markerLength - 1};
            const QString wanted = QString::number(number) + u'.';
            // A tab at the very start leaves no number text to replace. Inserting with the
            // marker's own format keeps the start attribute on the first item's new number.
            if (markerLength >= 2 && textIn(text, numberText) != wanted) {
                const QTextCharFormat format = attributesAt(text, paragraph.location).character;
                cursor.setPosition(numberText.location);
                cursor.setPosition(numberText.end(), QTextCursor::KeepAnchor);
                cursor.insertText(wanted, format);
                const int change = static_cast<int>(wanted.size()) - numberText.length;
                // Going from 9 to 10 adds one character, so a caret beyond that marker's start
                // moves by 1.
                if (numberText.location < caret)
                    caret += change;
                // The paragraph's end was taken before its marker changed length, so it has to
                // move too.
                next += change;
            }
        }
        number = nextNumber(number);
        isFirst = false;
        current = next;
    }
    return caret;
}

std::optional<int> continueListOnReturn(QTextDocument& text, int caret, int selectionLength, const PaperTheme& theme)
{
    const std::optional<TextRange> checked = internal::returnParagraph(text, caret, selectionLength);
    if (!checked || !listKind(text, checked->location))
        return std::nullopt;
    QTextCursor cursor(&text);
    EditBlock edit(cursor);
    if (selectionLength > 0) {
        cursor.setPosition(caret);
        cursor.setPosition(caret + selectionLength, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    // Removing the selection can change the paragraph, so its extent and kind are read again
    // instead of reusing the checked range.
    const TextRange paragraph = paragraphRangeAt(text, caret);
    const int content = contentLength(text, paragraph);
    const std::optional<ListKind> kind = listKind(text, paragraph.location);
    if (!kind)
        return caret;
    const std::optional<int> markerLength = listMarkerEnd(text, TextRange{paragraph.location, content});
    // The whole item is its marker. Toggling its own kind over it takes the removing branch, which
    // deletes the marker and returns the block to body text.
    if (markerLength && content == *markerLength) {
        toggleList(text, *kind, TextRange{paragraph.location, 0}, theme);
        return paragraph.location;
    }

    qint64 number = 1;
    if (markerLength) {
        number = orderedListMarkerNumber(text, TextRange{paragraph.location, *markerLength}).value_or(1);
    }
    const QString marker = markerText(*kind, nextNumber(number));
    QTextCharFormat markerFormat = internal::listMarkerFormat(theme);
    // Copied before a list start may be added to the marker format, so the line break does not
    // carry the start.
    const QTextCharFormat lineBreakFormat = markerFormat;
    const QTextBlockFormat item = internal::listParagraphFormat(theme, *kind);
    int renumberAt = 0;
    // Return inside the marker of a list starting at 5 first puts a 6 with start 5 above it;
    // renumbering then gives 5 to the new item and 6 to the old one.
    if (caret < paragraph.location + markerLength.value_or(0)) {
        // The new item above becomes the list's first item when this one
        // was: it takes over the list's start, which renumbering would
        // otherwise drop from the item below.
        if (const std::optional<qint64> start
            = intAttribute(attributesAt(text, paragraph.location).character, TextAttribute::paperListStart))
            setAttribute(markerFormat, TextAttribute::paperListStart, *start);
        const QTextBlockFormat existing = paragraphFormatAt(text, paragraph.location);
        cursor.setPosition(paragraph.location);
        cursor.insertText(marker, markerFormat);
        // The break goes in after the new marker and pushes the old item down with its own block
        // format; the block above is then formatted as a list item.
        cursor.insertBlock(existing, lineBreakFormat);
        setParagraphFormat(cursor, paragraph.location, item);
        renumberAt = paragraph.location;
    } else {
        cursor.setPosition(caret);
        cursor.insertBlock(item, lineBreakFormat);
        cursor.insertText(marker, markerFormat);
        renumberAt = caret + static_cast<int>(marker.size()) + 1;
    }
    // Both branches insert one marker and one line break at or before the caret: from 10, a
    // three-character marker gives 14.
    caret += static_cast<int>(marker.size()) + 1;
    if (*kind == ListKind::ordered)
        caret = renumberOrderedList(text, renumberAt, caret);
    return caret;
}

} // namespace lumivarka
