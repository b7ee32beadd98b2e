/*
 * Keeps one path and verdict per language behind a mutex, so recording and lookups may come from
 * different threads. A new verdict replaces the language's old entry, whatever path that was
 * about.
 */
#include "runtime/RuntimeCompatibilityCache.h"

namespace lumivarka {

RuntimeCompatibilityCache& RuntimeCompatibilityCache::shared()
{
    static RuntimeCompatibilityCache cache;
    return cache;
}

void RuntimeCompatibilityCache::record(const RuntimeConnectionStatus& status, ComputeLanguage language)
{
    QMutexLocker locker(&m_lock);
    if (const auto* ready = std::get_if<RuntimeConnectionStatus::Ready>(&status.value))
        m_entries.insert(language, {ready->path, true});
    else if (const auto* invalid = std::get_if<RuntimeConnectionStatus::Invalid>(&status.value))
        m_entries.insert(language, {invalid->path, false});
}

std::optional<bool> RuntimeCompatibilityCache::lookup(ComputeLanguage language, const QString& path) const
{
    QMutexLocker locker(&m_lock);
    const auto found = m_entries.constFind(language);
    // After a probe of /opt/a, a question about /opt/b gets no verdict, since the entry says
    // nothing about that file.
    if (found == m_entries.constEnd() || found->path != path)
        return std::nullopt;
    return found->ready;
}

void RuntimeCompatibilityCache::clear()
{
    QMutexLocker locker(&m_lock);
    m_entries.clear();
}

} // namespace lumivarka
