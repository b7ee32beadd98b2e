/*
 * Turns a block marker typed at the start of a paragraph into formatting, in two steps. Detection
 * reads the document without changing it and gives the kind of marker and its range; applying
 * deletes that range with its blank and restyles the paragraph through the heading, quote and list
 * helpers. The range holds positions in the text as it was read, so it has to be applied before
 * another edit moves them.
 */
#include "richtext/MarkdownShortcut.h"

#include "platform/Numbers.h"
#include "richtext/BlockStyling.h"
#include "richtext/ListStyling.h"
#include "richtext/ParagraphQueries.h"
#include "richtext/TextAttributes.h"

#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace lumivarka {

bool operator==(const MarkdownShortcut& a, const MarkdownShortcut& b)
{
    if (a.kind != b.kind)
        return false;
    switch (a.kind) {
    case MarkdownShortcut::Kind::heading:
        return a.headingLevel == b.headingLevel;
    case MarkdownShortcut::Kind::list:
        return a.listKind == b.listKind;
    case MarkdownShortcut::Kind::quote:
        return true;
    }
    // Reached when kind holds a value outside the enumeration; such shortcuts compare unequal even
    // to themselves.
    return false;
}

std::optional<DetectedMarkdownShortcut> detectMarkdownShortcut(const QTextDocument& text, int caret)
{
    // The shortest shortcut is one marker character and its blank, so a caret below 2 cannot
    // complete one.
    if (caret < 2 || caret > textLength(text) || characterAt(text, caret - 1) != u' ')
        return std::nullopt;
    const int start = paragraphRangeAt(text, caret - 1).location;
    const TextRange prefixRange{start, caret - 1 - start};
    // With "12. " at the start of the text and the caret at 4, the start is 0 and the length 3.
    // The limit of 4 admits "999." but not "1000.".
    if (prefixRange.length < 1 || prefixRange.length > 4)
        return std::nullopt;
    const QString prefix = textIn(text, prefixRange);
    std::optional<MarkdownShortcut> shortcut;
    if (prefix == u"#"_s)
        shortcut = MarkdownShortcut::heading(1);
    else if (prefix == u"##"_s)
        shortcut = MarkdownShortcut::heading(2);
    else if (prefix == u"###"_s)
        shortcut = MarkdownShortcut::heading(3);
    else if (prefix == u"-"_s || prefix == u"*"_s)
        shortcut = MarkdownShortcut::list(ListKind::bullet);
    else if (prefix == u">"_s)
        shortcut = MarkdownShortcut::quote();
    else if (prefix.endsWith(u'.')) {
        const std::optional<qint64> number = numbers::parseInteger(QStringView(prefix).chopped(1), true);
        if (number && *number > 0)
            shortcut = MarkdownShortcut::list(ListKind::ordered);
    }
    if (!shortcut)
        return std::nullopt;
    return DetectedMarkdownShortcut{*shortcut, prefixRange};
}

int applyMarkdownShortcut(
    QTextDocument& text, const MarkdownShortcut& shortcut, TextRange prefixRange, const PaperTheme& theme)
{
    const QString prefix = textIn(text, prefixRange);
    // Read before the deletion below takes the prefix out of the text. "3." gives 3; the value
    // matters for an ordered list alone.
    const std::optional<qint64> listStart
        = prefix.isEmpty() ? std::nullopt : numbers::parseInteger(QStringView(prefix).chopped(1), true);
    const int location = std::clamp(prefixRange.location, 0, textLength(text));

    QTextCursor cursor(&text);
    EditBlock edit(cursor);
    cursor.setPosition(location);
    // The added 1 takes the blank along with the prefix.
    cursor.setPosition(std::clamp(prefixRange.end() + 1, location, textLength(text)), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();

    switch (shortcut.kind) {
    case MarkdownShortcut::Kind::heading:
        setHeadingLevel(text, shortcut.headingLevel, TextRange{location, 0}, theme);
        return location;
    case MarkdownShortcut::Kind::quote:
        // Toggling a paragraph that is already a quote would undo it, so such a paragraph is left
        // as it is.
        if (!isQuote(text, location))
            toggleQuote(text, TextRange{location, 0}, theme);
        return location;
    case MarkdownShortcut::Kind::list:
        break;
    }

    const int lengthBefore = textLength(text);
    toggleList(text, shortcut.listKind, TextRange{location, 0}, theme);
    // The caret moves by as much as the toggle changed the length of the text, which takes a
    // visible marker into account.
    int caret = location + textLength(text) - lengthBefore;
    if (shortcut.listKind != ListKind::ordered)
        return caret;
    // An item that follows an ordered one continues that list, so its typed number is dropped and
    // the renumbering decides.
    if (listStart && !previousParagraphIsOrderedList(text, location)) {
        const int contentEnd = paragraphContentEnd(text, location).value_or(location);
        const std::optional<int> markerLength = listMarkerEnd(text, TextRange{location, contentEnd - location});
        if (markerLength && *markerLength > 0) {
            changeCharacterFormats(cursor, TextRange{location, *markerLength}, [&](QTextCharFormat& format) {
                // A start of 1 is stored as no attribute at all, while "3." stores 3. This has to
                // be in place before the renumbering below.
                if (*listStart < 2)
                    removeAttribute(format, TextAttribute::paperListStart);
                else
                    setAttribute(format, TextAttribute::paperListStart, *listStart);
            });
        }
    }
    return renumberOrderedList(text, location, caret);
}

} // namespace lumivarka
