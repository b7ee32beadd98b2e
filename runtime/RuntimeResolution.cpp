/*
 * Gathers the folders, preferences and candidate paths used to find interpreters into one value,
 * and answers lookups from it. The system factory fills the value from the running machine; the
 * other methods read only its fields and the file system. Lookups return nothing when a setting is
 * absent or unusable, which lets a caller move on to its next source. Version texts are ordered by
 * a separate comparison that takes digit runs by value.
 */
#include "runtime/RuntimeResolution.h"

#include "platform/PreferencesStore.h"
#include "runtime/RuntimeLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace lumivarka {

RuntimeResolution RuntimeResolution::system()
{
    RuntimeResolution resolution;
    resolution.environment = QProcessEnvironment::systemEnvironment();
    resolution.preferences = &PreferencesStore::standard();
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (!dataHome.isEmpty())
        resolution.dataFolder = dataHome + u"/Lumivarka"_s;
    resolution.homeFolder = QDir::homePath();
    // The program folder is known only once an application object exists; without one the resource
    // folder stays empty.
    if (QCoreApplication::instance())
        resolution.resourceFolder = resourceFolderBeside(QCoreApplication::applicationDirPath());
    resolution.systemPythonCandidates = {u"/usr/bin/python3"_s};
    resolution.uvCandidates = {u"/usr/local/bin/uv"_s, resolution.homeFolder + u"/.local/bin/uv"_s,
        resolution.homeFolder + u"/.cargo/bin/uv"_s, u"/usr/bin/uv"_s};
    resolution.rscriptCandidates = {u"/usr/local/bin/Rscript"_s, u"/usr/bin/Rscript"_s};
    resolution.rVersionsFolder = u"/opt/R"_s;
    resolution.temporaryFolder = QDir::tempPath();
    return resolution;
}

QString RuntimeResolution::resourceFolderBeside(const QString& programFolder)
{
    // For a program in /usr/bin this becomes /usr/share/lumivarka, with the ".." resolved.
    const QString share = QDir::cleanPath(programFolder + u"/../share/lumivarka"_s);
    return QFileInfo(share).isDir() ? share : QString();
}

std::optional<QString> RuntimeResolution::managedRuntimeRoot() const
{
    if (dataFolder.isEmpty())
        return std::nullopt;
    return dataFolder + u"/runtime"_s;
}

// Without a data folder and with /tmp as the temporary one, the environments land in
// /tmp/Lumivarka/envs.
static QString perPaperBase(const RuntimeResolution& resolution)
{
    return resolution.dataFolder.isEmpty() ? resolution.temporaryFolder + u"/Lumivarka"_s : resolution.dataFolder;
}

QString RuntimeResolution::envsFolder() const
{
    return perPaperBase(*this) + u"/envs"_s;
}
QString RuntimeResolution::rLibsFolder() const
{
    return perPaperBase(*this) + u"/r-libs"_s;
}
QString RuntimeResolution::pythonVersionsRoot() const
{
    return perPaperBase(*this) + u"/python-versions"_s;
}

std::optional<QString> RuntimeResolution::preference(const QString& key) const
{
    if (!preferences)
        return std::nullopt;
    auto value = preferences->stringValue(key);
    if (!value || value->isEmpty())
        return std::nullopt;
    return value;
}

std::optional<QString> RuntimeResolution::executablePreference(const QString& key) const
{
    auto path = preference(key);
    // A stored path whose file has since gone or lost its execute permission is treated as if
    // nothing had been chosen.
    if (path && isExecutableFile(*path))
        return path;
    return std::nullopt;
}

std::optional<QString> RuntimeResolution::environmentOverride(
    const QString& name, bool requireExecutable, bool logIfMissing, const QString& fallbackEngine) const
{
    const QString value = environment.value(name);
    if (value.isEmpty())
        return std::nullopt;
    // When no executable is asked for, mere existence is enough, so a folder passes too.
    if (requireExecutable ? isExecutableFile(value) : QFileInfo::exists(value))
        return value;
    if (logIfMissing)
        qCWarning(lcNativeRuntime).noquote()
            << u"%1 %2 is set to \"%3\" but no %4 file is there — falling back to %5."_s.arg(
                   nativeConsolePrefix, name, value, requireExecutable ? u"executable"_s : QString(), fallbackEngine);
    return std::nullopt;
}

bool isExecutableFile(const QString& path)
{
    const QFileInfo info(path);
    // Folders usually carry the execute permission as well, so the file test is needed.
    return info.isFile() && info.isExecutable();
}

// Walks both texts in step. For "4.10" and "4.9" the "4." parts match, then the runs "10" and "9"
// differ in length and the longer one is larger. Numbers are never converted, so long runs cannot
// overflow.
int compareNumericText(QStringView a, QStringView b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            qsizetype endA = i;
            qsizetype endB = j;
            while (endA < a.size() && a[endA].isDigit())
                ++endA;
            while (endB < b.size() && b[endB].isDigit())
                ++endB;
            // Leading zeros do not make a number larger.
            while (i < endA - 1 && a[i] == u'0')
                ++i;
            while (j < endB - 1 && b[j] == u'0')
                ++j;
            if (endA - i != endB - j)
                return endA - i < endB - j ? -1 : 1;
            // For runs of equal length without leading zeros, character order is also numeric
            // order.
            if (const int order = a.mid(i, endA - i).compare(b.mid(j, endB - j)); order != 0)
                return order;
            i = endA;
            j = endB;
            continue;
        }
        if (a[i] != b[j])
            return a[i] < b[j] ? -1 : 1;
        ++i;
        ++j;
    }
    // One text is used up here: "4.1" sorts before "4.1.2".
    if (i < a.size())
        return 1;
    return j < b.size() ? -1 : 0;
}

} // namespace lumivarka
