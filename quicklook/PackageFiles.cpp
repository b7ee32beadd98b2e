#include "quicklook/PackageFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace lumivarka::quicklook {

QString packageMemberPath(const QString& packagePath, QLatin1StringView member)
{
    return QDir(packagePath).filePath(member);
}

std::optional<QByteArray> readPackageMember(const QString& packagePath, QLatin1StringView member, qint64 limit)
{
    QFile file(packageMemberPath(packagePath, member));
    if (!QFileInfo(file.fileName()).isFile() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // One byte more than the limit tells a file at the limit from a larger one,
    // whatever size the file system reports.
    QByteArray bytes = file.read(limit + 1);
    if (file.error() != QFileDevice::NoError || bytes.size() > limit)
        return std::nullopt;
    return bytes;
}

bool looksLikePaperPackage(const QString& path)
{
    if (!QFileInfo(path).isDir())
        return false;
    return QFileInfo::exists(packageMemberPath(path, packageMembers::manuscript))
        || QFileInfo::exists(packageMemberPath(path, packageMembers::previewPDF));
}

} // namespace lumivarka::quicklook
