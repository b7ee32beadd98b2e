#pragma once

// The packages a paper's code needs, per language, with the user's last add or
// remove decision per package name.
//
// A list entry is a requirement text kept exactly as the user or the installer
// gave it ("numpy", "pandas>=2"). Its package name is the name that
// packageSpecFromRequirement() reads from it, or the whole entry text when that
// reads nothing; pins are keyed by that name. A removal leaves a pin with
// `pinned` false behind, so that merging with another copy of the paper does
// not bring the package back from there.

#include "model/ComputeLanguage.h"
#include "model/InstalledPackage.h"
#include "model/PackageSpec.h"

#include "platform/Date.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace lumivarka {

// One add or remove decision: `pinned` is true after the package was added or
// recorded as installed, false after it was removed.
struct PinStamp {
    bool pinned = false;
    Date at;

    bool operator==(const PinStamp&) const = default;

    // The first stamp unless the second is strictly later: equal dates keep the first.
    static PinStamp later(const PinStamp& first, const PinStamp& second);

    // Strict: "pinned" (bool) and "at" (date) are both required, else nothing,
    // and the pin map holding the stamp fails with it.
    static std::optional<PinStamp> fromJson(const QJsonValue& source);
    QJsonObject toJson() const;
};

struct PackageManifest {
    QStringList python; // in the order added
    QStringList r;
    QMap<QString, PinStamp> pythonPins;
    QMap<QString, PinStamp> rPins;

    bool operator==(const PackageManifest&) const = default;

    // The name a requirement text is listed and pinned under.
    static QString packageName(const QString& requirement);

    // Operations for LaTeX change nothing: it has no package list.

    // Appends the text unchanged unless an entry with its package name is
    // listed already (whatever its version condition), and pins the name as
    // added at `at`.
    void addPackage(const QString& requirement, ComputeLanguage language, Date at);
    // Removes every entry with the package name of `requirement`, whatever its
    // version condition, and pins the name as removed at `at`.
    void removePackage(const QString& requirement, ComputeLanguage language, Date at);
    // Lists the packages the user installed directly that the list lacks:
    // top-level ones, not installed in editable mode, whose name no entry that
    // reads as a requirement has. They are appended in report order and pinned
    // as added at `now`. True when anything was added.
    bool recordInstalled(const QList<InstalledPackage>& installed, ComputeLanguage language, Date now = Date::now());

    // The entries of the language's list that read as requirements, in list
    // order; others are left out. Empty for LaTeX.
    QList<PackageSpec> requirements(ComputeLanguage language) const;

    // Each key on its own: the lists are read element by element (non-text
    // elements stepped over) and fall back to empty; each pin map is read as a
    // whole and falls back to empty, also when one stamp is unreadable. Only a
    // value that is not an object fails.
    static std::optional<PackageManifest> fromJson(const QJsonValue& source);
    // All four keys, always.
    QJsonObject toJson() const;
};

} // namespace lumivarka
