#pragma once

// The People library: the user's app-wide list of people (the user and
// regular co-authors) and an optional library logo. It lives in the
// preferences, outside every paper; papers take independent copies of its
// people and never refer back to it.
//
// Stored under "lumivarka.authorLibrary" as one compact JSON object:
// "people" (the people in their JSON form), "meID" (when set) and "logo"
// (when set) with its "fileExtension" and "data" always written as "": the
// logo bytes live only in the logo file (AuthorLibraryStore::logoFileURL()).
//
// Loading never fails. Each key is read on its own. A value that is not a
// JSON object reads as the empty library; a person that cannot be read is
// left out while the others are kept. In both cases the stored text is
// copied once to "lumivarka.authorLibrary.damaged" (an earlier copy stays),
// so the next save, which rewrites the main key, loses nothing.

#include "document/FileError.h"
#include "model/AuthorEntry.h"
#include "platform/PreferencesStore.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>

#include <expected>
#include <optional>

namespace lumivarka {

struct LibraryLogo {
    // As picked: may carry a leading dot or upper case ("png", ".JPG").
    QString fileExtension;
    QByteArray data;

    bool operator==(const LibraryLogo&) const = default;
};

struct AuthorLibrary {
    static const QString preferenceKey;

    // In the user's order.
    QList<AuthorEntry> people;
    // The person who is the user; none when not chosen.
    std::optional<QUuid> meID;
    std::optional<LibraryLogo> logo;

    bool operator==(const AuthorLibrary&) const = default;

    // The library as last saved in `defaults`, with the logo bytes read from
    // `logoPath` when the stored value leaves them out. A logo whose file is
    // missing or empty is dropped.
    static AuthorLibrary load(PreferencesStore& defaults, const QString& logoPath);

    // When `writeLogo`, first writes the logo bytes to `logoPath` atomically
    // (creating its folder) or removes the file when there is no logo; a
    // failure there leaves the preference value unchanged. Then stores the
    // library without logo bytes.
    std::expected<void, FileError> save(PreferencesStore& defaults, const QString& logoPath, bool writeLogo) const;

    // The stored form: logo bytes as they are in memory (save() empties them).
    QJsonObject toJson() const;

    // The first person whose id is meID.
    std::optional<AuthorEntry> me() const;
    std::optional<AuthorEntry> freshCopyOfMe() const;
    // me first, then everybody else in stored order.
    QList<AuthorEntry> peopleMeFirst() const;
};

} // namespace lumivarka
