/*
 * Converts a host figure to JSON and back. Reading is all or nothing: fromJson() gathers the
 * members, delegates the file map to filesFromJson(), and builds the figure only once each
 * required member has parsed. Both directions share the key constants, so a renamed key changes in
 * reading and writing together.
 */
#include "model/HostFigure.h"

#include "platform/Json.h"

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

const QString idKey = u"id"_s;
const QString filesKey = u"files"_s;
const QString altKey = u"alt"_s;
const QString widthKey = u"width_mm"_s;
const QString heightKey = u"height_mm"_s;

// One path that is not text discards the whole map, so a caller never sees a partial file list. An
// empty object gives an empty map, not nothing.
std::optional<QMap<QString, QString>> filesFromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    QMap<QString, QString> files;
    for (auto it = object.begin(); it != object.end(); ++it) {
        std::optional<QString> path = json::toString(it.value());
        if (!path)
            return std::nullopt;
        files.insert(it.key(), *path);
    }
    return files;
}

} // namespace

std::optional<HostFigure> HostFigure::fromJson(const QJsonValue& source)
{
    if (!source.isObject())
        return std::nullopt;
    const QJsonObject object = source.toObject();
    const std::optional<QString> id = json::toString(object.value(idKey));
    std::optional<QMap<QString, QString>> files = filesFromJson(object.value(filesKey));
    const std::optional<double> width = json::toDouble(object.value(widthKey));
    const std::optional<double> height = json::toDouble(object.value(heightKey));
    // Tests presence, not content: "files": {} and a width of 0 both pass.
    if (!id || !files || !width || !height)
        return std::nullopt;
    QString alt;
    const QJsonValue altValue = object.value(altKey);
    // QJsonObject::value() gives undefined for a missing key.
    if (!altValue.isUndefined() && !altValue.isNull()) {
        if (!altValue.isString())
            return std::nullopt;
        alt = altValue.toString();
    }
    return HostFigure{.id = *id, .files = std::move(*files), .widthMM = *width, .heightMM = *height, .alt = alt};
}

QJsonObject HostFigure::toJson() const
{
    QJsonObject fileObject;
    // With no files this still writes "files": {}, which fromJson() needs because it refuses a
    // missing member.
    for (auto it = files.begin(); it != files.end(); ++it)
        fileObject.insert(it.key(), it.value());
    return QJsonObject{
        {idKey, id},
        {filesKey, fileObject},
        {altKey, alt},
        {widthKey, widthMM},
        {heightKey, heightMM},
    };
}

} // namespace lumivarka
