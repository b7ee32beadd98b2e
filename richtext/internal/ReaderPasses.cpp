/*
 * Finishes a rendered text in place: chips for inline values and cross-references get their final
 * look, and a text that ends in a block element gets a paragraph after it. Chips are found by the
 * attributes the renderer put on their formats, and the heading level on their paragraph chooses
 * the style. One attachment character replaces another, so positions gathered earlier stay right.
 * The numbers of figures, tables and equations must be on their formats before the cross-reference
 * pass runs.
 */
#include "richtext/internal/Reader.h"

#include "model/ValueDisplay.h"
#include "richtext/CrossReferenceChip.h"
#include "richtext/InlineChip.h"
#include "richtext/TextAttributes.h"
#include "richtext/ValuePillText.h"

#include <QHash>

using namespace Qt::StringLiterals;

namespace lumivarka::internal {

namespace {

struct Replacement {
    qsizetype runIndex = 0;
    qsizetype position = 0;
    StyledText text;
};

bool isChip(const StyledRun& run)
{
    return run.attachment != nullptr && run.attachment->kind() == AttachmentKind::inlineChip;
}

// None means body text: callers then pass level 0 with the body flag, and chipStyleFor ignores the
// level.
std::optional<int> headingLevelOf(const StyledRun& run)
{
    const std::optional<qint64> level = intAttribute(run.paragraph, TextAttribute::paperHeadingLevel);
    if (!level)
        return std::nullopt;
    return static_cast<int>(*level);
}

} // namespace

void Reader::resolveInlineValues(StyledText& text)
{
    if (m_computeCache.values.isEmpty())
        return;
    struct Pill {
        QString text;
        std::optional<QString> serialized;
    };
    QHash<QString, Pill> pills;
    QList<Replacement> replacements;
    qsizetype position = 0;
    for (qsizetype index = 0; index < text.runs().size(); ++index) {
        const StyledRun& run = text.runs()[index];
        // The run's start, taken before its length is added. The addition comes before every
        // `continue`, so skipped runs count too.
        const qsizetype location = position;
        position += run.length;
        // Only chips carry values; asking first spares a copy of each key.
        if (!isChip(run) || !hasAttribute(run.format, TextAttribute::paperValueExpression))
            continue;
        const std::optional<QString> expression = stringAttribute(run.format, TextAttribute::paperValueExpression);
        if (!expression)
            continue;
        const std::optional<QString> languageRaw = stringAttribute(run.format, TextAttribute::paperValueLanguage);
        const std::optional<ComputeLanguage> language
            = languageRaw ? enumFromRawValue<ComputeLanguage>(*languageRaw) : std::nullopt;
        if (!language)
            continue;
        // Without a cached value the chip stays as rendered, showing its expression.
        const std::optional<QString> value = m_computeCache.cachedValue(*language, *expression);
        if (!value)
            continue;
        const std::optional<int> level = headingLevelOf(run);
        const std::optional<QString> serialized = stringAttribute(run.format, TextAttribute::paperValueFormat);
        // A value shown many times is formatted once.
        const QString pillKey = *languageRaw + u'\n' + *expression + u'\n' + serialized.value_or(QString());
        auto pill = pills.find(pillKey);
        if (pill == pills.end()) {
            const ValueDisplay display
                = serialized ? ValueDisplay::fromSerialized(*serialized).value_or(ValueDisplay{}) : ValueDisplay{};
            const QList<ComputeValueField> fields
                = m_computeCache.cachedFields(*language, *expression).value_or(QList<ComputeValueField>{});
            // A cached but empty value still shows the expression, in the neutral tone; a value
            // with text is formatted and gets the accent tone.
            const QString shown = value->isEmpty() ? *expression : formatValuePill(display, *value, fields);
            pill = pills.insert(pillKey, Pill{shown, display.serialized()});
        }
        const QString& pillText = pill->text;

        const ChipStyle& chips = chipStyleFor(level.value_or(0), !level);
        auto chip = makeInlineChip(pillText, chips.valueFont,
            value->isEmpty() ? InlineChipTone::neutral : InlineChipTone::accent, chips.baseFont);
        // Built anew from the style, so the attributes that mark the chip as a value have to be
        // set again; without them neither the writer nor a later run of this pass would recognise
        // it.
        QTextCharFormat format = chips.chipFormat;
        setAttribute(format, TextAttribute::paperValueExpression, *expression);
        setAttribute(format, TextAttribute::paperValueLanguage, *languageRaw);
        if (pill->serialized)
            setAttribute(format, TextAttribute::paperValueFormat, *pill->serialized);
        // The pill stays part of its paragraph (list item, quote, heading):
        // it keeps the paragraph attributes of the character it replaces.
        replacements.append(
            Replacement{index, location, StyledText::attachmentCharacter(std::move(chip), format, run.paragraph)});
    }
    // Applied after the scan, so the runs that loop refers to do not change under it.
    for (const Replacement& replacement : std::as_const(replacements)) {
        if (replacement.position < text.length())
            text.replaceAttachmentRun(replacement.runIndex, replacement.position, replacement.text);
    }
}

void Reader::resolveCrossReferences(StyledText& text)
{
    QHash<QString, qint64> numbers;
    // Supplements are numbered from 1 by their place in the list. Elements are entered after them,
    // so a numbered element with the same id wins, as does the last of several that share one.
    for (qsizetype i = 0; i < m_supplements.size(); ++i)
        numbers.insert(m_supplements[i].anchor(), i + 1);
    for (const StyledRun& run : text.runs()) {
        // Elements carry ids, chips the references to them.
        if (run.attachment == nullptr || isChip(run) || !hasAttribute(run.format, TextAttribute::paperElementID))
            continue;
        const std::optional<QString> id = stringAttribute(run.format, TextAttribute::paperElementID);
        if (!id)
            continue;
        // The first number found counts, in the order figure, table, equation: an element "fig-a"
        // with figure number 2 makes "[#fig-a]" a chip for 2. An element without any of them is
        // not entered.
        std::optional<qint64> number = intAttribute(run.format, TextAttribute::paperFigureNumber);
        if (!number)
            number = intAttribute(run.format, TextAttribute::paperTableNumber);
        if (!number)
            number = intAttribute(run.format, TextAttribute::paperEquationNumber);
        if (number)
            numbers.insert(*id, *number);
    }
    // A text with chips goes on even when nothing is numbered, as its chips still need their final
    // look.
    if (numbers.isEmpty() && text.isEmpty())
        return;

    // A chip is replaced at once: it keeps its length, and a text of many
    // chips holds no second copy of all of them. The chips shared are those
    // of these numbers.
    m_referenceChips.clear();
    for (qsizetype index = 0; index < text.runs().size(); ++index) {
        const StyledRun& run = text.runs()[index];
        if (!isChip(run) || !hasAttribute(run.format, TextAttribute::paperReferenceID))
            continue;
        const std::optional<QString> id = stringAttribute(run.format, TextAttribute::paperReferenceID);
        if (!id)
            continue;
        const std::optional<int> level = headingLevelOf(run);
        const ChipStyle& style = chipStyleFor(level.value_or(0), !level);
        // Chips of one id share their chip and format (see makeCrossReferenceChip).
        const std::pair<int, QString> key{level ? *level : -1, *id};
        auto known = m_referenceChips.constFind(key);
        if (known == m_referenceChips.constEnd()) {
            if (m_referenceChips.size() >= chipCacheLimit)
                m_referenceChips.clear();
            // An id without a number still gets a chip, in the alert tone. The numbers no longer
            // change at this point, so they need not be part of the cache key.
            const auto found = numbers.constFind(*id);
            const std::optional<qint64> number
                = found != numbers.constEnd() ? std::optional<qint64>(*found) : std::nullopt;
            known = m_referenceChips.insert(key,
                ReferenceChip{crossReferenceChipFormat(*id, number, style),
                    makeInlineChip(crossReferenceLabel(*id, number, m_theme.labels), style.labelFont,
                        number ? InlineChipTone::accent : InlineChipTone::alert, style.baseFont)});
        }
        // The chip stays part of its paragraph (list item, quote, heading).
        text.replaceAttachment(index, known->chip, known->format);
    }
}

void Reader::appendTrailingParagraph(StyledText& text)
{
    // An empty text has no last run and stays as it is. After a block element the line break gives
    // the text a body paragraph to end in.
    const StyledRun* last = text.lastRun();
    if (last == nullptr || !isBlockElementRun(last->format))
        return;
    text.append(u"\n", m_bodyTextFormat, bodyParagraph());
}

} // namespace lumivarka::internal
