/*
 * Keeps a small map from paper id to title and file name in the preferences, so that a paper can
 * be named from its id alone. Loading decodes the stored JSON entry by entry; saving replaces the
 * whole value with what toJson() builds. Recording therefore runs load, compare, insert and save
 * in one go, and a registry loaded earlier by someone else does not see the change.
 */
#include "document/DocumentRegistry.h"

#include "platform/DamagedPreference.h"
#include "platform/Json.h"
#include "platform/Unicode.h"

using namespace Qt::StringLiterals;

namespace lumivarka {

const QString DocumentRegistry::preferenceKey = u"lumivarka.documentRegistry"_s;

namespace {

// Must accept whatever toJson() writes, including an entry without "fileName". A missing or null
// file name means none, but one of another type, such as a number, rejects the entire entry.
std::optional<DocumentRegistry::Entry> entryFromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const QJsonValue title = object.value(u"title"_s);
    const QJsonValue lastSeen = object.value(u"lastSeen"_s);
    const QJsonValue fileName = object.value(u"fileName"_s);
    if (!title.isString() || !lastSeen.isDouble())
        return std::nullopt;
    DocumentRegistry::Entry entry;
    entry.title = title.toString();
    entry.lastSeen = Date::fromSecondsSinceReferenceDate(lastSeen.toDouble());
    if (fileName.isString())
        entry.fileName = fileName.toString();
    else if (!fileName.isUndefined() && !fileName.isNull())
        return std::nullopt;
    return entry;
}

// The last path component without its extension; a package is a folder, so
// its URL may end in a slash. A leading dot starts a name, not an extension.
QString packageFileName(const QUrl& fileURL)
{
    const QString name = fileURL.adjusted(QUrl::StripTrailingSlash).fileName();
    // "Draft.v2.lumivarka" gives "Draft.v2", since only the last dot counts. ".lumivarka" has its
    // dot at 0 and stays whole, as does a name without a dot, where the index is -1.
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 ? name.first(dot) : name;
}

QString documentKey(const QUuid& documentID)
{
    // Writing and looking up both build their key here; a second way of spelling the id would make
    // stored entries unfindable.
    return json::uuidString(documentID);
}

} // namespace

DocumentRegistry DocumentRegistry::load(PreferencesStore& defaults)
{
    bool lostEntries = false;
    std::optional<DocumentRegistry> registry
        = defaults.decodeJson<DocumentRegistry>(preferenceKey, [&lostEntries](const QJsonValue& value) {
              const QJsonValue entries = value.toObject().value(u"entries"_s);
              if (!entries.isObject())
                  return std::optional<DocumentRegistry>();
              DocumentRegistry decoded;
              const QJsonObject members = entries.toObject();
              for (auto member = members.begin(); member != members.end(); ++member) {
                  if (std::optional<Entry> entry = entryFromJson(member.value()))
                      decoded.entries.insert(member.key(), std::move(*entry));
                  else
                      lostEntries = true;
              }
              return std::optional(decoded);
          });
    if (!registry)
        return {};
    // The copy has to be taken before the caller gets the registry: its next save writes only the
    // entries that decoded and would wipe out the rest.
    if (lostEntries)
        internal::keepDamagedPreference(defaults, preferenceKey);
    return *registry;
}

void DocumentRegistry::save(PreferencesStore& defaults) const
{
    defaults.setJsonValue(preferenceKey, toJson());
}

QJsonObject DocumentRegistry::toJson() const
{
    QJsonObject members;
    for (auto entry = entries.begin(); entry != entries.end(); ++entry) {
        QJsonObject object{
            {u"title"_s, entry->title},
            {u"lastSeen"_s, json::fromDate(entry->lastSeen)},
        };
        if (entry->fileName)
            object.insert(u"fileName"_s, *entry->fileName);
        members.insert(entry.key(), object);
    }
    return QJsonObject{{u"entries"_s, members}};
}

void DocumentRegistry::record(
    const QUuid& documentID, const QString& title, const QUrl& fileURL, PreferencesStore& defaults)
{
    DocumentRegistry registry = load(defaults);
    std::optional<QString> fileName;
    if (!fileURL.isEmpty())
        fileName = packageFileName(fileURL);
    const QString key = documentKey(documentID);
    const auto existing = registry.entries.constFind(key);
    // The file name is compared too, so a first save or a rename is recorded even under an
    // unchanged title.
    if (existing != registry.entries.constEnd() && existing->title == title && existing->fileName == fileName)
        return;
    registry.entries.insert(key, Entry{title, fileName, Date::now()});
    registry.save(defaults);
}

std::optional<QString> DocumentRegistry::displayTitle(const QUuid& documentID) const
{
    const auto entry = entries.constFind(documentKey(documentID));
    if (entry == entries.constEnd())
        return std::nullopt;
    const QStringView title = unicode::trimmedWhitespaceAndNewlines(entry->title);
    // Trimming comes first, so " Untitled " counts as untitled as well.
    if (!title.isEmpty() && title != u"Untitled")
        return title.toString();
    return entry->fileName;
}

} // namespace lumivarka
