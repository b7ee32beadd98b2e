#pragma once

// A bibliography entry from a CSL-JSON record: the answer of DOI content
// negotiation, one work of the CrossRef works API, or a reference-manager
// item in its CSL form. Pure functions; safe on any thread.

#include "model/Reference.h"
#include "model/ReferenceType.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace lumivarka {

// The new entry (random id, empty key, `updatedAt` now); nothing when the
// record has neither a title nor a "DOI". `lookedUpDoi` is the DOI that was
// asked for and serves only when the record carries none. A date finer than
// the year goes to the field "date" only when the kind has a date input.
std::optional<Reference> referenceFromCSL(const QJsonObject& record, const std::optional<QString>& lookedUpDoi);

// An arXiv DOI makes a preprint; "posted-content" is a preprint or, without
// that subtype, unpublished; otherwise the CSL type table decides, and a type
// it lacks is a journal article.
ReferenceType cslReferenceType(const QJsonObject& record);

// The record's people ("author", else "editor") in BibTeX form; a literal or
// institutional name that would split at "and" is braced.
QString cslAuthorText(const QJsonObject& record);

// Digits around a hyphen run are joined by an en dash ("12--15" gives
// "12–15"); nothing stays nothing.
std::optional<QString> normalizedPageRange(const std::optional<QString>& pages);

// Nothing for an empty URL, and for a link to the DOI resolver when the entry
// has a DOI (it only repeats it); otherwise the URL unchanged.
std::optional<QString> cslURL(const std::optional<QString>& url, const QString& doi);

} // namespace lumivarka
