/*
 * Gives the runs of edited paragraphs the look their paragraph's kind asks for. The kind is read
 * from the attributes, paragraphKindLook() works out on copies what it makes of one run, and the
 * callers write just what differs. normalizeRunStylesWithin() restyles the edited characters alone
 * and answers false, with nothing written, when that is not enough; normalizeParagraphStyles()
 * then goes through whole paragraphs. Fresh empty lines have no runs to weigh and get their
 * attributes directly.
 */
#include "richtext/EditingHelpers.h"

#include "richtext/InlineStyle.h"
#include "richtext/TextAttachment.h"
#include "richtext/TextAttributes.h"
#include "richtext/internal/ParagraphStyling.h"

#include <QTextCursor>
#include <QTextDocument>

#include <optional>
#include <utility>

namespace lumivarka {

bool operator==(const ParagraphKind& a, const ParagraphKind& b)
{
    if (a.kind != b.kind)
        return false;
    switch (a.kind) {
    case ParagraphKind::Kind::heading:
        return a.headingLevel == b.headingLevel;
    case ParagraphKind::Kind::list:
        return a.listKind == b.listKind;
    case ParagraphKind::Kind::text:
        return a.quoted == b.quoted;
    }
    return false;
}

ParagraphKind paragraphKind(const AttributeSet& attributes)
{
    // The first match decides: a block with both a heading level and a quote mark is a heading,
    // and applying that kind takes the quote mark off.
    if (const std::optional<int> level = internal::headingLevelOf(attributes.paragraph))
        return ParagraphKind::heading(*level);
    if (const std::optional<ListKind> kind = listKind(attributes.paragraph))
        return ParagraphKind::list(*kind);
    return ParagraphKind::text(hasAttribute(attributes.paragraph, TextAttribute::paperQuote));
}

namespace {

// What `kind` makes of one run: its character format and its paragraph's,
// and whether either differs from what the text holds. None for an
// attachment run, which keeps its look.
struct ParagraphKindLook {
    QTextCharFormat format;
    QTextBlockFormat paragraph;
    bool restyled = false;
    bool reparagraphed = false;
};

std::optional<ParagraphKindLook> paragraphKindLook(
    const QTextDocument& text, const ParagraphKind& kind, const AttributeRun& run, const PaperTheme& theme)
{
    const QTextCharFormat& original = run.attributes.character;
    if (isAttachmentFormat(original))
        return std::nullopt;
    QTextCharFormat format = original;
    // Read from the text and not from run.attributes: a caller may hold a list of runs, and
    // styling an earlier one may have changed this paragraph since.
    const QTextBlockFormat current = paragraphFormatAt(text, run.range.location);
    QTextBlockFormat paragraph = current;
    const InlineStyle style = inlineStyle(format);
    // Both keys go, whatever the new kind, and the branches below put back the one they need. A
    // list item made a quote thus loses its list kind.
    removeAttribute(paragraph, TextAttribute::paperListKind);
    removeAttribute(paragraph, TextAttribute::paperQuote);
    // The run's own format is the one at its start: no walk through the
    // paragraph's fragments, which made restyling a long paragraph cost the
    // square of its runs.
    const bool restyles = run.range.length > 0 && !isBlockElementRun(original);
    // Shared by lists and text: the body font and body paragraph style go on first, and the list
    // or quote style is applied over them. For an empty run or a block element it does nothing,
    // while the key, style and colour of the new kind still follow.
    const auto bodyReset = [&] {
        if (!restyles)
            return;
        setInlineStyle(format, style);
        removeAttribute(paragraph, TextAttribute::paperHeadingLevel);
        internal::applyRunFont(format, style, std::nullopt, theme);
        theme.paragraphStyle(0, true).applyTo(paragraph);
    };

    QColor color;
    switch (kind.kind) {
    case ParagraphKind::Kind::list:
        bodyReset();
        setAttribute(paragraph, TextAttribute::paperListKind, rawValue(kind.listKind));
        theme.listParagraphStyle().applyTo(paragraph);
        color = theme.bodyColor();
        break;
    case ParagraphKind::Kind::text:
        bodyReset();
        if (kind.quoted) {
            // paragraphKind() asks whether the key is present, so the 1 is a mere mark.
            setAttribute(paragraph, TextAttribute::paperQuote, qint64{1});
            theme.quoteParagraphStyle().applyTo(paragraph);
            color = theme.quoteColor();
        } else {
            color = theme.bodyColor();
        }
        break;
    case ParagraphKind::Kind::heading:
        if (restyles) {
            setInlineStyle(format, style);
            setAttribute(paragraph, TextAttribute::paperHeadingLevel, qint64{kind.headingLevel});
            internal::applyRunFont(format, style, kind.headingLevel, theme);
            theme.paragraphStyle(kind.headingLevel, false).applyTo(paragraph);
        }
        // Outside the condition: a block element run takes the heading colour too, but no level,
        // font or paragraph style.
        color = internal::headingColor(theme);
        break;
    }
    format.setForeground(color);
    ParagraphKindLook look;
    // Both comparisons must come before the moves below, which may leave the two formats empty.
    look.restyled = !sameFormat(format, original);
    look.reparagraphed = !sameFormat(current, paragraph);
    look.format = std::move(format);
    look.paragraph = std::move(paragraph);
    return look;
}

// The kind a paragraph's runs take after an edit of `range` in it: text
// typed at the start of a paragraph takes the look of the text after it.
ParagraphKind kindAfterEdit(const QTextDocument& text, TextRange paragraph, int content, TextRange range)
{
    // With a paragraph at 100 that has 20 characters of content, typing 100 to 103 reads the kind
    // at 103, from the old text. If the range runs to 120, no old text is left and the kind is
    // read at 100.
    const bool typedAtStart = paragraph.location == range.location && range.end() < paragraph.location + content;
    return paragraphKind(attributesAt(text, typedAtStart ? range.end() : paragraph.location));
}

} // namespace

bool applyParagraphKind(
    QTextDocument& text, const ParagraphKind& kind, const AttributeRun& run, const PaperTheme& theme)
{
    const std::optional<ParagraphKindLook> look = paragraphKindLook(text, kind, run, theme);
    // Leaves before a cursor or edit block exists. A needless write would count as a content
    // change and outdate the snapshot of CodeRunIndex.
    if (!look.has_value() || (!look->restyled && !look->reparagraphed))
        return false;
    QTextCursor cursor(&text);
    EditBlock edit(cursor);
    if (look->restyled)
        setCharacterFormat(cursor, run.range, look->format);
    // This reaches the whole paragraph, not just the run, so one run can settle the paragraph for
    // those after it.
    setParagraphFormat(cursor, run.range.location, look->paragraph);
    return true;
}

void normalizeParagraphStyles(QTextDocument& text, TextRange range, const PaperTheme& theme)
{
    const int length = textLength(text);
    if (length == 0 || range.location < 0 || range.length < 0 || range.end() > length)
        return;
    QTextCursor cursor(&text);
    EditBlock edit(cursor);
    int position = range.location;
    for (;;) {
        const TextRange paragraph = paragraphRangeAt(text, position);
        const int content = contentLength(text, paragraph);
        if (content > 0 && !isBlockElementRun(attributesAt(text, paragraph.location).character)) {
            // Fixed once, before any run changes, so that all runs of the paragraph are measured
            // against the same kind.
            const ParagraphKind kind = kindAfterEdit(text, paragraph, content, range);
            // A long paragraph repeats a few formats between its chips: a
            // format found right once is right for every run that has it,
            // as long as nothing was changed meanwhile.
            QList<QTextCharFormat> settled;
            // Setting formats moves no characters, so the run ranges stay right while the loop
            // writes.
            for (const AttributeRun& run : attributeRuns(text, TextRange{paragraph.location, content})) {
                const QTextCharFormat& format = run.attributes.character;
                if (settled.contains(format))
                    continue;
                // At most eight formats are remembered, which keeps the lookup above short; a
                // further one is simply weighed again each time. Attachment formats are not worth
                // a place, as paragraphKindLook() turns them away at once.
                if (applyParagraphKind(text, kind, run, theme))
                    settled.clear();
                else if (!isAttachmentFormat(format) && settled.size() < 8)
                    settled.append(format);
            }
        }
        const int next = paragraph.end();
        // For a range from 5 to 15, a paragraph ending at 15 is not the last: the one starting at
        // 15 is done too, and one starting at 16 is not. The test for length 0 keeps the loop from
        // standing still.
        if (paragraph.length == 0 || next > range.end() || next >= length)
            break;
        position = next;
    }
}

bool normalizeRunStylesWithin(QTextDocument& text, TextRange range, const PaperTheme& theme)
{
    const int length = textLength(text);
    if (range.location < 0 || range.length < 0 || range.end() > length)
        return false;
    const TextRange paragraph = paragraphRangeAt(text, range.location);
    const int content = contentLength(text, paragraph);
    // With content from 100 up to 120, a range may end at 120; one ending at 121 takes in the line
    // break and needs the whole-paragraph pass.
    if (range.end() > paragraph.location + content)
        return false;
    // True for a block element as well, since normalizeParagraphStyles() would leave such a
    // paragraph alone and a second pass would gain nothing.
    if (range.length == 0 || isBlockElementRun(attributesAt(text, paragraph.location).character))
        return true;
    const ParagraphKind kind = kindAfterEdit(text, paragraph, content, range);
    // Every run is weighed before any is changed: a paragraph whose own
    // attributes need changing is left whole to normalizeParagraphStyles().
    QList<std::pair<TextRange, QTextCharFormat>> restyles;
    for (const AttributeRun& run : attributeRuns(text, range)) {
        const std::optional<ParagraphKindLook> look = paragraphKindLook(text, kind, run, theme);
        if (!look.has_value())
            continue;
        if (look->reparagraphed)
            return false;
        if (look->restyled)
            restyles.append({run.range, look->format});
    }
    if (restyles.isEmpty())
        return true;
    QTextCursor cursor(&text);
    EditBlock edit(cursor);
    // The ranges were collected before the first write and still hold, because a format change
    // shifts no position.
    for (const auto& [runRange, format] : restyles)
        setCharacterFormat(cursor, runRange, format);
    return true;
}

void applyAttributesAfterNewline(QTextDocument& text, bool quote, int location, const PaperTheme& theme)
{
    // In "ab", line break, line break, "cd", position 3 is a line break that starts its own
    // paragraph and passes. Position 2 is also a line break, but its paragraph starts at 0, so
    // nothing happens.
    if (location < 0 || location >= textLength(text) || !isLineBreak(text, location)
        || paragraphRangeAt(text, location).location != location)
        return;
    const AttributeSet attributes = quote ? internal::quoteAttributes(theme) : internal::bodyAttributes(theme);
    QTextCursor cursor(&text);
    EditBlock edit(cursor);
    setCharacterFormat(cursor, TextRange{location, 1}, attributes.character);
    // A plain position drops any selection left on the cursor. The block calls below apply to each
    // block a selection touches, and one over the line break would reach into the next paragraph.
    cursor.setPosition(location);
    // Replaces the block format instead of merging into it, so a list kind or heading level
    // carried over from the line before does not stay behind.
    cursor.setBlockFormat(attributes.paragraph);
    cursor.setBlockCharFormat(attributes.character);
}

} // namespace lumivarka
