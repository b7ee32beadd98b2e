#pragma once

// The runtimes a paper was written against: the Python and R versions it pins
// and, per language, a lock text listing every installed package with its
// exact version. Each value travels with the date it was last set or cleared,
// so that two copies edited on different machines merge pair by pair; a value
// never moves without its date. A new record has all eight fields absent.

#include "model/InstalledPackage.h"
#include "platform/Date.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <QList>
#include <QStringView>

#include <optional>
#include <utility>

namespace lumivarka {

struct ComputeEnvironment {
    std::optional<QString> pythonVersion;
    std::optional<Date> pythonVersionAt;
    std::optional<QString> rVersion;
    std::optional<Date> rVersionAt;
    std::optional<QString> pythonLock;
    std::optional<Date> pythonLockAt;
    std::optional<QString> rLock;
    std::optional<Date> rLockAt;

    bool operator==(const ComputeEnvironment&) const = default;

    // This record is the local copy. For each (value, date) pair the other
    // copy's pair replaces the local one, absent value included, when its
    // date is strictly later; an absent date counts as 1970-01-01T00:00:00Z, so
    // an undated value never replaces a dated one. When both pairs carry the
    // same date but different values, the greater value wins (a text above
    // no value, texts in UTF-16 order), so both copies merge to the same pair
    // whichever of them merges first; two undated pairs keep the local one.
    ComputeEnvironment merged(const ComputeEnvironment& other) const;

    // Lock texts: one "name==version" entry per line, lines ended by a
    // bare LF (a CR LF pair ends no line). Blank lines and lines whose first non-space character is "#" are
    // skipped when reading; the program writes no final LF.

    // One line, trimmed of spaces and tabs (not CR): exactly one "==" between
    // a package name and a version that begins with an ASCII letter or digit
    // and holds no character outside a version's. Nothing otherwise.
    static std::optional<std::pair<QString, QString>> lockEntry(QStringView line);
    // The valid entries of a lock text, in line order, duplicates kept.
    static QList<std::pair<QString, QString>> lockEntries(QStringView lock);
    // The valid entries, one per line; nothing when there is none.
    static std::optional<QString> normalizedLock(QStringView lock);
    // The lock of installed packages with a name and a version, editable
    // installs left out, sorted by lower-cased name (ties keep their order);
    // nothing when no package is left.
    static std::optional<QString> lockText(const QList<InstalledPackage>& packages);

    // Each key on its own: a missing, null or mistyped member leaves its field
    // absent. Only a value that is not an object fails.
    static std::optional<ComputeEnvironment> fromJson(const QJsonValue& source);
    // Absent fields are left out, never written as null.
    QJsonObject toJson() const;
};

// A version pin: one to three non-empty dot-separated runs of ASCII digits
// ("3", "3.12", "4.3.2"). Digits of other scripts and numeric symbols are
// refused: the pin names an interpreter folder and reaches shell-free but
// ASCII-only tools.
bool isDottedVersionNumber(QStringView text);
// True when the text holds a character other than an ASCII letter or digit,
// ".", "+", "!", "_" or "-"; false for the empty text.
bool containsNonVersionCharacter(QStringView text);

} // namespace lumivarka
