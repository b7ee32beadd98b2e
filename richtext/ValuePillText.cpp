/*
 * Turns a captured value into one line of pill text and builds the chip and character format of
 * the pill around it. makeValuePillCharacter() wraps the result of makeValuePill(), which sends a
 * non-empty raw value through formatValuePill() and from there through compactPillText(). With an
 * empty raw value the expression goes to makeInlineChip() as it stands, without compaction.
 */
#include "richtext/ValuePillText.h"

#include "platform/RawEnum.h"
#include "platform/Unicode.h"
#include "richtext/ChipStyle.h"
#include "richtext/InlineChip.h"
#include "richtext/TextAttributes.h"

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

const QString valuePillJoin = u" \u00B7 "_s;

// Takes one grapheme cluster and looks at its first scalar only, so "\r\n", a single cluster,
// counts through its 0x0D.
bool isLineBreakStart(QStringView character)
{
    if (character.isEmpty())
        return false;
    // Two UTF-16 units are enough for a surrogate pair; value(0) yields 0, which is no break, if
    // no scalar comes out.
    const char32_t first = unicode::scalars(character.left(2)).value(0);
    return (first >= 0x0A && first <= 0x0D) || first == 0x85 || first == 0x2028 || first == 0x2029;
}

// 0x85 is tested here too because isLineBreakStart() counts it as a break; every break found there
// must also split words.
bool isWhiteSpaceScalar(char32_t scalar)
{
    return unicode::isWhitespaceOrNewline(scalar) || scalar == 0x85;
}

} // namespace

QString compactPillText(const QString& text, qsizetype maxLength)
{
    QString result = text;
    const QList<qsizetype> boundaries = unicode::graphemeBoundaries(text);
    bool hasLineBreak = false;
    for (qsizetype i = 0; i + 1 < boundaries.size() && !hasLineBreak; ++i)
        hasLineBreak = isLineBreakStart(QStringView(text).mid(boundaries[i], boundaries[i + 1] - boundaries[i]));
    // One break anywhere collapses all whitespace runs, also those away from it: "a  b\nc" becomes
    // "a b c", while "a  b" alone keeps both blanks.
    if (hasLineBreak) {
        QStringList pieces;
        QString current;
        for (const char32_t scalar : unicode::scalars(text)) {
            if (isWhiteSpaceScalar(scalar)) {
                // Skipping empty pieces keeps runs of whitespace, and whitespace at either end,
                // from adding blanks to the join.
                if (!current.isEmpty())
                    pieces.append(current);
                current.clear();
            } else {
                current += unicode::fromScalars({scalar});
            }
        }
        if (!current.isEmpty())
            pieces.append(current);
        result = pieces.join(u' ');
    }
    // Counted again, since joining may have changed the clusters. The boundaries include both
    // ends, hence one less than their number.
    const QList<qsizetype> cuts = unicode::graphemeBoundaries(result);
    const qsizetype count = cuts.size() - 1;
    if (count <= maxLength)
        return result;
    // The ellipsis takes one place: a limit of 56 keeps 55 clusters. Cutting at a cluster boundary
    // never splits a surrogate pair or a combined character.
    const qsizetype keep = std::max<qsizetype>(maxLength - 1, 0);
    return unicode::trimmingSpacesAndTabs(QStringView(result).left(cuts[keep])) + QChar(0x2026);
}

QString formatValuePill(const ValueDisplay& display, const QString& rawValue, const QList<ComputeValueField>& fields)
{
    QString text;
    if (display.mode == ValueDisplay::Mode::scalar && !fields.isEmpty()) {
        ValueDisplay copy = display;
        copy.mode = ValueDisplay::Mode::all;
        copy.join = valuePillJoin;
        const QList<ComputeValueField> kept = fields.mid(0, valuePillFieldLimit);
        text = applyValueDisplay(copy, rawValue, kept);
        // The suffix depends on the full field list, not on the kept part: two fields get none,
        // three do.
        if (fields.size() > valuePillFieldLimit)
            text += u" \u00B7 \u2026"_s;
    } else {
        text = applyValueDisplay(display, rawValue, fields);
    }
    // Compacting comes last, so separators and the suffix count towards the limit and can be cut
    // themselves.
    return compactPillText(text, valuePillMaxLength);
}

ValuePill makeValuePill(const QString& expression, ComputeLanguage language, const QString& rawValue,
    const QList<ComputeValueField>& fields, const ValueDisplay& display, std::optional<int> headingLevel,
    const PaperTheme& theme)
{
    const ChipStyle chips = chipStyle(theme, headingLevel);
    // An empty raw value is the only sign that nothing was captured; it decides both the text and
    // the tone.
    const bool captured = !rawValue.isEmpty();
    const QString shown = captured ? formatValuePill(display, rawValue, fields) : expression;
    auto chip = makeInlineChip(
        shown, chips.valueFont, captured ? InlineChipTone::accent : InlineChipTone::neutral, chips.baseFont);
    QTextCharFormat format = chips.chipFormat;
    // The expression is stored whole, whatever the chip shows.
    setAttribute(format, TextAttribute::paperValueExpression, expression);
    // Qualified because the parameter rawValue hides the function of that name.
    setAttribute(format, TextAttribute::paperValueLanguage, lumivarka::rawValue(language));
    if (const std::optional<QString> serialized = display.serialized())
        setAttribute(format, TextAttribute::paperValueFormat, *serialized);
    return ValuePill{std::move(chip), std::move(format)};
}

StyledText makeValuePillCharacter(const QString& expression, ComputeLanguage language, const QString& rawValue,
    const QList<ComputeValueField>& fields, const ValueDisplay& display, std::optional<int> headingLevel,
    const PaperTheme& theme, const QTextBlockFormat& paragraph)
{
    ValuePill pill = makeValuePill(expression, language, rawValue, fields, display, headingLevel, theme);
    return StyledText::attachmentCharacter(std::move(pill.chip), std::move(pill.format), paragraph);
}

} // namespace lumivarka
