#pragma once

// Bibliography entries from the JSON records of outside metadata services:
// CSL-JSON (DOI content negotiation, CrossRef works, reference-manager items;
// see model/CSLReference.h), the OpenLibrary books API and the NCBI E-utilities
// summary service. Each mapper gives a new entry (random id, empty key,
// `updatedAt` now) or nothing when the record is missing or unusable.
//
// Pure functions; safe on any thread.

#include "model/CSLReference.h"
#include "model/Reference.h"
#include "model/ReferenceType.h"

#include <QJsonObject>
#include <QString>
#include <QStringView>

#include <optional>

namespace lumivarka {

// The book stored under "ISBN:" + isbn in the books API answer, as a "book"
// entry whose "isbn" field is the ISBN asked for.
std::optional<Reference> referenceFromOpenLibraryBook(const QJsonObject& answer, const QString& isbn);

// The record stored under the pmid in the answer's "result", with its "pmid"
// field set to the id asked for.
std::optional<Reference> referenceFromPubMedSummary(const QJsonObject& answer, const QString& pmid);

// A PubMed date text ("2020 Jan 15", "2019 Dec", "2021 Spring") as its year and
// "2020-01-15", "2019-12" or "2021"; nothing when the first piece does not
// start with a four-digit year.
struct PubMedDate {
    qint64 year = 0;
    QString text;

    bool operator==(const PubMedDate&) const = default;
};
std::optional<PubMedDate> pubMedDate(QStringView text);

// "Alpha JA" becomes "Alpha, J. A."; names without trailing initials stay.
QString pubMedAuthorName(QStringView name);

// The kind named by the record's "pubtype" list; a journal article by default.
ReferenceType pubMedReferenceType(const QJsonObject& record);

} // namespace lumivarka
