/*
 * Keeps whole packages in one folder and finds them again by listing it, so the folder itself is
 * the only record of what is kept. A caller picks a path with freePathFor(), writes there with
 * keep(), and later passes the paths from keptPapers() to discard().
 */
#include "document/PaperRecovery.h"

#include "document/PackageSave.h"
#include "document/PaperDocument.h"
#include "document/PaperPaths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace lumivarka {

PaperRecovery::PaperRecovery(QString folder)
    : m_folder(QDir::cleanPath(folder.isEmpty() ? standardFolder() : folder))
{
}

QString PaperRecovery::standardFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + u"/Recovery"_s;
}

QString PaperRecovery::freePathFor(const QUuid& documentID) const
{
    const QString base = m_folder + u'/' + documentID.toString(QUuid::WithoutBraces).toUpper();
    QString path = base + u'.' + paperPaths::packageExtension;
    // exists() follows links and is false for a dangling one, hence the separate link test. With
    // the plain name taken, the next tries end in "-2", "-3" and so on.
    for (int number = 2; QFileInfo::exists(path) || QFileInfo(path).isSymLink(); ++number)
        path = base + u'-' + QString::number(number) + u'.' + paperPaths::packageExtension;
    return path;
}

std::expected<void, QString> PaperRecovery::keep(PaperDocument& document, const QString& path) const
{
    if (!QDir().mkpath(m_folder))
        return std::unexpected(u"The folder “%1” couldn’t be made."_s.arg(m_folder));
    // Unsaved words may be private: only the user reads them.
    QFile::setPermissions(m_folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // A paper that cannot give a snapshot leaves whatever was at the path untouched, because
    // nothing has been written yet.
    auto snapshot = document.snapshot();
    if (!snapshot)
        return std::unexpected(snapshot.error().description());
    // Written like any save, but the paper is not told: it stays unsaved.
    const auto written = savePackage(*snapshot, path);
    if (!written)
        return std::unexpected(describe(written.error()));
    return {};
}

QStringList PaperRecovery::keptPapers() const
{
    QFileInfoList entries = QDir(m_folder).entryInfoList(
        {u"*."_s + paperPaths::packageExtension}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    // Sorted by each package folder's own modification time; entries with equal times stay in the
    // order of the listing.
    std::ranges::stable_sort(
        entries, {}, [](const QFileInfo& info) { return info.lastModified().toMSecsSinceEpoch(); });
    QStringList paths;
    for (const QFileInfo& entry : entries)
        paths.append(entry.absoluteFilePath());
    return paths;
}

void PaperRecovery::discard(const QString& path) const
{
    const QFileInfo info(path);
    // Only a direct child of the folder passes, and only with the package extension; anything else
    // is silently ignored.
    if (QDir::cleanPath(info.absolutePath()) != m_folder || !paperPaths::isPackagePath(path))
        return;
    // A link is removed itself, so the package it points to keeps its contents.
    if (info.isSymLink())
        QFile::remove(info.absoluteFilePath());
    else
        QDir(info.absoluteFilePath()).removeRecursively();
}

} // namespace lumivarka
