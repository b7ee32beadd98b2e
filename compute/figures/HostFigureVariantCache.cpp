/*
 * Keeps rendered figures on disk, one folder per cell and target, with an entry.json that lists
 * the files and the key they were made under. A caller gets the folder from directory() and the
 * key from key(), tries load(), and after a miss renders and calls store() with the same two
 * values. load() and store() must agree on the member names and value types in entry.json, since
 * load() treats a departure from them as a miss.
 */
#include "compute/figures/HostFigureVariantCache.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

// Works on whole code points, because a letter outside the basic plane would otherwise be seen as
// two surrogates and become two dashes. Slashes and dots turn into dashes as well, so the name
// stays a single path component: "fig 1/a" gives "fig-1-a".
QString sanitisedCellName(const QString& name)
{
    QString result;
    for (const char32_t point : name.toUcs4()) {
        if (QChar::isLetterOrNumber(point))
            result += QString::fromUcs4(&point, 1);
        else
            result += u'-';
    }
    return result;
}

// Nothing means the file could not be opened; an empty file gives empty bytes.
std::optional<QByteArray> readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// A missing member and one of another type both give nothing, which load() treats as a damaged
// entry.
std::optional<QString> text(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

// A member that must be a number when present; false when it is not.
bool optionalNumber(const QJsonObject& object, const QString& key, std::optional<double>& out)
{
    const QJsonValue value = object.value(key);
    // Only an absent member counts as missing. An explicit null is not undefined and fails the
    // number check below.
    if (value.isUndefined())
        return true;
    if (!value.isDouble())
        return false;
    out = value.toDouble();
    return true;
}

} // namespace

QString HostFigureVariantCache::directory(const HostFigureWorkspace& workspace, const QUuid& documentID,
    const QString& cellName, const HostFigureTarget& target)
{
    return QDir(workspace.directory(documentID))
        .filePath(u"variants/"_s + sanitisedCellName(cellName) + u'-' + target.name());
}

std::expected<QString, QString> HostFigureVariantCache::key(
    const HostFigureContext& context, const QString& source, const QList<QByteArray>& images)
{
    // The encoded context includes the figure directory, so the same cell drawn into another
    // directory gets another key.
    const auto encoded = context.encodedJSON();
    if (!encoded)
        return std::unexpected(encoded.error());
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(*encoded);
    hash.addData(source.toUtf8());
    for (const QByteArray& image : images)
        hash.addData(image);
    return QString::fromLatin1(hash.result().first(12).toHex());
}

std::optional<HostFigureVariantSet> HostFigureVariantCache::load(const QString& folder, const QString& key)
{
    const QDir dir(folder);
    const std::optional<QByteArray> entryBytes = readFile(dir.filePath(u"entry.json"_s));
    if (!entryBytes)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(*entryBytes);
    const QJsonObject entry = document.object();
    // object() is empty when the bytes are not a JSON object. A missing key compares unequal to
    // the wanted one, so it misses just as an outdated key does.
    if (!document.isObject() || text(entry, u"key"_s) != key || !entry.value(u"files"_s).isObject())
        return std::nullopt;
    HostFigureVariantSet set{.contextKey = key};
    const QJsonObject files = entry.value(u"files"_s).toObject();
    for (auto it = files.begin(); it != files.end(); ++it) {
        bool isIndex = false;
        const int index = it.key().toInt(&isIndex);
        const QJsonObject item = it.value().toObject();
        const auto name = text(item, u"name"_s);
        const auto format = text(item, u"format"_s);
        const auto alt = text(item, u"alt"_s);
        HostFigureFile file;
        // One bad item drops the whole set, so a caller never gets some of a cell's figures
        // without the rest. The member name must read as an integer, since it becomes the index in
        // the map.
        if (!isIndex || !it.value().isObject() || !name || !format || !alt
            || !optionalNumber(item, u"widthMM"_s, file.widthMM) || !optionalNumber(item, u"heightMM"_s, file.heightMM))
            return std::nullopt;
        const std::optional<QByteArray> data = readFile(dir.filePath(*name));
        if (!data)
            return std::nullopt;
        file.format = *format;
        file.data = *data;
        file.alt = *alt;
        const QJsonValue interactiveName = item.value(u"interactiveName"_s);
        if (!interactiveName.isUndefined()) {
            if (!interactiveName.isString())
                return std::nullopt;
            const std::optional<QByteArray> page = readFile(dir.filePath(interactiveName.toString()));
            if (!page)
                return std::nullopt;
            QStringDecoder utf8(QStringDecoder::Utf8);
            QString decoded = utf8.decode(*page);
            // The decoder does its work when its result is converted to QString above, so the
            // error flag means something only after that line.
            if (utf8.hasError())
                return std::nullopt;
            file.interactiveFragment = std::move(decoded);
        }
        set.files.insert(index, std::move(file));
    }
    return set;
}

std::expected<void, HostFigureFileError> HostFigureVariantCache::store(
    const QMap<int, HostFigureFile>& files, const QString& key, const QString& folder)
{
    HostFigureWorkspace::removeIfPresent(folder);
    // removeIfPresent() reports nothing, so a failed deletion shows only in the folder still being
    // there. Going on would mix old files with new ones.
    if (QFileInfo::exists(folder))
        return std::unexpected(
            HostFigureFileError{.path = folder, .reason = u"The old folder could not be deleted."_s});
    if (!QDir().mkpath(folder))
        return std::unexpected(HostFigureFileError{.path = folder, .reason = u"The folder could not be created."_s});
    const QDir dir(folder);
    QJsonObject entries;
    for (auto it = files.begin(); it != files.end(); ++it) {
        const QString index = QString::number(it.key());
        const HostFigureFile& file = it.value();
        // Index 0 with format "png" becomes figure-0.png; the map's unique indexes keep the names
        // apart.
        const QString name = u"figure-"_s + index + u'.' + file.format;
        if (auto written = writeFigureFileAtomically(dir.filePath(name), file.data); !written)
            return written;
        QJsonObject item{{u"name"_s, name}, {u"format"_s, file.format}, {u"alt"_s, file.alt}};
        // An unknown size is left out rather than written as null, which optionalNumber() would
        // reject on loading.
        if (file.widthMM)
            item.insert(u"widthMM"_s, *file.widthMM);
        if (file.heightMM)
            item.insert(u"heightMM"_s, *file.heightMM);
        if (file.interactiveFragment) {
            const QString pageName = u"figure-"_s + index + u".interactive.html"_s;
            if (auto written = writeFigureFileAtomically(dir.filePath(pageName), file.interactiveFragment->toUtf8());
                !written)
                return written;
            item.insert(u"interactiveName"_s, pageName);
        }
        entries.insert(index, item);
    }
    // Written last: a store cut short leaves no entry, and the next lookup misses.
    const QJsonObject entry{{u"key"_s, key}, {u"files"_s, entries}};
    return writeFigureFileAtomically(dir.filePath(u"entry.json"_s), QJsonDocument(entry).toJson());
}

} // namespace lumivarka
