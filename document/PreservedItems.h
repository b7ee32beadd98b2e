#pragma once

// What a save keeps that this version does not understand or could not read:
// top-level package items with names it does not know, top-level keys of
// settings.json it does not know, and the bytes of members that failed to
// decode (the damaged sidecars). Unknown items are read as opaque bytes and
// written back unchanged, so a package survives a round trip through an older
// version of the program.
//
// Nothing here fails or keeps state; any thread may call it on trees it owns.

#include "document/PackageNode.h"

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace lumivarka::package {

// Every regular file under a top-level item of `root` whose name is not a
// known member name, keyed by its path relative to the package with "/"
// between components: a top-level file under its name, a file inside an
// unknown folder under the folder's name, "/" and its path within. An empty
// folder leaves no entry.
FileMap collectUnknownItems(const PackageNode& root);

// Adds the regular files of `node` to `into` under `path` (a file) or under
// `path`, "/" and their path inside it (a directory).
void flattenPackageItem(const PackageNodePtr& node, const QString& path, FileMap& into);

// The paths grouped by their first non-empty component.
QMap<QString, QStringList> groupPathsByFirstComponent(const QStringList& paths);

// Nodes rebuilt from a map made by collectUnknownItems(), by top-level name:
// a path without "/" becomes a file node, paths sharing a first component a
// directory node of that name built from the rest of their paths. A first
// component that is no valid name (such as "..") is left out.
QMap<QString, PackageNodePtr> unknownItemWrappers(const FileMap& items);

// Adds each sidecar (name to bytes) to `root` as a file. A sidecar already in
// the package is never replaced: when `root` holds the name with other bytes,
// the new bytes go under the first free numbered name ("settings.damaged-2.json",
// "-3" …), so every damaged version is kept; bytes already kept under the name
// or a numbered one are not added again.
void addDamagedSidecars(const FileMap& sidecars, PackageNode& root);

// Where addDamagedSidecars() puts `bytes` kept as `name` in `root`: `name`
// or its first free numbered name; nothing when `root` already keeps them.
std::optional<QString> sidecarNameFor(const QString& name, const QByteArray& bytes, const PackageNode& root);

// The name under which `root` keeps, or a save will keep, `bytes` as `name`:
// the one already holding them, else the one sidecarNameFor() gives. Used to
// tell the user where damaged bytes are before they are saved.
QString keptSidecarName(const QString& name, const QByteArray& bytes, const PackageNodePtr& root);

// "settings.json" → "settings.damaged.json", "media" → "media.damaged": the
// name under which a member's damaged original is kept.
QString damagedName(const QString& name);

// When `root` holds `name` as an item of another kind than `wanted` (a file
// where a folder belongs, a folder, link or pipe where a file belongs), moves
// it, whole, to its damaged name (numbered when taken) and returns that name,
// so that writing the member does not destroy it.
std::optional<QString> displaceMismatchedMember(PackageNode& root, const QString& name, PackageNode::Kind wanted);

// The numbered name of the `number`th kept version of a sidecar.
QString numberedSidecarName(const QString& name, int number);

// `newSettings` (the encoded settings.json to write) with the top-level keys of
// `existing` (the settings.json on disk) that are no settings keys added,
// re-serialised indented with sorted keys; a key the new object already holds
// keeps its new value. The new bytes unchanged when there is nothing to carry,
// when either side does not parse as a JSON object, or when `existing` is
// absent.
QByteArray preservingUnknownSettingsKeys(const QByteArray& newSettings, const std::optional<QByteArray>& existing);

// The members of `object` whose key is no settings key.
QJsonObject unknownSettingsEntries(const QJsonObject& object);

} // namespace lumivarka::package
