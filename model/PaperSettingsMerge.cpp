#include "model/PaperSettings.h"

#include "platform/Json.h"

#include <QSet>

namespace lumivarka {

namespace {

// The union of two maps, walked side by side in key order so that it costs
// one step per entry and every insertion lands at the end. `resolve` picks
// the value of a key both maps hold (the local value first); `admitOther`
// decides whether a key only the other map holds is taken.
template <typename V, typename Resolve, typename Admit>
QMap<QString, V> united(const QMap<QString, V>& local, const QMap<QString, V>& other, Resolve resolve, Admit admitOther)
{
    QMap<QString, V> result;
    auto mine = local.cbegin();
    auto theirs = other.cbegin();
    while (mine != local.cend() || theirs != other.cend()) {
        if (theirs == other.cend() || (mine != local.cend() && mine.key() < theirs.key())) {
            result.insert(result.cend(), mine.key(), mine.value());
            ++mine;
        } else if (mine == local.cend() || theirs.key() < mine.key()) {
            if (admitOther(theirs.key()))
                result.insert(result.cend(), theirs.key(), theirs.value());
            ++theirs;
        } else {
            result.insert(result.cend(), mine.key(), resolve(mine.value(), theirs.value()));
            ++mine;
            ++theirs;
        }
    }
    return result;
}

template <typename V, typename Resolve>
QMap<QString, V> united(const QMap<QString, V>& local, const QMap<QString, V>& other, Resolve resolve)
{
    return united(local, other, resolve, [](const QString&) { return true; });
}

template <typename V>
QMap<QString, V> unitedKeepingLocal(const QMap<QString, V>& local, const QMap<QString, V>& other)
{
    return united(local, other, [](const V& mine, const V&) -> const V& { return mine; });
}

// A tombstone map only grows: a removal is never forgotten, and the later of
// two removal dates stands.
Tombstones unitedTombstones(const Tombstones& local, const Tombstones& other)
{
    Tombstones result = local;
    result.reserve(local.size() + other.size());
    for (auto it = other.cbegin(); it != other.cend(); ++it) {
        auto mine = result.find(it.key());
        if (mine == result.end())
            result.insert(it.key(), it.value());
        else if (it.value() > *mine)
            *mine = it.value();
    }
    return result;
}

ComputeCache mergedCache(const ComputeCache& local, const ComputeCache& other, const QSet<QString>& live)
{
    ComputeCache result;
    result.values = unitedKeepingLocal(local.values, other.values);
    result.fields = unitedKeepingLocal(local.fields, other.fields);
    result.sourceHashes = unitedKeepingLocal(local.sourceHashes, other.sourceHashes);
    result.dependencyHashes = unitedKeepingLocal(local.dependencyHashes, other.dependencyHashes);

    // Outputs of code cells the manuscript no longer has would only pile up.
    using Images = QList<QByteArray>;
    result.outputImages = united(
        local.outputImages, other.outputImages, [](const Images& mine, const Images&) -> const Images& { return mine; },
        [&](const QString& key) { return live.contains(key); });
    // Figures describe the images they came with; pairing the other copy's
    // figures with the local images would mislabel them.
    using Figures = QList<std::optional<HostFigure>>;
    result.outputFigures = united(
        local.outputFigures, other.outputFigures,
        [](const Figures& mine, const Figures&) -> const Figures& { return mine; },
        [&](const QString& key) { return live.contains(key) && !local.outputImages.contains(key); });
    return result;
}

QStringList mergedRequirements(const QStringList& local, const QStringList& other, const QMap<QString, PinStamp>& pins)
{
    QSet<QString> removed;
    for (auto it = pins.cbegin(); it != pins.cend(); ++it) {
        if (!it->pinned)
            removed.insert(it.key());
    }

    QSet<QString> localNames;
    localNames.reserve(local.size());
    QStringList result;
    result.reserve(local.size() + other.size());
    for (const QString& requirement : local) {
        const QString name = PackageManifest::packageName(requirement);
        localNames.insert(name);
        if (!removed.contains(name))
            result.append(requirement);
    }
    // Only names the local list lacks: where both list a package, the local
    // version condition stands.
    for (const QString& requirement : other) {
        const QString name = PackageManifest::packageName(requirement);
        if (!localNames.contains(name) && !removed.contains(name))
            result.append(requirement);
    }
    return result;
}

PackageManifest mergedPackages(const PackageManifest& local, const PackageManifest& other)
{
    const auto later = [](const PinStamp& mine, const PinStamp& theirs) { return PinStamp::later(mine, theirs); };
    PackageManifest result;
    result.pythonPins = united(local.pythonPins, other.pythonPins, later);
    result.rPins = united(local.rPins, other.rPins, later);
    result.python = mergedRequirements(local.python, other.python, result.pythonPins);
    result.r = mergedRequirements(local.r, other.r, result.rPins);
    return result;
}

// A source both copies link is the local record; dates only decide against a
// tombstone. A local record that its tombstone covers does not hide the other
// copy's: a file linked again after its removal elsewhere stays linked, as a
// reference edited after its deletion does.
QList<DataSourceRef> mergedSources(
    const QList<DataSourceRef>& local, const QList<DataSourceRef>& other, const Tombstones& tombstones)
{
    const auto survives = [&](const DataSourceRef& source, const QString& key) {
        const auto removed = tombstones.constFind(key);
        return removed == tombstones.cend() || source.addedAt > *removed;
    };
    QSet<QString> localKeys;
    localKeys.reserve(local.size());
    QList<DataSourceRef> result;
    result.reserve(local.size() + other.size());
    for (const DataSourceRef& source : local) {
        QString key = source.identityKey();
        if (survives(source, key)) {
            result.append(source);
            localKeys.insert(std::move(key));
        }
    }
    for (const DataSourceRef& source : other) {
        const QString key = source.identityKey();
        if (!localKeys.contains(key) && survives(source, key))
            result.append(source);
    }
    return result;
}

} // namespace

PaperSettings PaperSettings::merged(const PaperSettings& other, const QSet<QString>& liveFingerprints) const
{
    PaperSettings result = *this;

    result.deletedReferences = unitedTombstones(deletedReferences, other.deletedReferences);
    result.references = Reference::mergedList(references, other.references, result.deletedReferences);
    result.citationKeyRenames = united(citationKeyRenames, other.citationKeyRenames,
        [](const CitationKeyRename& mine, const CitationKeyRename& theirs) -> const CitationKeyRename& {
            return theirs.renamedAt > mine.renamedAt ? theirs : mine;
        });
    result.referenceSources = united(referenceSources, other.referenceSources,
        [](const ReferenceSource& mine, const ReferenceSource& theirs) -> const ReferenceSource& {
            return theirs.linkedAt > mine.linkedAt ? theirs : mine;
        });
    // A link is only kept beside the reference it belongs to, under the
    // canonical text of its id. The ids are compared as UUIDs so that only the
    // links, not all references, need their text form.
    if (!result.referenceSources.isEmpty()) {
        QSet<QUuid> ids;
        ids.reserve(result.references.size());
        for (const Reference& reference : std::as_const(result.references))
            ids.insert(reference.id);
        result.referenceSources.removeIf([&](const auto& entry) {
            const std::optional<QUuid> linked = json::parseUuid(entry.key());
            return !linked || !ids.contains(*linked) || json::uuidString(*linked) != entry.key();
        });
    }

    result.deletedSupplements = unitedTombstones(deletedSupplements, other.deletedSupplements);
    result.supplements = Supplement::merged(supplements, other.supplements, result.deletedSupplements);

    result.computeCache = mergedCache(computeCache, other.computeCache, liveFingerprints);
    result.packages = mergedPackages(packages, other.packages);
    result.environment = environment.merged(other.environment);

    result.deletedDataSources = unitedTombstones(deletedDataSources, other.deletedDataSources);
    result.dataSources = mergedSources(dataSources, other.dataSources, result.deletedDataSources);
    result.deletedScriptSources = unitedTombstones(deletedScriptSources, other.deletedScriptSources);
    result.scriptSources = mergedSources(scriptSources, other.scriptSources, result.deletedScriptSources);
    return result;
}

} // namespace lumivarka
