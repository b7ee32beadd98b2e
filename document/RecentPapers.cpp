/*
 * Edits the recent list by reading it from the preferences, changing a copy and writing that back
 * through store(); the object caches no list of its own.
 */
#include "document/RecentPapers.h"

#include "platform/PreferencesStore.h"

#include <QDir>

namespace lumivarka {

RecentPapers::RecentPapers(PreferencesStore& preferences, QObject* parent)
    : QObject(parent)
    , m_preferences(preferences)
{
}

QStringList RecentPapers::paths() const
{
    QStringList paths = m_preferences.stringListValue(preferenceKey).value_or(QStringList{});
    // Empty entries go before the cut, so they use up none of the ten places.
    paths.removeAll(QString());
    return paths.mid(0, maximumCount);
}

void RecentPapers::note(const QString& path)
{
    const QString clean = QDir::cleanPath(path);
    QStringList paths = this->paths();
    // Removing first makes a repeat a move: noting B in [A, B] stores [B, A].
    paths.removeAll(clean);
    paths.prepend(clean);
    store(paths.mid(0, maximumCount));
}

void RecentPapers::remove(const QString& path)
{
    QStringList paths = this->paths();
    if (paths.removeAll(QDir::cleanPath(path)) > 0)
        store(paths);
}

void RecentPapers::clear()
{
    store({});
}

void RecentPapers::store(const QStringList& paths)
{
    if (paths.isEmpty())
        m_preferences.remove(preferenceKey);
    else
        m_preferences.setStringList(preferenceKey, paths);
    // Another window of another process may list papers too; the file is
    // the one place both read.
    m_preferences.sync();
    // Emitted after the write, so a listener calling paths() reads the new list.
    Q_EMIT changed();
}

} // namespace lumivarka
