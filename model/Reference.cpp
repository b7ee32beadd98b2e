/*
 * Makes citation keys for bibliography entries, recognises the same work in two entries, merges
 * two copies of a list and reads and writes entries as JSON. Two identities run through it: the
 * key, a readable text checked against one character set, and the id, by which mergedList pairs
 * entries and finds their tombstones. An entry read without an id gets one hashed from its own
 * JSON, so fromJson depends on toJson. The kind of an entry is spread over the entry type and one
 * of the fields, which setType keeps in step.
 */
#include "model/Reference.h"

#include "model/AuthorNames.h"
#include "model/ReferenceIdentifiers.h"
#include "platform/Json.h"
#include "platform/TextTransforms.h"
#include "platform/Unicode.h"

#include <QHash>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

// Name space of the ids derived for entries stored without one. Fixed for
// good: changing it would give those entries new identities.
const QUuid derivedIdNamespace{u"772BF8D7-68C0-4D50-BAA3-24DE71C8CFA5"_s};

// The same content gives the same id on every read and on every device. The
// serialisation is the entry's own JSON without "id", compact with sorted keys.
QUuid contentDerivedId(const Reference& reference)
{
    // At this point the entry still carries the random id of its construction; left in, it would
    // give a different hash on each read.
    QJsonObject object = reference.toJson();
    object.remove(u"id"_s);
    return QUuid::createUuidV5(derivedIdNamespace, json::toCompactBytes(object));
}

// Gives nothing only for a value that is no object; an object without a single text gives an empty
// map.
std::optional<QMap<QString, QString>> decodeFields(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    QMap<QString, QString> fields;
    const QJsonObject object = value.toObject();
    // A field of the wrong type is dropped alone; its neighbours are the
    // user's data just the same.
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.value().isString())
            fields.insert(it.key(), it.value().toString());
    }
    return fields;
}

// Upper-case hexadecimal digits of a fresh random UUID, at most 32.
QString randomHex(qsizetype length)
{
    // The UUID text has 36 characters, 32 once the hyphens are gone; a longer request just returns
    // all 32.
    QString hex = json::uuidString(QUuid::createUuid());
    hex.remove(u'-');
    return hex.left(length);
}

} // namespace

const QSet<char32_t>& Reference::keyCharacters()
{
    static const QSet<char32_t> characters = [] {
        QSet<char32_t> set;
        for (const char32_t scalar :
            unicode::scalars(u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_.:-"))
            set.insert(scalar);
        return set;
    }();
    return characters;
}

bool Reference::containsNonKeyCharacter(QStringView text)
{
    // Works on whole scalars, so a character stored as a surrogate pair is looked up as one value
    // and not as two halves.
    const QList<char32_t> scalars = unicode::scalars(text);
    return std::ranges::any_of(scalars, [](char32_t scalar) { return !keyCharacters().contains(scalar); });
}

bool Reference::isValidKey(QStringView text)
{
    // Only the ends are forgiven: " a1 " passes and "a 1" fails. The text itself is not changed,
    // so a caller that stores it has to trim it.
    const QStringView trimmed = unicode::trimmedWhitespaceAndNewlines(text);
    return !trimmed.isEmpty() && !containsNonKeyCharacter(trimmed);
}

QString Reference::asciiAlphanumerics(QStringView text)
{
    QString kept;
    // Both halves of a surrogate pair lie outside these ranges and drop out together. An accented
    // letter in one unit is lost whole, which is why makeKey strips diacritics first.
    for (const QChar unit : text) {
        const char16_t c = unit.unicode();
        if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'))
            kept.append(unit);
    }
    return kept;
}

QString Reference::makeKey(QStringView author, qint64 year, const QSet<QString>& taken)
{
    // "Example, A.; Sample, B." becomes "Example, A. and  Sample, B.", a list in the form the name
    // reader also gets from BibTeX.
    QString authors = author.toString();
    authors.replace(u';', u" and "_s);
    const QString familyName = AuthorNames::firstFamilyName(authors);

    // If either conversion fails, the name stays as written and the next step keeps whatever ASCII
    // letters and digits it has.
    QString latin = familyName;
    if (const std::optional<QString> transliterated = icu::toLatin(familyName)) {
        if (const std::optional<QString> stripped = icu::strippingDiacritics(*transliterated))
            latin = *stripped;
    }

    QString base = asciiAlphanumerics(latin);
    if (!base.isEmpty() && base[0].isLower())
        base[0] = base[0].toUpper();
    if (year >= 1)
        base += QString::number(year);
    // Tested after the year is added, so an entry with only a year gets "2026" and "ref" is left
    // for one with neither.
    if (base.isEmpty())
        base = u"ref"_s;

    if (!taken.contains(base))
        return base;
    // With "Example2026" and "Example2026a" taken, the result is "Example2026b".
    for (const QChar letter : u"abcdefghijklmnopqrstuvwxyz"_s) {
        QString candidate = base + letter;
        if (!taken.contains(candidate))
            return candidate;
    }
    // Four random hexadecimal digits, drawn again while taken. Should a
    // bibliography ever hold many of them, the suffix grows, so the loop
    // cannot run out of candidates.
    for (qsizetype attempt = 0;; ++attempt) {
        // Attempts 0 to 15 use 4 digits, 16 to 31 use 8, and so on up to the cap of 32 from
        // attempt 112.
        const qsizetype length = std::min<qsizetype>(32, 4 + 4 * (attempt / 16));
        QString candidate = base + randomHex(length);
        if (!taken.contains(candidate))
            return candidate;
    }
}

void Reference::setField(const QString& name, QStringView value)
{
    const QStringView trimmed = unicode::trimmedWhitespaceAndNewlines(value);
    if (trimmed.isEmpty())
        fields.remove(name);
    else
        fields.insert(name, trimmed.toString());
}

std::optional<ReferenceType> Reference::referenceType() const
{
    // A missing subtype is passed on as nothing, which keeps it distinct from one stored as an
    // empty text.
    const auto subtype = fields.constFind(u"entrysubtype"_s);
    if (subtype == fields.constEnd())
        return referenceTypeFromBibTeX(entryType, std::nullopt);
    return referenceTypeFromBibTeX(entryType, QStringView(*subtype));
}

void Reference::setType(const ReferenceTypeChoice& choice)
{
    const std::optional<ReferenceType> type = choice.knownType();
    if (!type) {
        // Dereferenced unchecked: a choice without a known kind has to carry a raw text.
        entryType = *choice.rawEntryType();
        return;
    }
    // An entry type that names no kind gives nothing here, which equals no known kind, so such an
    // entry is rewritten.
    if (referenceType() == type)
        return;
    // Type and subtype change together, since referenceType() reads both and would combine a
    // leftover subtype with the new type.
    entryType = bibTeXType(*type);
    if (const std::optional<QString> subtype = bibTeXSubtype(*type))
        fields.insert(u"entrysubtype"_s, *subtype);
    else
        fields.remove(u"entrysubtype"_s);
}

// The DOI has precedence, and the eprint counts only when "eprinttype" says arXiv in any case. The
// argument must already be normalised, as identityKeys passes it.
std::optional<QString> Reference::arxivIdentity(QStringView normalizedDoi) const
{
    QString candidate;
    if (const std::optional<QString> fromDoi = arxivIdFromNormalizedDOI(normalizedDoi))
        candidate = *fromDoi;
    else if (fields.value(u"eprinttype"_s).toLower() == u"arxiv"_s)
        candidate = fields.value(u"eprint"_s).toLower();
    candidate = removingArxivVersion(candidate);
    if (candidate.isEmpty())
        return std::nullopt;
    return candidate;
}

QSet<QString> Reference::identityKeys() const
{
    // The prefixes keep equal digits of different schemes apart. One entry can give several keys,
    // for instance both "doi:" and "arxiv:" from a single arXiv DOI.
    QSet<QString> keys;
    const QString doi = normalizedDOI(fields.value(u"doi"_s));
    if (!doi.isEmpty())
        keys.insert(u"doi:"_s + doi);
    const QString pmid = numericCharacters(fields.value(u"pmid"_s));
    if (!pmid.isEmpty())
        keys.insert(u"pmid:"_s + pmid);
    if (const std::optional<QString> arxiv = arxivIdentity(doi))
        keys.insert(u"arxiv:"_s + *arxiv);
    if (const std::optional<QString> isbn = isbn13(fields.value(u"isbn"_s)))
        keys.insert(u"isbn:"_s + *isbn);
    return keys;
}

QList<Reference> Reference::mergedList(
    const QList<Reference>& first, const QList<Reference>& second, const Tombstones& tombstones)
{
    // Maps each id of the second list to its position until an entry of the first list claims it;
    // what remains belongs to the second list alone.
    QHash<QUuid, qsizetype> unmatched;
    // Where the second list repeats an id, its first occurrence is the match.
    for (qsizetype i = 0; i < second.size(); ++i) {
        if (!unmatched.contains(second[i].id))
            unmatched.insert(second[i].id, i);
    }

    QList<Reference> merged;
    merged.reserve(first.size() + second.size());
    for (const Reference& local : first) {
        const auto match = unmatched.constFind(local.id);
        if (match == unmatched.constEnd()) {
            merged.append(local);
            continue;
        }
        const Reference& other = second[*match];
        // Claiming the id keeps the entry out of the second pass. The reference taken above points
        // into the list, not the hash, and outlives the erase. A repeat of the id in the first
        // list finds no match and is kept as it is.
        unmatched.erase(match);
        merged.append(other.updatedAt > local.updatedAt ? other : local);
    }
    for (const Reference& other : second) {
        if (unmatched.contains(other.id))
            merged.append(other);
    }

    // Tombstones apply after the pairing, so the newer of two copies is judged: deleted at 10,
    // edited at 9 and 11, the entry stays. With equal times it goes.
    merged.removeIf([&](const Reference& reference) {
        const auto deleted = tombstones.constFind(json::uuidString(reference.id));
        return deleted != tombstones.constEnd() && !(reference.updatedAt > *deleted);
    });
    return merged;
}

std::optional<Reference> Reference::fromJson(const QJsonValue& source)
{
    if (!source.isObject())
        return std::nullopt;
    const QJsonObject object = source.toObject();
    Reference reference;
    reference.key = json::toString(object.value(u"key"_s)).value_or(QString());
    reference.author = json::toString(object.value(u"author"_s)).value_or(QString());
    reference.year = json::toInt64(object.value(u"year"_s)).value_or(0);
    reference.title = json::toString(object.value(u"title"_s)).value_or(QString());
    reference.entryType = json::toString(object.value(u"entryType"_s)).value_or(u"article"_s);
    reference.fields = decodeFields(object.value(u"fields"_s)).value_or(QMap<QString, QString>());
    reference.updatedAt = json::toDate(object.value(u"updatedAt"_s)).value_or(Date::unixEpoch());
    // Has to follow all other assignments, because the derived id covers them. With updatedAt
    // still at its initial current time, instead of the epoch fallback, each read would give a new
    // id.
    if (const std::optional<QUuid> id = json::toUuid(object.value(u"id"_s)))
        reference.id = *id;
    else
        reference.id = contentDerivedId(reference);
    return reference;
}

QJsonObject Reference::toJson() const
{
    QJsonObject fieldsObject;
    for (auto it = fields.begin(); it != fields.end(); ++it)
        fieldsObject.insert(it.key(), it.value());
    // These names and values also feed contentDerivedId: adding, renaming or reformatting one
    // changes the ids of entries stored without an id.
    return QJsonObject{
        {u"id"_s, json::fromUuid(id)},
        {u"key"_s, key},
        {u"author"_s, author},
        {u"year"_s, json::fromInt64(year)},
        {u"title"_s, title},
        {u"entryType"_s, entryType},
        {u"fields"_s, fieldsObject},
        {u"updatedAt"_s, json::fromDate(updatedAt)},
    };
}

} // namespace lumivarka
