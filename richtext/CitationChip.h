#pragma once

// Citation chips: a citation in the text is one chip character showing a
// short author-year label of the cited reference and carrying the key.

#include "model/Reference.h"
#include "richtext/ChipStyle.h"
#include "richtext/InlineChip.h"
#include "richtext/StyledText.h"
#include "theme/PaperTheme.h"

#include <QList>
#include <QString>

#include <optional>

namespace lumivarka {

// The first author's family name (";" read as " and "), else the whole
// author text without braces; then a blank and the year when it is above 0;
// "@" and the key when that leaves nothing.
QString citationBaseLabel(const Reference& reference);
// The base label with the suffix appended when the suffix is not empty, the
// year is above 0 and the label ends with it.
QString citationChipLabel(const Reference& reference, const QString& yearSuffix);
// A short form of a long corporate name: a leading acronym of 2 to 6 capitals,
// else the capital initials of the words that are no stop words (up to six,
// when there are two or more), else the first 21 characters and "…".
QString shortAuthorName(const QString& name);

// One chip character for the key: labelled from the first reference with
// that key (a family name of 23 characters or more shortened) in the accent
// tone, or "@" and the key in the alert tone when no reference has it. Sized
// for the heading level, or the body without one. Carries paperCitationKey,
// paperCitationYearSuffix (the given suffix, even when not shown), the base
// font and the paragraph style of the level.
StyledText makeCitationChip(const QString& key, const QList<Reference>& references, const QString& yearSuffix,
    const PaperTheme& theme, std::optional<int> headingLevel);
// The same with the fonts and paragraph of chipStyle(theme, headingLevel).
StyledText makeCitationChip(
    const QString& key, const QList<Reference>& references, const QString& yearSuffix, const ChipStyle& style);
// The same appended to `out` in place, as the reader makes thousands of them.
void appendCitationChip(StyledText& out, const QString& key, const QList<Reference>& references,
    const QString& yearSuffix, const ChipStyle& style);

// What a citation chip for the key shows, as above: the part of making one
// that looks the key up among the references, for a reader that makes many
// chips of one key.
struct CitationChipLook {
    QString label;
    InlineChipTone tone = InlineChipTone::alert;
};
CitationChipLook citationChipLook(const QString& key, const QList<Reference>& references, const QString& yearSuffix);
// The same for the reference the key names, already found (none: the key
// names no reference), for a reader that indexes the references by key once.
CitationChipLook citationChipLook(const QString& key, const Reference* reference, const QString& yearSuffix);

} // namespace lumivarka
