/*
 * Finds the installed application that registers itself for zotero links, starts it, and opens
 * URLs through xdg-open. The search reads desktop entries folder by folder and yields the path of
 * the first match. Launching reads the entry at the given path again, so a file that has vanished
 * since the search gives an error. The Exec value is decoded in two passes, first the escapes of
 * the file format and then the quoting of the command line.
 */
#include "references/ZoteroDesktop.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

// Desktop entries are a few kilobytes; a larger file is no entry worth reading.
constexpr qint64 maximumEntryBytes = 256 * 1024;

// An entry that lists this type under MimeType declares that it opens "zotero:" URLs.
const QString zoteroScheme = u"x-scheme-handler/zotero"_s;

// The escapes of a string value, which apply before the quoting of Exec:
// "\s", "\n", "\t", "\r" and "\\". Other backslashes stay for the quoting.
QString unescapeValue(const QString& value)
{
    QString result;
    result.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        // A backslash at the very end has nothing to escape and is kept.
        if (c != u'\\' || i + 1 == value.size()) {
            result.append(c);
            continue;
        }
        const QChar next = value[i + 1];
        switch (next.unicode()) {
        case 's':
            result.append(u' ');
            break;
        case 'n':
            result.append(u'\n');
            break;
        case 't':
            result.append(u'\t');
            break;
        case 'r':
            result.append(u'\r');
            break;
        case '\\':
            result.append(u'\\');
            break;
        default:
            // Both characters stay, so that an escape such as \" reaches commandFromExec
            // unchanged.
            result.append(c);
            result.append(next);
            break;
        }
        // Steps over the character just consumed. Otherwise the second backslash of "\\n" would be
        // read again and turn the "n" into a line break.
        ++i;
    }
    return result;
}

bool registersZotero(const QHash<QString, QString>& entry)
{
    // Hidden=true marks an entry as deleted, so it must not match even when the rest fits. A
    // missing key reads as an empty string and fails the Type or Exec test.
    if (entry.value(u"Type"_s) != u"Application" || entry.value(u"Hidden"_s) == u"true"
        || entry.value(u"Exec"_s).trimmed().isEmpty())
        return false;
    const QStringList types = entry.value(u"MimeType"_s).split(u';', Qt::SkipEmptyParts);
    return std::any_of(types.begin(), types.end(), [](const QString& type) { return type.trimmed() == zoteroScheme; });
}

} // namespace

std::optional<QString> SystemZoteroDesktop::applicationEntry() const
{
    // These folders come in order of priority, and findDesktopEntry relies on that order.
    return zotero::findDesktopEntry(QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation));
}

std::expected<void, QString> SystemZoteroDesktop::launch(const QString& entryPath)
{
    const std::optional<QHash<QString, QString>> entry = zotero::readDesktopEntry(entryPath);
    if (!entry)
        return std::unexpected(u"The application's desktop entry can't be read."_s);
    const std::optional<QStringList> command = zotero::commandFromExec(entry->value(u"Exec"_s));
    if (!command)
        return std::unexpected(u"The application's desktop entry names no command."_s);
    QProcess process;
    // commandFromExec returns at least one argument, the first of them not empty, so first() and
    // sliced(1) are valid here.
    process.setProgram(command->first());
    process.setArguments(command->sliced(1));
    process.setStandardInputFile(QProcess::nullDevice());
    const QString folder = entry->value(u"Path"_s);
    if (!folder.isEmpty())
        process.setWorkingDirectory(folder);
    // The started program isn't tied to this object and runs on after it. Success says only that
    // it was started.
    if (!process.startDetached())
        return std::unexpected(process.errorString());
    return {};
}

bool SystemZoteroDesktop::openUrl(const QUrl& url)
{
    // A separate argument, never a shell line: the URL cannot become a command.
    return QProcess::startDetached(u"xdg-open"_s, {url.toString(QUrl::FullyEncoded)});
}

namespace zotero {

std::optional<QHash<QString, QString>> readDesktopEntry(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Anything beyond 262144 bytes is left unread, and keys found up to there still count.
    const QByteArray bytes = file.read(maximumEntryBytes);
    QHash<QString, QString> keys;
    bool inMainGroup = false;
    bool sawMainGroup = false;
    for (const QByteArray& rawLine : bytes.split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            // Another group, such as "[Desktop Action new-window]", switches this off again, so
            // its own Exec line can't stand in for the main one.
            inMainGroup = line == u"[Desktop Entry]";
            sawMainGroup = sawMainGroup || inMainGroup;
            continue;
        }
        // Only the first equals sign separates: "Exec=app --x=1" gives the value "app --x=1".
        const qsizetype equals = line.indexOf(u'=');
        if (!inMainGroup || equals <= 0)
            continue;
        const QString key = line.first(equals).trimmed();
        // Localised variants ("Name[de]") are not needed here.
        if (key.contains(u'[') || keys.contains(key))
            continue;
        keys.insert(key, line.sliced(equals + 1).trimmed());
    }
    if (!sawMainGroup)
        return std::nullopt;
    return keys;
}

std::optional<QString> findDesktopEntry(const QStringList& applicationFolders)
{
    QSet<QString> seenIds;
    for (const QString& folder : applicationFolders) {
        const QDir root(folder);
        if (folder.isEmpty() || !root.exists())
            continue;
        QStringList relativePaths;
        QDirIterator files(folder, {u"*.desktop"_s}, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext())
            relativePaths.append(root.relativeFilePath(files.next()));
        // The directory iterator promises no order; sorting makes the choice repeatable when
        // several entries of a folder match.
        relativePaths.sort();
        for (const QString& relative : relativePaths) {
            // The id joins subfolders with dashes, so "kde/zotero.desktop" becomes
            // "kde-zotero.desktop". An entry in an earlier folder masks one with the same id in a
            // later folder.
            QString id = relative;
            id.replace(u'/', u'-');
            if (seenIds.contains(id))
                continue;
            // Recorded before the entry is read, so a hidden or unreadable entry masks its later
            // namesakes too.
            seenIds.insert(id);
            const QString path = root.absoluteFilePath(relative);
            const std::optional<QHash<QString, QString>> entry = readDesktopEntry(path);
            if (entry && registersZotero(*entry))
                return path;
        }
    }
    return std::nullopt;
}

// Splits the line at blanks outside quotes and drops field codes. The value "/opt/my app/zotero"
// -url %U, with its quotes, gives two arguments: /opt/my app/zotero and -url.
std::optional<QStringList> commandFromExec(const QString& exec)
{
    const QString value = unescapeValue(exec);
    QStringList arguments;
    QString current;
    bool inQuotes = false;
    // A token that is only field codes vanishes; a quoted empty one does not.
    bool hasToken = false;
    const auto finishToken = [&] {
        if (hasToken)
            arguments.append(current);
        current.clear();
        hasToken = false;
    };
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (inQuotes) {
            if (c == u'"') {
                // The closing quote doesn't end the token, so "a"b becomes the single argument ab.
                inQuotes = false;
            } else if (c == u'\\' && i + 1 < value.size() && QStringView(u"\"`$\\").contains(value[i + 1])) {
                current.append(value[++i]);
            } else if (c == u'%' && i + 1 < value.size()) {
                if (value[++i] == u'%')
                    current.append(u'%');
            } else {
                current.append(c);
            }
            continue;
        }
        if (c == u' ' || c == u'\t') {
            finishToken();
        } else if (c == u'"') {
            inQuotes = true;
            hasToken = true;
        } else if (c == u'%' && i + 1 < value.size()) {
            // A field code adds nothing and doesn't start a token: a lone %u disappears, while
            // --url=%u leaves "--url=". Only %% yields a character.
            if (value[++i] == u'%') {
                current.append(u'%');
                hasToken = true;
            }
        } else {
            current.append(c);
            hasToken = true;
        }
    }
    // With a quote left open, the end of the argument is unknown, so there is no command at all.
    if (inQuotes)
        return std::nullopt;
    // The last token has no blank after it and must be closed here.
    finishToken();
    if (arguments.isEmpty() || arguments.first().isEmpty())
        return std::nullopt;
    return arguments;
}

} // namespace zotero

} // namespace lumivarka
