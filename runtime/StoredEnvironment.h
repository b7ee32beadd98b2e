#pragma once

// One item the native runtime left in the app's data folder that the user may
// delete to get the space back: a paper's Python environment (with its data
// and source folders), a paper's R library, or a Python that uv installed.
// Everything listed is rebuilt on demand, so deleting is safe.

#include "runtime/RuntimeResolution.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <expected>
#include <optional>

namespace lumivarka {

struct StoredEnvironment {
    enum class Kind { pythonEnvironment, rLibrary, pythonInterpreter };

    Kind kind = Kind::pythonEnvironment;
    QString path;
    // Folders deleted with the item: the data folder, then the source folder.
    QStringList companions;
    qint64 sizeBytes = 0;
    // When a worker last used the item (recordUse()); for an item never
    // recorded, its folder's modification time.
    QDateTime lastUsed;

    bool operator==(const StoredEnvironment&) const = default;

    QString displayName() const;
    // The paper's UUID for environments and libraries.
    std::optional<QString> paperID() const;

    // Largest first; environments, R libraries, interpreters among equals.
    // Walks every file: run it off the main thread.
    static QList<StoredEnvironment> all(const RuntimeResolution& resolution);
    // The items last used strictly before `now` minus `days`.
    static QList<StoredEnvironment> untouched(const QList<StoredEnvironment>& items, int days, const QDateTime& now);
    static std::optional<QString> interpreterVersion(const QString& folderName);
    // Notes in `folder` that a worker used it now. The folder's own
    // modification time says when its files last changed, not when it was
    // used: a reused environment changes nothing.
    static void recordUse(const QString& folder, const QDateTime& now = QDateTime::currentDateTimeUtc());

    // Deletes the folder, then each companion; stops at the first failure.
    std::expected<void, QString> remove() const;
};

} // namespace lumivarka
