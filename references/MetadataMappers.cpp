/*
 * Turns decoded JSON answers from OpenLibrary and PubMed into bibliography entries. Both mappers
 * work alike: find the record object under its identifier, give up when it has no title, then copy
 * what the record holds, with absent texts passed on as empty strings. The PubMed mapper relies on
 * three helpers that can also be called alone, for the date, the author names and the entry type.
 * Its type has to be applied before its date, because the type decides whether a full date is
 * stored at all.
 */
#include "references/MetadataMappers.h"

#include "model/CSLValues.h"
#include "model/ReferenceFieldSlot.h"
#include "platform/Unicode.h"
#include "references/IdentifierDetection.h"

#include <QHash>
#include <QJsonValue>
#include <QRegularExpression>
#include <QSet>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

// Objects without a "name" text are skipped, so they leave no stray separator behind; an empty
// list gives an empty string.
QString joinedNames(const QList<MetadataJSON>& objects, QStringView separator)
{
    QStringList names;
    for (const MetadataJSON& object : objects) {
        if (const std::optional<QString> name = cslString(u"name", object.raw))
            names.append(*name);
    }
    return names.join(separator);
}

// The four leading characters as an integer, as the records' date texts begin.
std::optional<qint64> leadingYear(QStringView text)
{
    // The length check has to come first, because first(4) requires at least four characters.
    if (text.size() < 4)
        return std::nullopt;
    bool ok = false;
    // Only the first four characters are converted: "2020-05" gives 2020, while "Spring" fails on
    // "Spri" and gives nothing.
    const qint64 year = text.first(4).toLongLong(&ok);
    return ok ? std::optional<qint64>(year) : std::nullopt;
}

// The entry's kind is written only when it is not what a new entry already
// reads as (a journal article).
void applyType(Reference& reference, ReferenceType type)
{
    if (reference.referenceType() == type)
        return;
    reference.entryType = bibTeXType(type);
    // The else branch drops a subtype left from an earlier type, which would otherwise stay beside
    // the new entry type.
    if (const std::optional<QString> subtype = bibTeXSubtype(type))
        reference.fields.insert(u"entrysubtype"_s, *subtype);
    else
        reference.fields.remove(u"entrysubtype"_s);
}

} // namespace

std::optional<Reference> referenceFromOpenLibraryBook(const QJsonObject& answer, const QString& isbn)
{
    // The key is built from the caller's spelling, so isbn has to be written exactly as it was in
    // the request's bibkeys parameter.
    const std::optional<MetadataJSON> book = cslObject(QString(u"ISBN:"_s + isbn), answer);
    // A record that is present but empty counts as missing.
    if (!book || book->raw.isEmpty())
        return std::nullopt;
    const QJsonObject& record = book->raw;
    const std::optional<QString> title = cslString(u"title", record);
    if (!title)
        return std::nullopt;

    Reference reference;
    const std::optional<QString> subtitle = cslString(u"subtitle", record);
    // "Birds" with the subtitle "A Guide" becomes "Birds: A Guide".
    reference.title = subtitle ? *title + u": "_s + *subtitle : *title;
    reference.author = joinedNames(cslObjects(u"authors", record), u" and ");
    // Takes the first four digits in the text that read as 1500 to 2099, wherever they stand:
    // "March 3, 1998" gives 1998. Without a match the year is 0, which the deduplicator treats as
    // unknown.
    static const QRegularExpression yearPattern(u"1[5-9]\\d{2}|20\\d{2}"_s);
    const QRegularExpressionMatch year = yearPattern.match(cslString(u"publish_date", record).value_or(QString()));
    reference.year = year.hasMatch() ? year.captured(0).toLongLong() : 0;
    applyType(reference, ReferenceType::book);

    reference.setField(u"publisher"_s, joinedNames(cslObjects(u"publishers", record), u", "));
    reference.setField(u"address"_s, joinedNames(cslObjects(u"publish_places", record), u", "));
    reference.setField(u"edition"_s, cslString(u"edition_name", record).value_or(QString()));
    reference.setField(u"isbn"_s, isbn);
    reference.setField(u"pagetotal"_s, cslString(u"number_of_pages", record).value_or(QString()));
    return reference;
}

std::optional<PubMedDate> pubMedDate(QStringView text)
{
    // Empty parts are skipped so that a leading or doubled space doesn't shift the month and day
    // to other positions.
    const QList<QStringView> pieces = text.split(u' ', Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return std::nullopt;
    const std::optional<qint64> year = leadingYear(pieces[0]);
    if (!year)
        return std::nullopt;
    // The text starts as the bare year and grows only as long as the next piece can be read. "2020
    // Jan 15" passes through "2020" and "2020-01" to "2020-01-15"; "2021 Spring" stays "2021"
    // because "spr" is no month.
    PubMedDate date{.year = *year, .text = QString::asprintf("%04lld", static_cast<long long>(*year))};
    if (pieces.size() >= 2) {
        static const QHash<QString, int> months{{u"jan"_s, 1}, {u"feb"_s, 2}, {u"mar"_s, 3}, {u"apr"_s, 4},
            {u"may"_s, 5}, {u"jun"_s, 6}, {u"jul"_s, 7}, {u"aug"_s, 8}, {u"sep"_s, 9}, {u"oct"_s, 10}, {u"nov"_s, 11},
            {u"dec"_s, 12}};
        // Only the first three letters count, in lower case, so "Jan", "JANUARY" and "Jan-Feb" all
        // give 1. An unknown name gives 0, the default of value(), which no month uses. The min()
        // keeps first() within a shorter piece.
        const int month = months.value(pieces[1].first(std::min<qsizetype>(3, pieces[1].size())).toString().toLower());
        if (month > 0) {
            date.text += QString::asprintf("-%02d", month);
            if (pieces.size() >= 3) {
                bool ok = false;
                // At most two characters are read: "15-20" gives 15, while "5-9" is cut to "5-",
                // which is no number, and the text ends at the month.
                const int day = pieces[2].first(std::min<qsizetype>(2, pieces[2].size())).toInt(&ok);
                if (ok)
                    date.text += QString::asprintf("-%02d", day);
            }
        }
    }
    return date;
}

QString pubMedAuthorName(QStringView name)
{
    const QList<QStringView> pieces = name.split(u' ', Qt::SkipEmptyParts);
    if (pieces.size() >= 2) {
        const QStringView last = pieces.last();
        // Initials are one to three capitals from A to Z. "JA" qualifies; "Li" fails on its small
        // letter and "Group" on its length.
        bool initials = last.size() <= 3;
        for (const QChar c : last)
            initials = initials && c >= u'A' && c <= u'Z';
        if (initials) {
            // Everything before the initials is the family name, so "van der Berg JA" becomes "van
            // der Berg, J. A.".
            QStringList family;
            for (qsizetype i = 0; i + 1 < pieces.size(); ++i)
                family.append(pieces[i].toString());
            QStringList letters;
            for (const QChar c : last)
                letters.append(QString(c) + u'.');
            return family.join(u' ') + u", "_s + letters.join(u' ');
        }
    }
    return name.toString();
}

// The order of the tests is the priority: a record listed as both "Preprint" and "Journal Article"
// is a preprint. Types are put in lower case first, so the literals compared here have to be lower
// case too. Whole entries are compared, not parts of them, so "book chapter" alone doesn't count
// as "book".
ReferenceType pubMedReferenceType(const QJsonObject& record)
{
    QSet<QString> types;
    for (const QString& type : cslStrings(u"pubtype", record))
        types.insert(type.toLower());
    using enum ReferenceType;
    if (types.contains(u"preprint"_s))
        return preprint;
    if (types.contains(u"practice guideline"_s) || types.contains(u"guideline"_s))
        return guideline;
    if (types.contains(u"dataset"_s))
        return dataset;
    if (types.contains(u"book chapter"_s))
        return bookChapter;
    if (types.contains(u"book"_s))
        return book;
    if (types.contains(u"congress"_s))
        return conferencePaper;
    if (types.contains(u"video-audio media"_s))
        return video;
    return journalArticle;
}

std::optional<Reference> referenceFromPubMedSummary(const QJsonObject& answer, const QString& pmid)
{
    const std::optional<MetadataJSON> result = cslObject(u"result", answer);
    if (!result)
        return std::nullopt;
    const std::optional<MetadataJSON> found = cslObject(pmid, result->raw);
    if (!found || found->raw.isEmpty())
        return std::nullopt;
    const QJsonObject& record = found->raw;
    std::optional<QString> title = cslString(u"title", record);
    if (!title)
        return std::nullopt;
    // A single closing period is removed: "A small trial." becomes "A small trial".
    if (title->endsWith(u'.'))
        title->chop(1);

    // The "epubdate" is used only when the record has no "pubdate" text. With neither, the empty
    // text gives no date and the year stays 0.
    const QString dateSource
        = cslString(u"pubdate", record).value_or(cslString(u"epubdate", record).value_or(QString()));
    const std::optional<PubMedDate> date = pubMedDate(dateSource);

    QStringList authors;
    for (const MetadataJSON& person : cslObjects(u"authors", record)) {
        // A person without an "authtype" counts as an author; any other kind is left out of the
        // list.
        const QString kind = cslString(u"authtype", person.raw).value_or(u"Author"_s);
        if (kind != u"Author")
            continue;
        if (const std::optional<QString> name = cslString(u"name", person.raw))
            authors.append(pubMedAuthorName(*name));
    }

    Reference reference;
    reference.title = *title;
    reference.year = date ? date->year : 0;
    reference.author = authors.join(u" and "_s);
    applyType(reference, pubMedReferenceType(record));

    const auto string = [&](QStringView key) { return cslString(key, record).value_or(QString()); };
    reference.setField(u"journal"_s, cslString(u"source", record).value_or(string(u"fulljournalname")));
    reference.setField(u"volume"_s, string(u"volume"));
    reference.setField(u"number"_s, string(u"issue"));
    reference.setField(u"pages"_s, string(u"pages"));
    reference.setField(u"booktitle"_s, string(u"booktitle"));
    reference.setField(u"edition"_s, string(u"edition"));
    reference.setField(u"issn"_s, string(u"issn"));
    reference.setField(u"pmid"_s, pmid);

    if (const std::optional<ReferenceType> type = reference.referenceType()) {
        // A text longer than four characters holds at least a month, such as "2020-01". A bare
        // year is already in the year member, and a type without a date slot gets no date field.
        if (date && date->text.size() > 4 && ReferenceFieldSlot::hasSlot(*type, u"date"))
            reference.setField(u"date"_s, date->text);
    }

    for (const MetadataJSON& id : cslObjects(u"articleids", record)) {
        const std::optional<QString> value = cslString(u"value", id.raw);
        const std::optional<QString> kind = cslString(u"idtype", id.raw);
        if (!value || !kind)
            continue;
        // DOIs are case-insensitive, so lower case gives one spelling for the same work.
        if (*kind == u"doi")
            reference.setField(u"doi"_s, value->toLower());
        else if (*kind == u"pmc")
            reference.setField(u"pmcid"_s, *value);
    }
    // The "elocationid" is consulted only when the id list gave no DOI. The kind has to be
    // checked, because detect() can also recognise identifiers that aren't DOIs.
    if (reference.fields.value(u"doi"_s).isEmpty()) {
        const std::optional<ReferenceIdentifier> detected = ReferenceIdentifier::detect(string(u"elocationid"));
        if (detected && detected->kind() == ReferenceIdentifier::Kind::doi)
            reference.setField(u"doi"_s, detected->value().toLower());
    }
    return reference;
}

} // namespace lumivarka
