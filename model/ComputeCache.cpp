/*
 * Holds computed values, fields, hashes, output images and output figures in maps by key, and
 * converts them to and from one JSON object. Values and fields are looked up under the key that
 * valueKey builds from language and expression. decodeMap and encodeMap walk the maps, and
 * fromJson and toJson hand them a function for a single entry. Reading is strict within a map but
 * lenient between maps: an unreadable entry empties its own map and leaves the others as they were
 * read. Figures are kept and written without their file lists.
 */
#include "model/ComputeCache.h"

#include "platform/Json.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

// These names are shared by fromJson and toJson. After a change to one of them, the map in a
// record written earlier would no longer be found and would read as empty.
const QString valuesKey = u"values"_s;
const QString fieldsKey = u"fields"_s;
const QString sourceHashesKey = u"sourceHashes"_s;
const QString dependencyHashesKey = u"dependencyHashes"_s;
const QString outputImagesKey = u"outputImages"_s;
const QString outputFiguresKey = u"outputFigures"_s;

using FigureList = QList<std::optional<HostFigure>>;

// `decode` takes a QJsonValue and returns std::optional<T>; one entry it
// cannot read fails the whole map.
template <typename T, typename Decode>
std::optional<QMap<QString, T>> decodeMap(const QJsonValue& value, Decode decode)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    QMap<QString, T> result;
    for (auto it = object.begin(); it != object.end(); ++it) {
        std::optional<T> decoded = decode(it.value());
        if (!decoded)
            return std::nullopt;
        result.insert(it.key(), std::move(*decoded));
    }
    return result;
}

template <typename T, typename Encode>
QJsonObject encodeMap(const QMap<QString, T>& map, Encode encode)
{
    QJsonObject object;
    for (auto it = map.begin(); it != map.end(); ++it)
        object.insert(it.key(), encode(it.value()));
    return object;
}

// The two layers of optional mean different things: an empty outer one is an unreadable entry, an
// empty inner one a place without a figure.
std::optional<std::optional<HostFigure>> figureFromJson(const QJsonValue& value)
{
    // Returned as the inner type, so that the outer optional is set. A plain std::nullopt would
    // count as unreadable and fail the list.
    if (value.isNull())
        return std::optional<HostFigure>();
    std::optional<HostFigure> figure = HostFigure::fromJson(value);
    if (!figure)
        return std::nullopt;
    return figure;
}

// Works on its own copy of the list and keeps the empty places, so each figure stays at its
// position.
FigureList withoutFiles(FigureList figures)
{
    for (std::optional<HostFigure>& figure : figures) {
        if (figure)
            figure->files.clear();
    }
    return figures;
}

} // namespace

// The language comes first, so the same expression in two languages has two entries. The
// expression is used as it stands: "x+1" and "x + 1" are different keys.
QString ComputeCache::valueKey(ComputeLanguage language, QStringView expression)
{
    QString key = rawValue(language);
    key += u'\n';
    key += expression;
    return key;
}

// Nothing means that no entry exists; a cached empty text is returned as an empty text.
std::optional<QString> ComputeCache::cachedValue(ComputeLanguage language, QStringView expression) const
{
    const auto it = values.constFind(valueKey(language, expression));
    if (it == values.constEnd())
        return std::nullopt;
    return *it;
}

std::optional<QList<ComputeValueField>> ComputeCache::cachedFields(
    ComputeLanguage language, QStringView expression) const
{
    const auto it = fields.constFind(valueKey(language, expression));
    if (it == fields.constEnd())
        return std::nullopt;
    return *it;
}

void ComputeCache::setOutputFigures(const QList<std::optional<HostFigure>>& figures, const QString& key)
{
    // A list without a single figure removes the entry, so figures stored earlier under this key
    // do not linger. A list with at least one is stored whole, empty places included.
    const bool anyFigure = std::ranges::any_of(figures, [](const auto& figure) { return figure.has_value(); });
    if (anyFigure)
        outputFigures.insert(key, withoutFiles(figures));
    else
        outputFigures.remove(key);
}

std::optional<ComputeCache> ComputeCache::fromJson(const QJsonValue& source)
{
    if (!source.isObject())
        return std::nullopt;
    const QJsonObject object = source.toObject();
    const auto text = [](const QJsonValue& value) { return json::toString(value); };
    const auto fieldList = [](const QJsonValue& value) {
        return json::decodeStrictList<ComputeValueField>(value, &ComputeValueField::fromJson);
    };
    const auto imageList
        = [](const QJsonValue& value) { return json::decodeStrictList<QByteArray>(value, &json::toBytes); };
    const auto figureList = [](const QJsonValue& value) {
        return json::decodeStrictList<std::optional<HostFigure>>(value, &figureFromJson);
    };

    ComputeCache cache;
    // A missing member is not an object, so decodeMap gives nothing and the map starts empty. A
    // record lacking some of the maps therefore still loads.
    cache.values = decodeMap<QString>(object.value(valuesKey), text).value_or(QMap<QString, QString>());
    cache.fields = decodeMap<QList<ComputeValueField>>(object.value(fieldsKey), fieldList)
                       .value_or(QMap<QString, QList<ComputeValueField>>());
    cache.sourceHashes = decodeMap<QString>(object.value(sourceHashesKey), text).value_or(QMap<QString, QString>());
    cache.dependencyHashes
        = decodeMap<QString>(object.value(dependencyHashesKey), text).value_or(QMap<QString, QString>());
    cache.outputImages = decodeMap<QList<QByteArray>>(object.value(outputImagesKey), imageList)
                             .value_or(QMap<QString, QList<QByteArray>>());
    const QMap<QString, FigureList> figures
        = decodeMap<FigureList>(object.value(outputFiguresKey), figureList).value_or(QMap<QString, FigureList>());
    // File lists found in the record are dropped here and do not reach the cache.
    for (auto it = figures.begin(); it != figures.end(); ++it)
        cache.outputFigures.insert(it.key(), withoutFiles(it.value()));
    return cache;
}

QJsonObject ComputeCache::toJson() const
{
    const auto text = [](const QString& value) { return QJsonValue(value); };
    const auto fieldList = [](const QList<ComputeValueField>& list) {
        return json::encodeList(list, [](const ComputeValueField& field) { return field.toJson(); });
    };
    const auto imageList = [](const QList<QByteArray>& list) { return json::encodeList(list, &json::fromBytes); };
    const auto figureList = [](const FigureList& list) {
        return json::encodeList(list, [](const std::optional<HostFigure>& figure) {
            // Null keeps the place in the list, and figureFromJson reads it back as an empty
            // place.
            if (!figure)
                return QJsonValue(QJsonValue::Null);
            // Cleared on a copy, since this method is const, and regardless of how the figure came
            // into the map.
            HostFigure withoutPaths = *figure;
            withoutPaths.files.clear();
            return QJsonValue(withoutPaths.toJson());
        });
    };
    return QJsonObject{
        {valuesKey, encodeMap(values, text)},
        {fieldsKey, encodeMap(fields, fieldList)},
        {sourceHashesKey, encodeMap(sourceHashes, text)},
        {dependencyHashesKey, encodeMap(dependencyHashes, text)},
        {outputImagesKey, encodeMap(outputImages, imageList)},
        {outputFiguresKey, encodeMap(outputFigures, figureList)},
    };
}

} // namespace lumivarka
