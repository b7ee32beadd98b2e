#include "quicklook/PreviewFreshness.h"

#include "quicklook/PackageFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QtEndian>

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace lumivarka::quicklook {

namespace {

void addLength(QCryptographicHash& hash, qint64 length)
{
    const quint64 bigEndian = qToBigEndian(quint64(length));
    hash.addData(QByteArrayView(reinterpret_cast<const char*>(&bigEndian), sizeof bigEndian));
}

void addMeasured(QCryptographicHash& hash, const QByteArray& bytes)
{
    addLength(hash, bytes.size());
    hash.addData(bytes);
}

// The file's length and bytes, read in pieces so a long manuscript is never
// held whole. `budget` is what may still be read; a file larger than what is
// left is not read at all.
bool addMeasuredFile(QCryptographicHash& hash, const QString& packagePath, const QString& member, qint64& budget)
{
    QFile file;
    if (!openPackageMember(file, packagePath, member) || file.size() > budget)
        return false;
    budget -= file.size();
    addLength(hash, file.size());
    return hash.addData(&file);
}

std::optional<QByteArray> fileDigest(const QString& packagePath, const QString& member, qint64& budget)
{
    QFile file;
    if (!openPackageMember(file, packagePath, member) || file.size() > budget)
        return std::nullopt;
    budget -= file.size();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return std::nullopt;
    return hash.result();
}

// The settings as the signature covers them.
std::optional<QByteArray> signedSettings(const QString& packagePath)
{
    const std::optional<QByteArray> bytes = readPackageMember(packagePath, packageMembers::settings, settingsReadLimit);
    if (!bytes)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(*bytes);
    if (!document.isObject())
        return std::nullopt;
    QJsonObject settings = document.object();
    const auto computeCacheKey = u"computeCache"_s;
    if (settings.value(computeCacheKey).isObject()) {
        QJsonObject cache = settings.value(computeCacheKey).toObject();
        for (const QString& key : {u"sourceHashes"_s, u"outputImages"_s, u"outputFigures"_s}) {
            if (cache.contains(key))
                cache.insert(key, QJsonObject());
        }
        settings.insert(computeCacheKey, cache);
    }
    return QJsonDocument(settings).toJson(QJsonDocument::Compact);
}

} // namespace

std::optional<QString> contentSignature(const QString& packagePath)
{
    const std::optional<QByteArray> settings = signedSettings(packagePath);
    if (!settings)
        return std::nullopt;

    // The sizes the folder listing gives come first: a package whose files
    // together pass the limit is not read at all (a sparse file of many
    // gigabytes costs nothing to make and minutes to hash).
    const QDir media(packageMemberPath(packagePath, packageMembers::media));
    QList<std::pair<QByteArray, QString>> names;
    qint64 listedSize = QFileInfo(packageMemberPath(packagePath, packageMembers::manuscript)).size();
    for (const QFileInfo& entry : media.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (entry.isFile() && !entry.isSymLink()) {
            names.append({entry.fileName().toUtf8(), entry.fileName()});
            listedSize += entry.size();
        }
    }
    if (listedSize > signatureReadLimit)
        return std::nullopt;
    // The files may have grown since they were listed: the budget holds
    // whatever is read to the limit too.
    qint64 budget = signatureReadLimit;

    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!addMeasuredFile(hash, packagePath, packageMembers::manuscript, budget))
        return std::nullopt;
    addMeasured(hash, *settings);

    std::sort(names.begin(), names.end());
    for (const auto& [name, fileName] : names) {
        const std::optional<QByteArray> digest
            = fileDigest(packagePath, QString(packageMembers::media) + u'/' + fileName, budget);
        if (!digest)
            return std::nullopt;
        addMeasured(hash, name);
        addMeasured(hash, *digest);
    }
    return QString::fromLatin1(hash.result().toHex());
}

RenderedPreview renderedPreviewState(const QString& packagePath)
{
    if (QFile pdf; !openPackageMember(pdf, packagePath, packageMembers::previewPDF))
        return RenderedPreview::missing;
    const std::optional<QByteArray> stored = readPackageMember(packagePath, packageMembers::previewSignature, 1024);
    if (!stored)
        return RenderedPreview::stale;
    const std::optional<QString> signature = contentSignature(packagePath);
    if (!signature || QString::fromLatin1(stored->trimmed()) != *signature)
        return RenderedPreview::stale;
    return RenderedPreview::current;
}

} // namespace lumivarka::quicklook
