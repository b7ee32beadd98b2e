#pragma once

// What a value pill shows: the captured value of a live expression under its
// display, made to fit on a pill. Pure text rules, any thread.

#include "model/ComputeLanguage.h"
#include "model/ComputeValueField.h"
#include "model/ValueDisplay.h"
#include "richtext/StyledText.h"

#include <QList>
#include <QString>
#include <QTextBlockFormat>
#include <QTextCharFormat>

#include <memory>

#include <optional>

namespace lumivarka {

// Longest pill text, in characters (grapheme clusters).
constexpr qsizetype valuePillMaxLength = 56;
// Fields a scalar display shows when the value has fields.
constexpr qsizetype valuePillFieldLimit = 2;

// The text on one line (whitespace runs around line breaks joined by one
// blank) and at most `maxLength` characters: longer texts keep maxLength - 1
// characters, trimmed, and "…".
QString compactPillText(const QString& text, qsizetype maxLength);

// The pill text: a scalar display over a value with fields shows the first
// two fields joined by " · " (and " · …" when more were left out); every
// other display as applyValueDisplay(); then compacted to 56 characters.
QString formatValuePill(const ValueDisplay& display, const QString& rawValue, const QList<ComputeValueField>& fields);

struct PaperTheme;

// One value pill character for the editor's text: the chip shows the pill
// text of the captured value, or the expression itself (in the neutral tone)
// while nothing was captured; it carries the expression, the language and,
// when the display has a text form, that form. `paragraph` is the paragraph
// of the character it replaces; `headingLevel` sizes the chip as the heading
// it sits in (body text without one).
StyledText makeValuePillCharacter(const QString& expression, ComputeLanguage language, const QString& rawValue,
    const QList<ComputeValueField>& fields, const ValueDisplay& display, std::optional<int> headingLevel,
    const PaperTheme& theme, const QTextBlockFormat& paragraph);

class InlineChipAttachment;

// The same pill as its chip and its character's format (without an
// attachment of its own), for a caller that redraws a pill in place.
struct ValuePill {
    std::shared_ptr<InlineChipAttachment> chip;
    QTextCharFormat format;
};
ValuePill makeValuePill(const QString& expression, ComputeLanguage language, const QString& rawValue,
    const QList<ComputeValueField>& fields, const ValueDisplay& display, std::optional<int> headingLevel,
    const PaperTheme& theme);

} // namespace lumivarka
