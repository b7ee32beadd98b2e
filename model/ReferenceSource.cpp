/*
 * Decides whether items from a reference manager are already in a bibliography, and links them to
 * entries. Two tests serve both the filtering of a list and the adoption of one item: a stored
 * link that points at the item, then a shared identity key. Links live in a map under the text of
 * the entry's id, so references and sources have to be kept in step. Adoption returns new
 * collections and leaves its inputs untouched; the JSON pair stores and restores a single link.
 */
#include "model/ReferenceSource.h"

#include "platform/Json.h"

#include <QSet>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

const QString zoteroProvider = u"zotero"_s;

ReferenceSource linkTo(const ZoteroItem& item)
{
    return ReferenceSource{
        .provider = zoteroProvider,
        .library = item.library,
        .libraryURI = item.libraryURI,
        .itemKey = item.key,
        .itemVersion = item.version,
        .linkedAt = Date::now(),
    };
}

} // namespace

bool ReferenceSource::isFromItem(const ZoteroItem& item) const
{
    if (provider != zoteroProvider || itemKey != item.key)
        return false;
    if (library.kind != item.library.kind || library.id != item.library.id)
        return false;
    // URIs can contradict each other only when both are known; if either is missing, the library
    // kind and id decide.
    return !libraryURI || !item.libraryURI || *libraryURI == *item.libraryURI;
}

QList<ZoteroItem> ReferenceSource::itemsNotInLibrary(
    const QList<ZoteroItem>& items, const QList<Reference>& references, const QMap<QString, ReferenceSource>& sources)
{
    // The keys of all entries are pooled, so each item needs one set intersection instead of a
    // pass over the bibliography.
    QSet<QString> knownKeys;
    for (const Reference& reference : references)
        knownKeys.unite(reference.identityKeys());

    QList<ZoteroItem> remaining;
    for (const ZoteroItem& item : items) {
        const bool linked
            = std::ranges::any_of(sources, [&](const ReferenceSource& link) { return link.isFromItem(item); });
        if (linked)
            continue;
        // The item is converted just to read its identity keys and the result is dropped, so no
        // taken citation keys are passed. With no known keys the conversion is skipped.
        if (!knownKeys.isEmpty() && referenceFromZoteroItem(item, {}).identityKeys().intersects(knownKeys))
            continue;
        remaining.append(item);
    }
    return remaining;
}

ReferenceSource::Adoption ReferenceSource::adopt(
    const ZoteroItem& item, const QList<Reference>& references, const QMap<QString, ReferenceSource>& sources)
{
    // Links are checked over the whole bibliography before any identity key, so a linked entry
    // wins even if an earlier entry shares a DOI with the item.
    for (const Reference& reference : references) {
        const auto link = sources.constFind(json::uuidString(reference.id));
        if (link != sources.constEnd() && link->isFromItem(item))
            return Adoption{.key = reference.key, .references = references, .sources = sources};
    }

    QSet<QString> takenKeys;
    for (const Reference& reference : references)
        takenKeys.insert(reference.key);
    // Built before the outcome is known, since its identity keys are needed for the matching
    // below; it is discarded if an entry matches.
    Reference created = referenceFromZoteroItem(item, takenKeys);

    QMap<QString, ReferenceSource> newSources = sources;
    const QSet<QString> createdKeys = created.identityKeys();
    if (!createdKeys.isEmpty()) {
        for (const Reference& reference : references) {
            if (reference.identityKeys().intersects(createdKeys)) {
                // Inserting under an existing id overwrites that entry's former link, so an entry
                // has at most one.
                newSources.insert(json::uuidString(reference.id), linkTo(item));
                return Adoption{.key = reference.key, .references = references, .sources = newSources};
            }
        }
    }

    QList<Reference> newReferences = references;
    newSources.insert(json::uuidString(created.id), linkTo(item));
    // Copied out before the move below empties the reference.
    const QString key = created.key;
    newReferences.append(std::move(created));
    return Adoption{.key = key, .references = newReferences, .sources = newSources};
}

std::optional<ReferenceSource> ReferenceSource::fromJson(const QJsonValue& source)
{
    if (!source.isObject())
        return std::nullopt;
    const QJsonObject object = source.toObject();
    const std::optional<QString> provider = json::toString(object.value(u"provider"_s));
    const std::optional<ZoteroLibraryRef> library = ZoteroLibraryRef::fromJson(object.value(u"library"_s));
    const std::optional<QString> itemKey = json::toString(object.value(u"itemKey"_s));
    const std::optional<qint64> itemVersion = json::toInt64(object.value(u"itemVersion"_s));
    const std::optional<Date> linkedAt = json::toDate(object.value(u"linkedAt"_s));
    if (!provider || !library || !itemKey || !itemVersion || !linkedAt)
        return std::nullopt;

    std::optional<QString> libraryURI;
    const QJsonValue uri = object.value(u"libraryURI"_s);
    // An absent or null URI means unknown, but one of the wrong type rejects the whole link.
    if (!uri.isUndefined() && !uri.isNull()) {
        libraryURI = json::toString(uri);
        if (!libraryURI)
            return std::nullopt;
    }
    return ReferenceSource{
        .provider = *provider,
        .library = *library,
        .libraryURI = libraryURI,
        .itemKey = *itemKey,
        .itemVersion = *itemVersion,
        .linkedAt = *linkedAt,
    };
}

QJsonObject ReferenceSource::toJson() const
{
    QJsonObject object{
        {u"provider"_s, provider},
        {u"library"_s, library.toJson()},
        {u"itemKey"_s, itemKey},
        {u"itemVersion"_s, json::fromInt64(itemVersion)},
        {u"linkedAt"_s, json::fromDate(linkedAt)},
    };
    if (libraryURI)
        object.insert(u"libraryURI"_s, *libraryURI);
    return object;
}

} // namespace lumivarka
