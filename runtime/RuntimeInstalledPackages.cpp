/*
 * Turns the text output of package tools into one sorted package list. The names read from a
 * dependency tree serve as the set that decides which rows of the JSON listing are marked
 * top-level, so the tree has to be parsed first.
 */
#include "runtime/RuntimeInstalledPackages.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace lumivarka {

QList<InstalledPackage> installedPackagesFromPipList(const QByteArray& json, const QSet<QString>& topLevelNames)
{
    const QJsonDocument document = QJsonDocument::fromJson(json);
    // Text that does not parse yields a null document and ends here as well, so an empty result
    // can mean either no packages or an unreadable listing.
    if (!document.isArray())
        return {};
    QList<InstalledPackage> packages;
    for (const QJsonValue& value : document.array()) {
        const QJsonObject row = value.toObject();
        const QJsonValue name = row.value(u"name"_s);
        const QJsonValue version = row.value(u"version"_s);
        const QJsonValue editable = row.value(u"editable_project_location"_s);
        // A row that is no object became an empty one above, so the type checks are safe to run on
        // it. A missing editable location is undefined and allowed, but a number there is not.
        if (!value.isObject() || !name.isString() || !version.isString()
            || !(editable.isString() || editable.isNull() || editable.isUndefined()))
            return {};
        packages << InstalledPackage{name.toString(), version.toString(), topLevelNames.contains(name.toString()),
            editable.isString() ? std::optional(editable.toString()) : std::nullopt};
    }
    sortInstalledPackages(packages);
    return packages;
}

QSet<QString> topLevelPackageNames(QStringView tree)
{
    QSet<QString> names;
    for (QStringView line : tree.split(u'\n', Qt::SkipEmptyParts)) {
        // Empty pieces are kept, so an indented line splits into more than two. "numpy v1.26.4"
        // gives two pieces and counts; "numpy v1.26.4 (*)" gives three and does not.
        const auto pieces = line.split(u' ');
        if (pieces.size() != 2 || pieces.at(0).isEmpty() || pieces.at(1).size() < 2)
            continue;
        if (pieces.at(1).front() == u'v' && pieces.at(1).at(1).isNumber())
            names.insert(pieces.at(0).toString());
    }
    return names;
}

void sortInstalledPackages(QList<InstalledPackage>& packages)
{
    std::stable_sort(packages.begin(), packages.end(), [](const InstalledPackage& a, const InstalledPackage& b) {
        if (a.isTopLevel != b.isTopLevel)
            return a.isTopLevel;
        return a.name.toLower() < b.name.toLower();
    });
}

} // namespace lumivarka
