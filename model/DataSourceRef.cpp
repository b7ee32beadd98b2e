/*
 * Derives the identity and project path of a linked file, follows its bookmark to a file URL and
 * stores the link as JSON. Both resolvedURL() overloads hand the path found by resolveBookmark()
 * to fileURL(), which passes an absent path on as an absent URL. Reading fills in a default record
 * member by member.
 */
#include "model/DataSourceRef.h"

#include "platform/Bookmark.h"
#include "platform/Json.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

const QString idKey = u"id"_s;
const QString nameKey = u"name"_s;
const QString bookmarkKey = u"bookmark"_s;
const QString languageRawKey = u"languageRaw"_s;
const QString addedAtKey = u"addedAt"_s;
const QString contentHashKey = u"contentHash"_s;

std::optional<QUrl> fileURL(const std::optional<QString>& path)
{
    if (!path)
        return std::nullopt;
    return QUrl::fromLocalFile(*path);
}

} // namespace

QString DataSourceRef::identityKey() const
{
    // The line feed keeps the parts apart: without it, language "r" with name "py.csv" and
    // language "rpy" with name ".csv" would share a key.
    return languageRaw + u'\n' + name;
}

QString DataSourceRef::projectPath() const
{
    // suffix() takes what follows the last dot, so "fit.test.R" counts as "r": it goes to /src/
    // for R but to /data/ for Python. The path keeps the name's own case.
    const QString extension = QFileInfo(name).suffix().toLower();
    bool isScript = false;
    if (languageRaw == u"r"_s)
        isScript = extension == u"r"_s;
    else if (languageRaw != u"latex"_s)
        isScript = extension == u"py"_s;
    return (isScript ? u"/src/"_s : u"/data/"_s) + name;
}

std::optional<QUrl> DataSourceRef::resolvedURL() const
{
    if (bookmark.isEmpty())
        return std::nullopt;
    return fileURL(resolveBookmark(bookmark));
}

std::optional<QUrl> DataSourceRef::resolvedURL(const BookmarkKey& key) const
{
    if (bookmark.isEmpty())
        return std::nullopt;
    return fileURL(resolveBookmark(bookmark, key));
}

std::optional<DataSourceRef> DataSourceRef::fromJson(const QJsonValue& source)
{
    if (!source.isObject())
        return std::nullopt;
    const QJsonObject object = source.toObject();
    // Starts with a new random id and the language "python", which stay unless the object supplies
    // its own. Reading the same object twice without a readable id therefore gives two records
    // that compare unequal.
    DataSourceRef ref;
    if (const std::optional<QUuid> id = json::toUuid(object.value(idKey)))
        ref.id = *id;
    ref.name = json::toString(object.value(nameKey)).value_or(QString());
    ref.bookmark = json::toBytes(object.value(bookmarkKey)).value_or(QByteArray());
    if (std::optional<QString> language = json::toString(object.value(languageRawKey)))
        ref.languageRaw = std::move(*language);
    ref.addedAt = json::toDate(object.value(addedAtKey)).value_or(Date::unixEpoch());
    ref.contentHash = json::toString(object.value(contentHashKey));
    return ref;
}

QJsonObject DataSourceRef::toJson() const
{
    QJsonObject object{
        {idKey, json::fromUuid(id)},
        {nameKey, name},
        {bookmarkKey, json::fromBytes(bookmark)},
        {languageRawKey, languageRaw},
        {addedAtKey, json::fromDate(addedAt)},
    };
    if (contentHash)
        object.insert(contentHashKey, *contentHash);
    return object;
}

} // namespace lumivarka
