/*
 * Works out package paths from typed paths, file URLs and paper titles, and tells whether two
 * paths mean the same place, without creating anything on disk.
 */
#include "app/PaperPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace lumivarka::paperPaths {

QString withPackageExtension(const QString& path)
{
    const QString suffix = u"."_s + packageExtension;
    return path.endsWith(suffix, Qt::CaseInsensitive) ? path : path + suffix;
}

QString packagePathFor(const QString& argument)
{
    QString path = argument;
    if (argument.startsWith(u"file:", Qt::CaseInsensitive)) {
        const QUrl url(argument);
        if (url.isLocalFile())
            path = url.toLocalFile();
    }
    path = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QString suffix = u"."_s + packageExtension;
    // Starts at the path itself and walks up: "/a/N.lumivarka/QuickLook/Preview.pdf" gives
    // "/a/N.lumivarka". The root is its own parent, which ends the walk.
    for (QString candidate = path; !candidate.isEmpty();) {
        if (candidate.endsWith(suffix, Qt::CaseInsensitive))
            return candidate;
        const QString parent = QFileInfo(candidate).path();
        if (parent == candidate)
            break;
        candidate = parent;
    }
    return path;
}

bool isSameLocation(const QString& first, const QString& second)
{
    const QString firstCanonical = QFileInfo(first).canonicalFilePath();
    const QString secondCanonical = QFileInfo(second).canonicalFilePath();
    if (!firstCanonical.isEmpty() && !secondCanonical.isEmpty())
        return firstCanonical == secondCanonical;
    // A path that does not exist has no canonical form, so the cleaned absolute texts are
    // compared; symbolic links are not resolved here.
    return QDir::cleanPath(QFileInfo(first).absoluteFilePath())
        == QDir::cleanPath(QFileInfo(second).absoluteFilePath());
}

QString suggestedPackagePath(const QString& folder, const QString& title)
{
    QString name = title;
    for (QChar& c : name) {
        if (c == u'/' || c == QChar(0) || c.category() == QChar::Other_Control)
            c = u'-';
    }
    // A leading dot would hide the package: ".notes" becomes "_.notes".
    if (name.startsWith(u'.'))
        name.prepend(u'_');
    return QDir(folder).filePath(withPackageExtension(name));
}

} // namespace lumivarka::paperPaths
