#pragma once

// Which papers the app has opened, for naming them where only their id is
// known (the per-paper runtime environments in Settings): for each paper id
// its title, its package file name and when it was recorded. It keeps no
// locations and is not used to reopen papers.
//
// Stored under "lumivarka.documentRegistry" as one compact JSON object,
// {"entries": {"<UUID>": {"title": …, "fileName": …, "lastSeen": …}}}, with
// "fileName" left out when there is none and "lastSeen" in seconds since
// 2001. There is no owner in memory: every call reads the stored value, and
// record() writes it back when something changed.
//
// Reading is tolerant per entry: an entry that is not an object with a text
// "title", a number "lastSeen" and, when present and not null, a text
// "fileName" is left out and the others are kept. A value that is not JSON or
// has no "entries" object reads as empty. Whenever something was left out the
// stored text is first copied to "lumivarka.documentRegistry.damaged" (an
// earlier copy stays), so the next record() loses nothing for good.
//
// Main thread.

#include "platform/Date.h"
#include "platform/PreferencesStore.h"

#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

namespace lumivarka {

struct DocumentRegistry {
    static const QString preferenceKey;

    struct Entry {
        // As the window showed it ("Untitled" for a paper without title).
        QString title;
        // The package's file name without extension; none before the first save.
        std::optional<QString> fileName;
        Date lastSeen;

        bool operator==(const Entry&) const = default;
    };

    // Keyed by the paper's settings id in upper-case text form.
    QMap<QString, Entry> entries;

    bool operator==(const DocumentRegistry&) const = default;

    static DocumentRegistry load(PreferencesStore& defaults);
    void save(PreferencesStore& defaults) const;

    // Records the paper unless its entry already has this title and file name
    // (then even lastSeen stays as it was). `fileURL` is the package location;
    // empty for a paper that has never been saved.
    static void record(const QUuid& documentID, const QString& title, const QUrl& fileURL, PreferencesStore& defaults);

    // The stored title, trimmed, unless it is blank or "Untitled"; then the
    // file name, which may be none.
    std::optional<QString> displayTitle(const QUuid& documentID) const;

    QJsonObject toJson() const;
};

} // namespace lumivarka
