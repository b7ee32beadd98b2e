/*
 * Builds a Reference from a CSL JSON record such as a metadata service returns. referenceFromCSL
 * first settles the kind of work through cslReferenceType, because the kind decides which field
 * receives the container title and the institution. The authors become one text in the list format
 * that AuthorNames splits again, so the two must agree on separators and braces. The remaining
 * values are copied field by field, and some later steps read fields set by earlier ones.
 */
#include "model/CSLReference.h"

#include "model/AuthorNames.h"
#include "model/CSLValues.h"
#include "model/ReferenceFieldSlot.h"

#include <QHash>
#include <QRegularExpression>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

// CSL type names and the kinds they stand for.
const QHash<QString, ReferenceType>& cslTypeTable()
{
    using enum ReferenceType;
    // Keys are lower-case because cslReferenceType lower-cases the record's type before the
    // lookup; a key with a capital would never be found. "posted-content" is absent, as it is
    // handled before the table.
    static const QHash<QString, ReferenceType> table{
        {u"journal-article"_s, journalArticle},
        {u"article-journal"_s, journalArticle},
        {u"article"_s, journalArticle},
        {u"periodical"_s, journalArticle},
        {u"review"_s, journalArticle},
        {u"review-book"_s, journalArticle},
        {u"preprint"_s, preprint},
        {u"article-magazine"_s, magazineArticle},
        {u"article-newspaper"_s, newspaperArticle},
        {u"book"_s, book},
        {u"monograph"_s, book},
        {u"edited-book"_s, book},
        {u"reference-book"_s, book},
        {u"collection"_s, book},
        {u"classic"_s, book},
        {u"book-chapter"_s, bookChapter},
        {u"book-section"_s, bookChapter},
        {u"book-part"_s, bookChapter},
        {u"chapter"_s, bookChapter},
        {u"reference-entry"_s, referenceEntry},
        {u"entry-encyclopedia"_s, referenceEntry},
        {u"entry-dictionary"_s, referenceEntry},
        {u"entry"_s, referenceEntry},
        {u"proceedings-article"_s, conferencePaper},
        {u"proceedings"_s, conferencePaper},
        {u"paper-conference"_s, conferencePaper},
        {u"speech"_s, presentation},
        {u"report"_s, report},
        {u"report-component"_s, report},
        {u"pamphlet"_s, report},
        {u"dissertation"_s, thesis},
        {u"thesis"_s, thesis},
        {u"standard"_s, standard},
        {u"patent"_s, patent},
        {u"legislation"_s, legislation},
        {u"regulation"_s, legislation},
        {u"bill"_s, legislation},
        {u"treaty"_s, legislation},
        {u"legal_case"_s, legalCase},
        {u"dataset"_s, dataset},
        {u"database"_s, dataset},
        {u"software"_s, software},
        {u"webpage"_s, webpage},
        {u"post-weblog"_s, blogPost},
        {u"post"_s, blogPost},
        {u"motion_picture"_s, video},
        {u"broadcast"_s, audio},
        {u"song"_s, audio},
        {u"personal_communication"_s, personalCommunication},
        {u"manuscript"_s, unpublished},
        {u"component"_s, other},
        {u"peer-review"_s, other},
        {u"other"_s, other},
        {u"document"_s, other},
        {u"map"_s, other},
        {u"graphic"_s, other},
        {u"figure"_s, other},
    };
    return table;
}

// A missing value gives the empty text, so callers can compare without testing for presence.
QString lowerCased(QStringView key, const QJsonObject& record)
{
    return cslString(key, record).value_or(QString()).toLower();
}

} // namespace

ReferenceType cslReferenceType(const QJsonObject& record)
{
    // The registrant prefix of arXiv DOIs.
    if (lowerCased(u"DOI", record).startsWith(u"10.48550/"))
        return ReferenceType::preprint;
    const QString type = lowerCased(u"type", record);
    // Here the type alone does not decide: the subtype "preprint" gives a preprint, anything else
    // or no subtype gives unpublished.
    if (type == u"posted-content")
        return lowerCased(u"subtype", record) == u"preprint" ? ReferenceType::preprint : ReferenceType::unpublished;
    // A missing or unlisted type counts as a journal article, not as `other`, which is kept for
    // the types listed with it.
    return cslTypeTable().value(type, ReferenceType::journalArticle);
}

namespace {

// A literal name that would split at "and" or "&" is braced so it stays one author.
QString asOneName(const QString& literal)
{
    // "Holt and Lind Institute" would split in two and becomes "{Holt and Lind Institute}". Braces
    // inside are removed first, as a stray "}" would close the outer pair early and expose the
    // "and".
    if (AuthorNames::entries(literal).size() >= 2)
        return u'{' + AuthorNames::strippingBraces(literal) + u'}';
    return literal;
}

} // namespace

QString cslAuthorText(const QJsonObject& record)
{
    QList<MetadataJSON> people = cslObjects(u"author", record);
    // Editors stand in when the record yields no author objects; the two lists are never mixed.
    if (people.isEmpty())
        people = cslObjects(u"editor", record);
    QStringList names;
    for (const MetadataJSON& person : people) {
        // The first form present wins: a literal name, then family with optional given name, then
        // a plain `name`. A person with none of these is skipped. Berg/Anna followed by the
        // literal "Holt and Lind" gives "Berg, Anna and {Holt and Lind}".
        if (const std::optional<QString> literal = cslString(u"literal", person.raw)) {
            names.append(asOneName(*literal));
        } else if (const std::optional<QString> family = cslString(u"family", person.raw)) {
            const std::optional<QString> given = cslString(u"given", person.raw);
            names.append(given ? *family + u", "_s + *given : *family);
        } else if (const std::optional<QString> name = cslString(u"name", person.raw)) {
            names.append(asOneName(*name));
        }
    }
    return names.join(u" and "_s);
}

std::optional<QString> normalizedPageRange(const std::optional<QString>& pages)
{
    if (!pages)
        return std::nullopt;
    // Digits are required on both sides of the hyphens: "12-19" and "12 -- 19" both become "12–19"
    // with an en dash, while "e12-e19" stays as it is.
    static const QRegularExpression range(u"(\\d)\\s*-+\\s*(\\d)"_s, QRegularExpression::UseUnicodePropertiesOption);
    QString result = *pages;
    result.replace(range, u"\\1\u2013\\2"_s);
    return result;
}

// A link to the DOI resolver only repeats the DOI.
std::optional<QString> cslURL(const std::optional<QString>& url, const QString& doi)
{
    if (!url || url->isEmpty())
        return std::nullopt;
    // Without a DOI a resolver link is kept, since it then repeats nothing. A text that does not
    // parse as a strict URL is also returned unchanged.
    if (!doi.isEmpty()) {
        const QUrl parsed(*url, QUrl::StrictMode);
        const QString host = parsed.host().toLower();
        if (parsed.isValid() && (host == u"doi.org" || host == u"dx.doi.org"))
            return std::nullopt;
    }
    return url;
}

namespace {

QString firstOf(const QStringList& texts)
{
    return texts.isEmpty() ? QString() : texts.first();
}

} // namespace

std::optional<Reference> referenceFromCSL(const QJsonObject& record, const std::optional<QString>& lookedUpDoi)
{
    const std::optional<QString> title = cslString(u"title", record);
    const ReferenceType type = cslReferenceType(record);
    const std::optional<QString> recordDoi = cslString(u"DOI", record);
    // Either a title or a DOI in the record itself is needed; the looked-up DOI alone does not
    // make a reference.
    if (!title && !recordDoi)
        return std::nullopt;

    std::optional<CSLDate> date;
    // The order is the preference: the first key that yields a date is used, so a print date wins
    // over "issued". With no date at all the year becomes 0.
    for (const QStringView key : {u"published-print", u"issued", u"posted", u"published"}) {
        date = cslDate(key, record);
        if (date)
            break;
    }

    Reference reference;
    reference.author = cslAuthorText(record);
    reference.year = date ? date->year : 0;
    reference.title = title.value_or(QString());
    reference.setType(ReferenceTypeChoice::known(type));

    const auto string = [&](QStringView key) { return cslString(key, record).value_or(QString()); };
    // The fallback key is read only when the first one gives no value, so "issue" wins over
    // "number" below.
    const auto firstPresent
        = [&](QStringView key, QStringView fallback) { return cslString(key, record).value_or(string(fallback)); };

    // These three kinds appear inside a larger work, so their container title is stored as a book
    // title; for the other kinds it goes to `journal`.
    const bool hasBookTitle = type == ReferenceType::bookChapter || type == ReferenceType::referenceEntry
        || type == ReferenceType::conferencePaper;
    reference.setField(hasBookTitle ? u"booktitle"_s : u"journal"_s, string(u"container-title"));

    const QString doi = recordDoi.value_or(QString()).toLower();
    if (doi.startsWith(u"10.48550/")) {
        // The DOI is already lower-case, so "arXiv." is found too. In "10.48550/arxiv.1234.56789"
        // the match is at 9, and skipping its 6 characters leaves "1234.56789".
        const qsizetype arxiv = doi.indexOf(u"arxiv.");
        if (arxiv >= 0)
            reference.setField(u"eprint"_s, QStringView(doi).sliced(arxiv + 6));
    }

    // The first institution with a name is used. For a preprint it becomes the publisher, and the
    // check after the loop then keeps the record's own publisher from replacing it.
    for (const MetadataJSON& institution : cslObjects(u"institution", record)) {
        if (const std::optional<QString> name = cslString(u"name", institution.raw)) {
            reference.setField(type == ReferenceType::preprint ? u"publisher"_s : u"institution"_s, *name);
            break;
        }
    }
    if (reference.fields.value(u"publisher"_s).isEmpty())
        reference.setField(u"publisher"_s, string(u"publisher"));

    reference.setField(u"address"_s, firstPresent(u"publisher-place", u"publisher-location"));
    reference.setField(u"volume"_s, string(u"volume"));
    reference.setField(u"number"_s, firstPresent(u"issue", u"number"));
    reference.setField(u"pages"_s, normalizedPageRange(cslString(u"page", record)).value_or(QString()));
    reference.setField(u"edition"_s, string(u"edition"));
    reference.setField(u"version"_s, string(u"version"));

    std::optional<QString> eventTitle = cslString(u"event-title", record);
    // Without an "event-title" the name inside the "event" object is taken.
    if (!eventTitle) {
        if (const std::optional<MetadataJSON> event = cslObject(u"event", record))
            eventTitle = cslString(u"name", event->raw);
    }
    reference.setField(u"eventtitle"_s, eventTitle.value_or(QString()));

    // A record may list several numbers; the first is kept, and an empty list gives the empty
    // text.
    reference.setField(u"isbn"_s, firstOf(cslStrings(u"ISBN", record)));
    reference.setField(u"issn"_s, firstOf(cslStrings(u"ISSN", record)));
    // The looked-up DOI fills in only when the record has none. This must come before the URL is
    // set, because cslURL is given the stored `doi` field to decide whether a resolver link is
    // redundant.
    reference.setField(u"doi"_s, doi.isEmpty() ? lookedUpDoi.value_or(QString()).toLower() : doi);
    reference.setField(
        u"url"_s, cslURL(cslString(u"URL", record), reference.fields.value(u"doi"_s)).value_or(QString()));
    // A bare year says nothing beyond `year`; a finer date is kept only where
    // the kind has a date of its own.
    if (date && date->text.size() > 4 && ReferenceFieldSlot::hasSlot(type, u"date"))
        reference.setField(u"date"_s, date->text);
    return reference;
}

} // namespace lumivarka
