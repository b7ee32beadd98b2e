#pragma once

// Tolerant readers for loosely typed bibliographic JSON: CSL-JSON records (DOI
// content negotiation, the CrossRef works API, reference-manager items),
// PubMed summaries and book records. There a title may be a text or a list of
// texts, a number a number or a text, a date a "date-parts" structure or plain
// text; these readers turn such values into one expected shape and give an
// empty result, never an error, for anything else. They know no key names.
//
// Numbers and booleans are one kind of value here: true reads as 1, false as 0.

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace lumivarka {

// One parsed JSON object of such a record.
struct MetadataJSON {
    QJsonObject raw;

    bool operator==(const MetadataJSON&) const = default;
};

// A date as bibliographic records give it: the year, and the date as text
// ("2021-03-07", "2021-03", "2021", or the record's own text).
struct CSLDate {
    qint64 year = 0;
    QString text;

    bool operator==(const CSLDate&) const = default;
};

// A text trimmed of white space and line breaks (nothing when that leaves it
// empty); of an array, the first element that is a non-blank text, trimmed;
// a number as its decimal text. Nothing for anything else.
std::optional<QString> cslString(QStringView key, const QJsonObject& object);

// The texts of an array of texts, or a single text as a one-element list,
// untrimmed; empty for anything else, also for an array holding a non-text.
QStringList cslStrings(QStringView key, const QJsonObject& object);

std::optional<MetadataJSON> cslObject(QStringView key, const QJsonObject& object);

// The objects of an array of objects, or a single object as a one-element
// list; empty for anything else, also for an array holding a non-object.
QList<MetadataJSON> cslObjects(QStringView key, const QJsonObject& object);

// An array of arrays as lists of integers. Numbers are cut toward zero;
// texts (trimmed of spaces and tabs) that are decimal integers are read; every
// other element, and a number outside the 64-bit range, is skipped, so an inner
// list may come out shorter or empty. Nothing when the value is not an array
// of arrays.
std::optional<QList<QList<qint64>>> cslIntegerArrays(QStringView key, const QJsonObject& object);

// A date: from an object's "date-parts", the first date only (a range's end is
// ignored), written "%04d" and then "-%02d" for month and day; otherwise from a
// text (or number) whose first four characters are an integer, the year and
// the whole trimmed text. Nothing when neither gives a year.
std::optional<CSLDate> cslDate(QStringView key, const QJsonObject& object);

} // namespace lumivarka
