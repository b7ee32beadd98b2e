/*
 * Turns paths and titles into package paths by text work on cleaned absolute paths, asking the
 * file system only where links or folders must be looked up. The extension test ignores case
 * throughout and includes the dot, so a bare "lumivarka" at the end of a name does not count. No
 * state is kept between calls.
 */
#include "document/PaperPaths.h"

#include "platform/Unicode.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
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
    // Climbs from the path itself towards the root and stops at the first match, so the innermost
    // package wins: "/p/A.lumivarka/media/x.png" fails, then "/p/A.lumivarka/media", then
    // "/p/A.lumivarka" is returned. At the root, path() gives the root again, and the parent test
    // ends the loop.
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
    // canonicalFilePath() is empty for a path that does not exist, so two missing files would
    // compare equal without this test.
    if (!firstCanonical.isEmpty() && !secondCanonical.isEmpty())
        return firstCanonical == secondCanonical;
    return QDir::cleanPath(QFileInfo(first).absoluteFilePath())
        == QDir::cleanPath(QFileInfo(second).absoluteFilePath());
}

QString suggestedPackagePath(const QString& folder, const QString& title)
{
    QString name = title;
    for (QChar& c : name) {
        // A slash would split the title into folders: "Either/Or" becomes "Either-Or".
        if (c == u'/' || c == QChar(0) || c.category() == QChar::Other_Control)
            c = u'-';
    }
    // A leading dot would make the package hidden; ".notes" becomes "_.notes".
    if (name.startsWith(u'.'))
        name.prepend(u'_');
    return QDir(folder).filePath(withPackageExtension(name));
}

bool isPackagePath(const QString& path)
{
    const QString name = QFileInfo(QDir::cleanPath(path)).fileName();
    // The name must be longer than the ten characters of ".lumivarka", so a folder called just
    // that is no package.
    return name.size() > packageExtension.size() + 1 && name.endsWith(u"."_s + packageExtension, Qt::CaseInsensitive);
}

QString defaultPapersFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString home = QDir::homePath();
    // The user's folder settings may name a documents folder (by default
    // ~/Documents) that a fresh account does not have.
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return QDir::cleanPath(documents);
    return QDir::cleanPath(home);
}

QString displayTitle(const QString& titlePageTitle, const std::optional<QString>& packagePath)
{
    const QString title = unicode::trimmingWhitespaceAndNewlines(titlePageTitle);
    if (!title.isEmpty())
        return title;
    if (packagePath) {
        // cleanPath() drops a trailing slash, which would otherwise leave fileName() empty.
        QString name = QFileInfo(QDir::cleanPath(*packagePath)).fileName();
        const QString suffix = u"."_s + packageExtension;
        if (name.endsWith(suffix, Qt::CaseInsensitive))
            name.chop(suffix.size());
        if (!name.isEmpty())
            return name;
    }
    return u"Untitled"_s;
}

} // namespace lumivarka::paperPaths
