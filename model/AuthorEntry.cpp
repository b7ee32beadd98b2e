/*
 * Reads and writes author records as JSON, derives their affiliation line, and copies and compares
 * them. City and country are not members of their own: affiliationLine fetches them through value,
 * which searches the custom fields by label. fromJson and toJson share one set of keys, and the
 * reader puts a fallback in place of a value it cannot use.
 */
#include "model/AuthorEntry.h"

#include "platform/Json.h"
#include "platform/Unicode.h"

using namespace Qt::StringLiterals;

namespace lumivarka {

std::optional<QString> AuthorEntry::value(MetadataKind kind) const
{
    for (const MetadataField& field : fields) {
        if (metadataKindFromLabel(field.label) != kind)
            continue;
        QString trimmed = unicode::trimmingWhitespaceAndNewlines(field.value);
        if (trimmed.isEmpty())
            return std::nullopt;
        // The first field of the kind decides even when blank, so the loop is left here or just
        // above and does not go on to a later one.
        return trimmed;
    }
    return std::nullopt;
}

// AuthorByline::build compares these lines exactly, so a change to the trimming or the separator
// also changes which authors share a number.
QString AuthorEntry::affiliationLine() const
{
    QStringList parts;
    const auto add = [&](const QString& part) {
        if (!part.isEmpty())
            parts.append(part);
    };
    add(unicode::trimmingSpacesAndTabs(affiliation));
    add(value(MetadataKind::city).value_or(QString()));
    add(value(MetadataKind::country).value_or(QString()));
    return parts.join(u", "_s);
}

std::optional<AuthorEntry> AuthorEntry::fromJson(const QJsonValue& source)
{
    if (!source.isObject())
        return std::nullopt;
    const QJsonObject object = source.toObject();
    AuthorEntry entry;
    // Without a usable id the entry keeps the one its member initialiser has just created.
    if (const auto uuid = json::toUuid(object.value(u"id"_s)))
        entry.id = *uuid;
    entry.name = json::toString(object.value(u"name"_s)).value_or(QString());
    entry.affiliation = json::toString(object.value(u"affiliation"_s)).value_or(QString());
    entry.orcid = json::toString(object.value(u"orcid"_s)).value_or(QString());
    entry.isCorresponding = json::toBool(object.value(u"isCorresponding"_s)).value_or(false);
    entry.fields = json::decodeStrictList<MetadataField>(object.value(u"fields"_s), &MetadataField::fromJson)
                       .value_or(QList<MetadataField>());
    entry.role = enumFromJson<ContributorRole>(object.value(u"role"_s)).value_or(ContributorRole::author);
    return entry;
}

// The keys must stay the same as in fromJson. A key renamed on one side alone raises no error; the
// value would silently read back as its fallback.
QJsonObject AuthorEntry::toJson() const
{
    return QJsonObject{
        {u"id"_s, json::fromUuid(id)},
        {u"name"_s, name},
        {u"affiliation"_s, affiliation},
        {u"orcid"_s, orcid},
        {u"isCorresponding"_s, isCorresponding},
        {u"fields"_s, json::encodeList(fields, [](const MetadataField& field) { return field.toJson(); })},
        {u"role"_s, enumToJson(role)},
    };
}

AuthorEntry freshCopy(const AuthorEntry& person)
{
    AuthorEntry copy = person;
    copy.id = QUuid::createUuid();
    copy.role = ContributorRole::author;
    // Iterating by non-const reference detaches the copied list, so the fields of `person` keep
    // their ids.
    for (MetadataField& field : copy.fields)
        field.id = QUuid::createUuid();
    return copy;
}

bool matchesAny(const AuthorEntry& person, const QList<AuthorEntry>& people)
{
    const QStringView name = unicode::trimmedSpacesAndTabs(person.name);
    if (name.isEmpty())
        return false;
    for (const AuthorEntry& candidate : people) {
        // Names count only when at least one ORCID is missing. Two people called "Anna Berg" with
        // different ORCIDs are different people, but if one of them has no ORCID they match.
        if (person.orcid.isEmpty() || candidate.orcid.isEmpty()) {
            if (unicode::trimmedSpacesAndTabs(candidate.name).compare(name, Qt::CaseInsensitive) == 0)
                return true;
        } else if (person.orcid == candidate.orcid) {
            return true;
        }
    }
    return false;
}

} // namespace lumivarka
