/*
 * Searches a fixed order of places for the Python interpreter, the worker script and uv, and runs
 * an interpreter to learn its version. The lookups work from the RuntimeResolution given at
 * construction and test the disk each time, so a tool installed or removed meanwhile is noticed on
 * the next call. Availability and the default version both build on python(), so they describe the
 * interpreter it would return. The functions at the end check an interpreter the user picked
 * instead.
 */
#include "runtime/PythonResolver.h"

#include "runtime/RuntimeCompatibilityCache.h"
#include "runtime/RuntimeLog.h"
#include "runtime/RuntimeToolRun.h"

#include <QFileInfo>
#include <QMutex>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace lumivarka {

std::optional<QString> PythonResolver::environmentOverride(
    const QString& name, bool requireExecutable, bool logIfMissing) const
{
    return m_resolution.environmentOverride(name, requireExecutable, logIfMissing, u"WASM"_s);
}

std::optional<QString> PythonResolver::customPython() const
{
    return m_resolution.executablePreference(customPythonPathKey);
}

std::optional<QString> PythonResolver::managedPython() const
{
    // The root is optional; without one there is no managed interpreter.
    const auto root = m_resolution.managedRuntimeRoot();
    if (root && isExecutableFile(*root + u"/python/bin/python3"_s))
        return *root + u"/python/bin/python3"_s;
    return std::nullopt;
}

// The first usable hit wins, so an override hides the user's choice, which in turn hides the
// managed runtime. An unusable entry falls through to the next place.
std::optional<QString> PythonResolver::python() const
{
    if (auto found = environmentOverride(u"LUMIVARKA_PYTHON"_s, true, false))
        return found;
    if (auto found = customPython())
        return found;
    if (auto found = managedPython())
        return found;
    QStringList candidates;
    // With no resource folder these would turn into paths under "/", such as /python/bin/python3.
    if (!m_resolution.resourceFolder.isEmpty())
        candidates << m_resolution.resourceFolder + u"/python/bin/python3"_s
                   << m_resolution.resourceFolder + u"/native-runtime/python/bin/python3"_s;
    candidates << m_resolution.systemPythonCandidates;
    for (const QString& candidate : std::as_const(candidates))
        if (isExecutableFile(candidate))
            return candidate;
    return std::nullopt;
}

std::optional<QString> PythonResolver::workerScript() const
{
    // A script only has to exist, since the interpreter reads it; the interpreter and uv must be
    // executable.
    if (auto found = environmentOverride(u"LUMIVARKA_WORKER"_s, false, true))
        return found;
    const QString bundled = m_resolution.resourceFolder + u"/workers/lumivarka_worker.py"_s;
    if (!m_resolution.resourceFolder.isEmpty() && QFileInfo::exists(bundled))
        return bundled;
    return std::nullopt;
}

std::optional<QString> PythonResolver::uv() const
{
    if (auto found = environmentOverride(u"LUMIVARKA_UV"_s, true, false))
        return found;
    // The managed uv comes before the shipped ones, and the system's candidates come last.
    QStringList candidates;
    if (const auto root = m_resolution.managedRuntimeRoot())
        candidates << *root + u"/uv"_s;
    if (!m_resolution.resourceFolder.isEmpty())
        candidates << m_resolution.resourceFolder + u"/uv"_s << m_resolution.resourceFolder + u"/native-runtime/uv"_s;
    candidates << m_resolution.uvCandidates;
    for (const QString& candidate : std::as_const(candidates))
        if (isExecutableFile(candidate))
            return candidate;
    return std::nullopt;
}

bool PythonResolver::isNativeAvailable(ComputeLanguage language) const
{
    if (language != ComputeLanguage::python || !workerScript())
        return false;
    const auto interpreter = python();
    if (!interpreter)
        return false;
    // No recorded verdict counts as available; only a stored negative one rules the interpreter
    // out.
    return RuntimeCompatibilityCache::shared().lookup(ComputeLanguage::python, *interpreter).value_or(true);
}

std::optional<QString> PythonResolver::defaultPythonVersion() const
{
    // One interpreter path and its version; replaced, never cleared, when
    // another path answers.
    static QMutex lock;
    static std::pair<QString, QString> remembered;
    const auto interpreter = python();
    if (!interpreter)
        return std::nullopt;
    {
        // Held only for the lookup, not while the interpreter runs, so a slow start doesn't block
        // other callers. Two threads may then both run it, and the later answer replaces the
        // earlier.
        const QMutexLocker locked(&lock);
        if (remembered.first == *interpreter)
            return remembered.second;
    }
    const auto output = runRuntimeTool(
        *interpreter, {u"-c"_s, u"import sys; print('%d.%d.%d' % sys.version_info[:3])"_s}, std::nullopt, 60s);
    // A failure isn't remembered, so the next call runs the interpreter again.
    if (output.timedOut || output.status != 0 || output.text.trimmed().isEmpty())
        return std::nullopt;
    const QMutexLocker locked(&lock);
    remembered = {*interpreter, output.text.trimmed()};
    return remembered.second;
}

std::optional<QString> pythonInterpreterIn(const QString& picked)
{
    const QFileInfo info(picked);
    if (!info.exists())
        return std::nullopt;
    // A folder is searched for python3 before python, and the path returned keeps the folder as
    // picked.
    if (info.isDir()) {
        for (const QString& name : {u"/bin/python3"_s, u"/bin/python"_s})
            if (isExecutableFile(picked + name))
                return picked + name;
        return std::nullopt;
    }
    if (isExecutableFile(picked))
        return picked;
    return std::nullopt;
}

std::optional<QString> runnablePythonVersion(const QString& interpreter)
{
    const auto output = runRuntimeTool(interpreter,
        {u"-c"_s,
            u"import sys; print('%d.%d.%d' % sys.version_info[:3]); sys.exit(0 if sys.version_info >= (3, 9) else 3)"_s},
        std::nullopt, 30s);
    if (output.timedOut || output.status != 0)
        return std::nullopt;
    const QStringList lines = output.text.trimmed().split(u'\n', Qt::SkipEmptyParts);
    if (lines.isEmpty())
        return std::nullopt;
    // The last line is the script's own, so anything printed during startup is passed over.
    return lines.last();
}

} // namespace lumivarka
