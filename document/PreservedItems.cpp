/*
 * Converts between package trees and flat maps from path to bytes, and chooses names for damaged
 * members so that they sit beside the good ones. Unknown items are flattened by
 * collectUnknownItems() and rebuilt by unknownItemWrappers(). Damaged bytes go through
 * sidecarNameFor(), which both addDamagedSidecars() and keptSidecarName() use, so the name told to
 * the user follows the same rule as the name written. Unknown settings keys are carried over
 * separately, at the JSON level.
 */
#include "document/PreservedItems.h"

#include "document/PackageFormat.h"
#include "model/PaperSettings.h"
#include "platform/Json.h"
#include "platform/Logging.h"

#include <algorithm>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace lumivarka::package {

namespace {

// Deeper than any tree the package reader builds.
constexpr int maxItemDepth = 256;

// Skips leading slashes; a path of nothing but slashes gives an empty view. The result points into
// the caller's string and must not outlive it.
QStringView firstComponent(QStringView path)
{
    qsizetype start = 0;
    while (start < path.size() && path.at(start) == u'/')
        ++start;
    const qsizetype end = path.indexOf(u'/', start);
    return path.sliced(start, (end < 0 ? path.size() : end) - start);
}

// Builds one level of the tree and calls itself for each folder with the first component cut off.
// For "a.txt", "x/1" and "x/2/3" it makes a file "a.txt" and a folder "x", whose own call gets "1"
// and "2/3".
QMap<QString, PackageNodePtr> wrappersAtDepth(const FileMap& items, int depth)
{
    QMap<QString, PackageNodePtr> wrappers;
    // Bounds the recursion, since paths come from a map and not from a tree of known depth. The
    // folder at the limit is still made, but stays empty.
    if (depth > maxItemDepth) {
        qCWarning(lcDocument) << "Unknown package items nested deeper than" << maxItemDepth << "levels left out";
        return wrappers;
    }
    const QMap<QString, QStringList> groups = groupPathsByFirstComponent(items.keys());
    for (auto group = groups.cbegin(); group != groups.cend(); ++group) {
        const QString& name = group.key();
        if (!PackageNode::isValidName(name)) {
            qCWarning(lcDocument) << "Unknown package item with the unusable name" << name << "left out";
            continue;
        }
        const QStringList& paths = group.value();
        // A file needs a path that is exactly the name and has the group to itself; otherwise the
        // name becomes a folder.
        if (paths.size() == 1 && paths.first() == name) {
            wrappers.insert(name, PackageNode::makeRegularFile(items.value(name), name));
            continue;
        }
        FileMap inner;
        for (const QString& path : paths) {
            // Leaves out a path that is only the folder's name, with or without a slash after it,
            // as nothing would remain to name the inner item.
            if (path.size() > name.size() + 1)
                inner.insert(path.sliced(name.size() + 1), items.value(path));
        }
        PackageNodePtr folder = PackageNode::makeDirectory(name);
        const QMap<QString, PackageNodePtr> children = wrappersAtDepth(inner, depth + 1);
        for (const PackageNodePtr& child : children)
            folder->addChild(child);
        wrappers.insert(name, std::move(folder));
    }
    return wrappers;
}

// Whether `candidate` is numberedSidecarName(name, n) for some n.
bool isNumberedVersion(QStringView candidate, const QString& name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    // A dot at the start does not begin an extension, the same rule as in numberedSidecarName();
    // the two must split names alike.
    const QStringView stem = dot <= 0 ? QStringView(name) : QStringView(name).first(dot);
    const QStringView extension = dot <= 0 ? QStringView() : QStringView(name).sliced(dot);
    // The length test demands at least one character between "-" and the extension, which also
    // keeps the slice below in range. For "settings.damaged.json" the stem is "settings.damaged"
    // and the extension ".json", so "settings.damaged-2.json" leaves the digits "2".
    if (candidate.size() <= stem.size() + 1 + extension.size() || !candidate.startsWith(stem)
        || candidate.at(stem.size()) != u'-' || !candidate.endsWith(extension))
        return false;
    const QStringView digits = candidate.sliced(stem.size() + 1, candidate.size() - stem.size() - 1 - extension.size());
    return std::ranges::all_of(digits, [](QChar c) { return c >= u'0' && c <= u'9'; });
}

} // namespace

FileMap collectUnknownItems(const PackageNode& root)
{
    FileMap items;
    const QSet<QString>& known = knownPackageMemberNames();
    for (auto it = root.children().cbegin(); it != root.children().cend(); ++it) {
        if (!known.contains(it.key()))
            flattenPackageItem(it.value(), it.key(), items);
    }
    return items;
}

void flattenPackageItem(const PackageNodePtr& node, const QString& path, FileMap& into)
{
    // Without recursion: the depth of a tree is bounded by its reader, not here.
    std::vector<std::pair<PackageNodePtr, QString>> pending{{node, path}};
    while (!pending.empty()) {
        // Moved out before the pop, because adding children below may reallocate the vector.
        auto [current, currentPath] = std::move(pending.back());
        pending.pop_back();
        if (!current)
            continue;
        if (std::optional<QByteArray> contents = current->regularFileContents()) {
            into.insert(currentPath, std::move(*contents));
            continue;
        }
        for (auto it = current->children().cbegin(); it != current->children().cend(); ++it)
            pending.emplace_back(it.value(), currentPath + u'/' + it.key());
    }
}

QMap<QString, QStringList> groupPathsByFirstComponent(const QStringList& paths)
{
    QMap<QString, QStringList> groups;
    for (const QString& path : paths) {
        const QStringView first = firstComponent(path);
        if (!first.isEmpty())
            groups[first.toString()].append(path);
    }
    return groups;
}

QMap<QString, PackageNodePtr> unknownItemWrappers(const FileMap& items)
{
    return wrappersAtDepth(items, 0);
}

QString numberedSidecarName(const QString& name, int number)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString suffix = u'-' + QString::number(number);
    // "settings.damaged.json" with 2 gives "settings.damaged-2.json"; a name with no dot, or only
    // a leading one, gets the number at its end.
    if (dot <= 0)
        return name + suffix;
    return name.first(dot) + suffix + name.sliced(dot);
}

std::optional<QString> sidecarNameFor(const QString& name, const QByteArray& bytes, const PackageNode& root)
{
    if (!root.child(name))
        return name;
    // The name is taken: keep these bytes beside the earlier versions,
    // unless one of them already holds them.
    for (auto child = root.children().cbegin(); child != root.children().cend(); ++child) {
        // A folder or other item without file contents compares unequal to any bytes, even empty
        // ones, so it takes up a name but never counts as a kept copy.
        if ((child.key() == name || isNumberedVersion(child.key(), name))
            && child.value()->regularFileContents() == bytes)
            return std::nullopt;
    }
    // Numbers start at 2, the unnumbered name being the first version.
    int number = 2;
    while (root.child(numberedSidecarName(name, number)))
        ++number;
    return numberedSidecarName(name, number);
}

QString keptSidecarName(const QString& name, const QByteArray& bytes, const PackageNodePtr& root)
{
    if (!root || !root->isDirectory())
        return name;
    if (std::optional<QString> free = sidecarNameFor(name, bytes, *root))
        return *free;
    // No free name was given, so some child already holds these bytes; the plain name is tried
    // before the numbered ones.
    if (root->childContents(name) == bytes)
        return name;
    for (auto child = root->children().cbegin(); child != root->children().cend(); ++child) {
        if (isNumberedVersion(child.key(), name) && child.value()->regularFileContents() == bytes)
            return child.key();
    }
    return name;
}

QString damagedName(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    // ".hidden" becomes ".hidden.damaged", as its leading dot starts no extension.
    if (dot <= 0)
        return name + u".damaged"_s;
    return name.first(dot) + u".damaged"_s + name.sliced(dot);
}

std::optional<QString> displaceMismatchedMember(PackageNode& root, const QString& name, PackageNode::Kind wanted)
{
    const PackageNodePtr member = root.child(name);
    if (!member || member->kind() == wanted)
        return std::nullopt;
    const QString base = damagedName(name);
    QString target = base;
    // The number goes before the last dot of the damaged name: when "media.damaged" is taken, the
    // next try is "media-2.damaged".
    for (int number = 2; root.child(target); ++number)
        target = numberedSidecarName(base, number);
    // The target is settled before the tree changes, and the item leaves its old name free for the
    // member about to be written.
    root.removeChild(name);
    root.addChild(member->withName(target));
    return target;
}

void addDamagedSidecars(const FileMap& sidecars, PackageNode& root)
{
    for (auto it = sidecars.cbegin(); it != sidecars.cend(); ++it) {
        // Each name is looked up in the tree as it stands now, so sidecars added earlier in this
        // loop count as taken too.
        if (std::optional<QString> name = sidecarNameFor(it.key(), it.value(), root))
            root.addChild(PackageNode::makeRegularFile(it.value(), *name));
    }
}

QJsonObject unknownSettingsEntries(const QJsonObject& object)
{
    QJsonObject unknown;
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (!PaperSettings::isSettingsKey(it.key()))
            unknown.insert(it.key(), it.value());
    }
    return unknown;
}

QByteArray preservingUnknownSettingsKeys(const QByteArray& newSettings, const std::optional<QByteArray>& existing)
{
    if (!existing)
        return newSettings;
    const std::expected<QJsonObject, json::ParseError> onDisk = json::parseObject(*existing);
    if (!onDisk)
        return newSettings;
    const QJsonObject carried = unknownSettingsEntries(*onDisk);
    // Returning here keeps the new bytes exactly as encoded; they are parsed and written out again
    // only when a key must be carried.
    if (carried.isEmpty())
        return newSettings;
    std::expected<QJsonObject, json::ParseError> merged = json::parseObject(newSettings);
    if (!merged)
        return newSettings;
    for (auto it = carried.constBegin(); it != carried.constEnd(); ++it) {
        // If both sides hold the same unknown key, 1 on disk and 2 in the new object, the 2 stays.
        if (!merged->contains(it.key()))
            merged->insert(it.key(), it.value());
    }
    return json::toIndentedBytes(*merged);
}

} // namespace lumivarka::package
