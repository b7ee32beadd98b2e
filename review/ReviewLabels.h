#pragma once

// The small texts and colours the review sidebar and the revision banner
// derive from a comment or a saved version: the time label, the change in
// words against the version before, and the dot colour of an author.

#include "platform/Date.h"

#include <QColor>
#include <QString>
#include <QStringView>

#include <optional>

namespace lumivarka::reviewLabels {

// "just now" under a minute (a date in the future too); otherwise the time
// since `date` in abbreviated units ("5 min. ago", "3 hr. ago", "2 days ago").
QString relativeTimeLabel(Date date, Date now);
QString relativeTimeLabel(Date date);

// "No text change", "+12 words", "−1 word" (with U+2212): the change from
// `previousWordCount` (none for the oldest version: counted against zero).
QString wordDeltaLabel(qint64 wordCount, std::optional<qint64> previousWordCount);

// The palette colour of `key` (an actor id, or a version author's name).
QColor authorColor(QStringView key);

} // namespace lumivarka::reviewLabels
