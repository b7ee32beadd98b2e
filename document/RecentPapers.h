#pragma once

// The papers the user opened or saved lately, newest first, for the File
// menu's Open Recent. Kept in the preferences under
// "lumivarka.recentPapers" as a list of absolute package paths, at most
// `maximumCount` of them; the same package never appears twice.
//
// Main thread.

#include <QObject>
#include <QString>
#include <QStringList>

namespace lumivarka {

class PreferencesStore;

class RecentPapers final : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype maximumCount = 10;
    static inline const QString preferenceKey = QStringLiteral("lumivarka.recentPapers");

    explicit RecentPapers(PreferencesStore& preferences, QObject* parent = nullptr);

    // Newest first, as stored: a package moved away since stays listed until
    // the user picks it or clears the list.
    QStringList paths() const;
    // Puts `path` first.
    void note(const QString& path);
    void remove(const QString& path);
    void clear();

Q_SIGNALS:
    void changed();

private:
    void store(const QStringList& paths);

    PreferencesStore& m_preferences;
};

} // namespace lumivarka
