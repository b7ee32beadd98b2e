#pragma once

// What a value pill shows: the captured value of a live expression under its
// display, made to fit on a pill. Pure text rules, any thread.

#include "model/ComputeValueField.h"
#include "model/ValueDisplay.h"

#include <QList>
#include <QString>

namespace lumivarka {

// Longest pill text, in characters (grapheme clusters).
constexpr qsizetype valuePillMaxLength = 56;
// Fields a scalar display shows when the value has fields.
constexpr qsizetype valuePillFieldLimit = 2;

// The display applied in full (the exporters' rule): scalar mode formats the
// raw value; field mode shows the named field (with its label), falling back
// to the scalar rule; all mode joins every field as "label value".
QString applyValueDisplay(const ValueDisplay& display, const QString& rawValue, const QList<ComputeValueField>& fields);

// The text on one line (whitespace runs around line breaks joined by one
// blank) and at most `maxLength` characters: longer texts keep maxLength - 1
// characters, trimmed, and "…".
QString compactPillText(const QString& text, qsizetype maxLength);

// The pill text: a scalar display over a value with fields shows the first
// two fields joined by " · " (and " · …" when more were left out); every
// other display as applyValueDisplay(); then compacted to 56 characters.
QString formatValuePill(const ValueDisplay& display, const QString& rawValue, const QList<ComputeValueField>& fields);

} // namespace lumivarka
