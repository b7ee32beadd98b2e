#pragma once

// One line of a paper's bibliography for a reference, in plain text. The six
// citation styles fall into two families with one layout each: AMA and
// Vancouver print numbered entries, APA, Chicago, Harvard and MLA print an
// author-date head. The reference's kind chooses which details follow the
// title; the words an entry adds exist in English, German, French and Spanish.
//
// Pure functions of their inputs; none fails.

#include "model/CitationStyle.h"
#include "model/DocumentLabels.h"
#include "model/DocumentLanguage.h"
#include "model/Reference.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace lumivarka::CitationFormatter {

// The whole entry. Only `labels.language` is read; the numeric family prints
// `number` and ignores `yearSuffix`.
QString bibliographyEntry(const Reference& reference, CitationStyle style, qsizetype number,
    const DocumentLabels& labels, QStringView yearSuffix);

// Names as written (braces removed): "A", "A, & B", "A, B, & C".
QString nameList(QStringView authorList);
// The title with " [" + type label + "]" when the kind has a label.
QString titleWithTypeLabel(const Reference& reference, DocumentLanguage language);
// The bracketed kind word ("Preprint", "PhD thesis", or the "type" field);
// nothing for kinds printed without one.
std::optional<QString> typeLabel(const Reference& reference, DocumentLanguage language);
// The year, the full date in words when the "date" field refines the year, or
// "n.d.".
QString dateText(const Reference& reference, DocumentLanguage language);
// A "yyyy-MM-dd", "yyyy/MM/dd" or "yyyy-MM" date in the language's words
// ("March 5, 2020"); any other text trimmed and unchanged.
QString formattedDate(QStringView date, DocumentLanguage language);
// The DOI ("doi:…" in the numeric family, a resolver link otherwise), else the
// URL with its access date, else empty.
QString linkText(const Reference& reference, CitationStyle style, DocumentLanguage language);
// "12(3)" + separator + "45-67", each part only when present.
QString volumeIssuePages(const Reference& reference, QStringView separator);
// The details that follow the title for the reference's kind, in order; empty
// texts stand for missing details.
QStringList detailParts(const Reference& reference, DocumentLanguage language);
// Parts trimmed, empty ones dropped, trailing periods removed, joined by ". "
// with a final "."; empty when nothing is left.
QString joinedSentences(const QStringList& parts);

} // namespace lumivarka::CitationFormatter
