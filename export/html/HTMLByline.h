#pragma once

// The byline and metadata of the article title block: authors with numbered
// affiliations, ORCID links and the corresponding-author mark; the author
// notes; the row of labelled metadata; the keyword list. Each piece is one
// line (or nothing) so that the margin theme can move the lines about.

#include "model/AuthorEntry.h"
#include "model/DocumentLabels.h"
#include "model/MetadataField.h"
#include "model/TitlePage.h"

#include <QLocale>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace lumivarka::HTMLExporter {

// The authors line and, when any author has an affiliation, the numbered
// affiliations list; the title page's plain author and affiliation texts
// when no structured author has a name.
QString authorsBlock(const TitlePage& titlePage);

// The 1-based number of an affiliation (trimmed) in the growing list,
// appended when new; nothing for a blank text.
std::optional<int> affiliationNumber(const QString& affiliation, QStringList& affiliations);

// Each author's further fields (role, equal contribution, ...) as notes.
QString authorNotes(const TitlePage& titlePage, const DocumentLabels& labels);
std::optional<QString> authorNoteLine(
    const MetadataField& field, const AuthorEntry& author, const DocumentLabels& labels);

// The labelled metadata row: the publication date, every custom field not in
// `excluded` (lower-cased trimmed labels), then `extra` without a label.
QString metaRow(const TitlePage& titlePage, const std::optional<QString>& published, const DocumentLabels& labels,
    const QSet<QString>& excluded, const QLocale& locale, const std::optional<QString>& extra);
QString metaItem(const QString& label, const QString& displayLabel, const QString& value);
// E-mail, phone, website and DOI values become links; others are escaped text.
QString metaValueHTML(const QString& label, const QString& value);

// The keywords of a text separated by ",", ";" or "•", trimmed, blanks dropped.
QStringList keywordList(const QString& text);

} // namespace lumivarka::HTMLExporter
