/*
 * Finds Rscript and the R worker script, and lists the R versions installed side by side. Without
 * a pin, the search goes from the override and the user's choice through the managed and shipped
 * runtimes to the system's candidates. With a pin, only the list of installed versions is
 * consulted. Lookups read the disk on each call and only the compatibility verdict comes from a
 * shared cache.
 */
#include "runtime/RResolver.h"

#include "runtime/RuntimeCompatibilityCache.h"
#include "runtime/RuntimeLog.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace lumivarka {

std::optional<QString> RResolver::environmentOverride(
    const QString& name, bool requireExecutable, bool logIfMissing) const
{
    return m_resolution.environmentOverride(name, requireExecutable, logIfMissing, u"WebR"_s);
}

std::optional<QString> RResolver::customRscript() const
{
    return m_resolution.executablePreference(customRscriptPathKey);
}

// An override or a choice that isn't usable doesn't end the search; the next place is tried.
std::optional<QString> RResolver::rscript() const
{
    if (auto found = environmentOverride(u"LUMIVARKA_RSCRIPT"_s, true, false))
        return found;
    if (auto found = customRscript())
        return found;
    QStringList candidates;
    if (const auto root = m_resolution.managedRuntimeRoot())
        candidates << *root + u"/R/bin/Rscript"_s;
    // Skipped without a resource folder, since the paths would otherwise start at "/R" and
    // "/native-runtime".
    if (!m_resolution.resourceFolder.isEmpty())
        candidates << m_resolution.resourceFolder + u"/R/bin/Rscript"_s
                   << m_resolution.resourceFolder + u"/native-runtime/R/bin/Rscript"_s;
    candidates << m_resolution.rscriptCandidates;
    for (const QString& candidate : std::as_const(candidates))
        if (isExecutableFile(candidate))
            return candidate;
    return std::nullopt;
}

std::optional<QString> RResolver::workerScript() const
{
    // The script needs no execute permission because Rscript is given it to read. Misses of this
    // variable are logged, unlike those for Rscript.
    if (auto found = environmentOverride(u"LUMIVARKA_R_WORKER"_s, false, true))
        return found;
    const QString bundled = m_resolution.resourceFolder + u"/workers/lumivarka_worker.R"_s;
    if (!m_resolution.resourceFolder.isEmpty() && QFileInfo::exists(bundled))
        return bundled;
    return std::nullopt;
}

bool RResolver::isNativeAvailable(ComputeLanguage language) const
{
    if (language != ComputeLanguage::r || !workerScript())
        return false;
    const auto found = rscript();
    if (!found)
        return false;
    // An Rscript without a recorded verdict counts as usable.
    return RuntimeCompatibilityCache::shared().lookup(ComputeLanguage::r, *found).value_or(true);
}

QList<InstalledRVersion> RResolver::installedVersions() const
{
    const QDir folder(m_resolution.rVersionsFolder);
    // Checked explicitly because a QDir made from an empty path means the current directory.
    if (m_resolution.rVersionsFolder.isEmpty() || !folder.exists())
        return {};
    // Keyed by the resolved folder, so one R reached by two names counts once.
    QMap<QString, InstalledRVersion> byResolvedPath;
    QStringList order;
    const auto entries = folder.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        const QString candidate = entry.absoluteFilePath() + u"/bin/Rscript"_s;
        // A linked folder such as "current" pointing at 4.4.1 would list the same R again under a
        // name that isn't a version.
        if (!isExecutableFile(candidate) || entry.isSymLink())
            continue;
        const QString resolved = entry.canonicalFilePath();
        // The map sorts by path, so this list keeps the order in which folders were read. A
        // repeated folder keeps its place while its entry is replaced.
        if (!byResolvedPath.contains(resolved))
            order << resolved;
        byResolvedPath.insert(resolved, {entry.fileName(), candidate});
    }
    QList<InstalledRVersion> versions;
    for (const QString& key : std::as_const(order))
        versions << byResolvedPath.value(key);
    // Compares the folder names as numbers, so 4.10.0 comes before 4.9.3. Names that compare equal
    // stay in the order they were read.
    std::stable_sort(versions.begin(), versions.end(), [](const InstalledRVersion& a, const InstalledRVersion& b) {
        return compareNumericText(a.version, b.version) > 0;
    });
    return versions;
}

std::expected<QString, ComputeError> RResolver::rscript(const std::optional<QString>& pinnedVersion) const
{
    if (pinnedVersion) {
        // The pin must equal the folder's name exactly: "4.3" doesn't select 4.3.1.
        for (const InstalledRVersion& installed : installedVersions())
            if (installed.version == *pinnedVersion)
                return installed.rscript;
        // A missing pinned version is an error, never a quiet switch to the default R, so the
        // paper doesn't run on a version it didn't ask for.
        return std::unexpected(
            ComputeError::unsupported(u"R %1 isn't installed on this computer — install it "
                                      u"beside the system's R under /opt/R (versions install "
                                      u"side by side), or clear the pin in the package drawer."_s.arg(*pinnedVersion)));
    }
    if (auto found = rscript())
        return *found;
    return std::unexpected(ComputeError::unsupported(u"The native R runtime isn't available."_s));
}

} // namespace lumivarka
