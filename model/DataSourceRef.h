#pragma once

// A data or script file outside the package that the paper links to. The link
// is kept as a bookmark (see platform/Bookmark.h) so that only the user who
// made it can follow it; in a received paper it resolves to nothing until the
// file is linked again.

#include "platform/Date.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

namespace lumivarka {

class BookmarkKey;

struct DataSourceRef {
    QUuid id = QUuid::createUuid();
    QString name; // the file's name
    QByteArray bookmark;
    // "python", "r" or "latex": the raw value of the language the file belongs to.
    QString languageRaw = QStringLiteral("python");
    Date addedAt = Date::unixEpoch();
    std::optional<QString> contentHash; // absent until one is recorded

    bool operator==(const DataSourceRef&) const = default;

    // `languageRaw`, a line feed and `name`: two links with the same key are
    // the same source for removal and for merging, whatever their ids.
    QString identityKey() const;

    // Where the file sits in a project folder: "/src/" and the name for a
    // script of its language (".py" for Python and unknown languages, ".r" for
    // R, compared without case; LaTeX has none), else "/data/" and the name.
    QString projectPath() const;

    // The linked file, when the bookmark still verifies and the file is still
    // there. An empty bookmark gives nothing without touching the file system.
    std::optional<QUrl> resolvedURL() const;
    std::optional<QUrl> resolvedURL(const BookmarkKey& key) const;

    // Each key on its own: a missing or unreadable id gets a new one, the name
    // is empty, the bookmark empty, the language "python", the date the Unix
    // epoch and the content hash absent. Only a value that is not an object fails.
    static std::optional<DataSourceRef> fromJson(const QJsonValue& source);
    // "contentHash" is left out when absent; the other five keys are always written.
    QJsonObject toJson() const;
};

} // namespace lumivarka
