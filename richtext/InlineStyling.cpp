/*
 * Works out the format that newly typed text takes from a neighbouring character, and adds or
 * removes inline styles on existing runs. A toggle over a range first gathers the runs and settles
 * one direction for all of them, then rewrites each run's style bits together with its font, which
 * depends on the bits and the heading level. The caret's toggle does the same on a detached set of
 * attributes and leaves the document alone.
 */
#include "richtext/InlineStyling.h"

#include "richtext/StyledFont.h"
#include "richtext/TextAttachment.h"
#include "richtext/TextAttributes.h"
#include "richtext/internal/ParagraphStyling.h"

#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace lumivarka {

std::optional<AttributeSet> typingAttributes(const QTextDocument& text, int caret, const PaperTheme& theme)
{
    const int length = textLength(text);
    if (length == 0)
        return std::nullopt;
    const int clamped = std::clamp(caret, 0, length);
    // The character before the caret is the reference unless it is a line break or there is none.
    // With ab, a line break and cd, a caret at 2 reads b and a caret at 3 reads c, so the
    // paragraph above has no influence.
    const int reference = clamped > 0 && !isLineBreak(text, clamped - 1) ? clamped - 1 : std::min(clamped, length - 1);
    // A line break as reference means the caret's paragraph is empty, also at the end of a text
    // that ends in a break.
    if (isLineBreak(text, reference))
        return internal::bodyAttributes(theme);

    const AttributeSet found = attributesAt(text, reference);
    if (isAttachmentFormat(found.character)) {
        // Nothing of the chip is inherited: typing after it continues the
        // plain text of its paragraph.
        const std::optional<int> level = internal::headingLevelOf(found.paragraph);
        AttributeSet attributes;
        replaceFont(attributes.character, styledFont(InlineStyle{}, level, theme));
        attributes.character.setForeground(
            level && theme.explicitHeadingColor ? *theme.explicitHeadingColor : theme.bodyColor());
        attributes.paragraph = theme.paragraphStyle(level.value_or(0), !level).toBlockFormat();
        if (level)
            setAttribute(attributes.paragraph, TextAttribute::paperHeadingLevel, qint64{*level});
        return attributes;
    }
    return AttributeSet{withoutElementAttributes(found.character),
        internal::withParagraphStyle(found.paragraph, internal::paragraphStyleForKeys(found.paragraph, theme))};
}

AttributeSet attributesTogglingInlineStyle(InlineStyle style, AttributeSet attributes, const PaperTheme& theme)
{
    const InlineStyle current = inlineStyle(attributes.character);
    // Only a fully held style is removed: bold and italic (3) toggled over bold (1) still lacks 2,
    // so the result is 3, and a second toggle gives 0.
    const InlineStyle toggled = (style - current).isEmpty() ? current - style : current | style;
    setInlineStyle(attributes.character, toggled);
    internal::applyRunFont(attributes.character, toggled, internal::headingLevelOf(attributes.paragraph), theme);
    return attributes;
}

bool runLacksInlineStyle(InlineStyle style, const AttributeRun& run)
{
    const QTextCharFormat& format = run.attributes.character;
    // Answering false keeps an element run from forcing the add direction on a range whose other
    // runs all have the style.
    if (isBlockElementRun(format))
        return false;
    const std::optional<qint64> raw = intAttribute(format, TextAttribute::paperInlineStyle);
    return !raw || !InlineStyle{*raw}.contains(style);
}

void toggleInlineStyleOnRun(
    QTextDocument& text, InlineStyle style, bool removing, const AttributeRun& run, const PaperTheme& theme)
{
    if (isBlockElementRun(run.attributes.character)
        || isBlockElementRun(attributesAt(text, run.range.location).character))
        return;
    QTextCharFormat format = run.attributes.character;
    const InlineStyle current = inlineStyle(format);
    const InlineStyle toggled = removing ? current - style : current | style;
    setInlineStyle(format, toggled);
    internal::applyRunFont(format, toggled, internal::headingLevelOf(run.attributes.paragraph), theme);
    // The paragraph style is left alone: it belongs to the whole block, and
    // the heading or body style would turn a list item, a quote or an
    // element's paragraph into body text.
    if (!sameFormat(format, run.attributes.character)) {
        QTextCursor cursor(&text);
        setCharacterFormat(cursor, run.range, format);
    }
}

InlineStyle commonInlineStyle(const QList<AttributeRun>& runs)
{
    if (runs.isEmpty())
        return {};
    // Seeded from the first run because an AND that starts at the empty style would stay empty;
    // styles 3 and 1 give 1.
    InlineStyle common = inlineStyle(runs.constFirst().attributes.character);
    for (const AttributeRun& run : runs)
        common = common & inlineStyle(run.attributes.character);
    return common;
}

void toggleInlineStyle(QTextDocument& text, InlineStyle style, TextRange range, const PaperTheme& theme)
{
    const QList<AttributeRun> runs = attributeRuns(text, range);
    // Fixed before the first write, so that runs already changed cannot alter the answer. With no
    // runs, or only element runs, this is true and nothing changes.
    const bool removing = std::none_of(
        runs.cbegin(), runs.cend(), [&](const AttributeRun& run) { return runLacksInlineStyle(style, run); });
    QTextCursor cursor(&text);
    EditBlock edit(cursor);
    for (const AttributeRun& run : runs)
        toggleInlineStyleOnRun(text, style, removing, run, theme);
}

} // namespace lumivarka
