/*
 * Keeps, for each language with packages, a list of requirements and a map of dated stamps saying
 * whether a name was last pinned or removed. Adding, removing and recording installed packages
 * change the list and the stamps together, and a removal leaves its stamp behind after the entry
 * has gone. Names are compared with samePackageName() under the rules of the language, while the
 * map itself is keyed by exact spelling. LaTeX has neither list nor stamps, so changes to it do
 * nothing and queries come back empty.
 */
#include "model/PackageManifest.h"

#include "model/PackageNames.h"

#include "platform/Json.h"

#include <QSet>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

// Keys of the stored form, shared by reading and writing. Renaming one makes the values stored
// under the old key read as missing.
const QString pinnedKey = u"pinned"_s;
const QString atKey = u"at"_s;
const QString pythonKey = u"python"_s;
const QString rKey = u"r"_s;
const QString pythonPinsKey = u"pythonPins"_s;
const QString rPinsKey = u"rPins"_s;

// Points into the manifest it was taken from, so it must not outlive it. Both pointers are set or
// both are null, which is why callers test `list` alone.
struct LanguageParts {
    QStringList* list = nullptr;
    QMap<QString, PinStamp>* pins = nullptr;
};

LanguageParts partsFor(PackageManifest& manifest, ComputeLanguage language)
{
    switch (language) {
    case ComputeLanguage::python:
        return {&manifest.python, &manifest.pythonPins};
    case ComputeLanguage::r:
        return {&manifest.r, &manifest.rPins};
    case ComputeLanguage::latex:
        break;
    }
    return {};
}

const QStringList* listFor(const PackageManifest& manifest, ComputeLanguage language)
{
    switch (language) {
    case ComputeLanguage::python:
        return &manifest.python;
    case ComputeLanguage::r:
        return &manifest.r;
    case ComputeLanguage::latex:
        break;
    }
    return nullptr;
}

// All or nothing: a single unreadable stamp rejects the whole map, and PackageManifest::fromJson()
// then carries on with an empty one. A missing key ends the same way, since an undefined value is
// not an object.
std::optional<QMap<QString, PinStamp>> pinsFromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    QMap<QString, PinStamp> pins;
    for (auto it = object.begin(); it != object.end(); ++it) {
        std::optional<PinStamp> stamp = PinStamp::fromJson(it.value());
        if (!stamp)
            return std::nullopt;
        pins.insert(it.key(), *stamp);
    }
    return pins;
}

QJsonObject pinsToJson(const QMap<QString, PinStamp>& pins)
{
    QJsonObject object;
    for (auto it = pins.begin(); it != pins.end(); ++it)
        object.insert(it.key(), it.value().toJson());
    return object;
}

QStringList textList(const QJsonObject& object, const QString& key)
{
    return json::decodeLossyList<QString>(object, key, [](const QJsonValue& value) { return json::toString(value); });
}

} // namespace

PinStamp PinStamp::later(const PinStamp& first, const PinStamp& second)
{
    // On equal times the first argument wins, so the order of the arguments matters in a tie.
    return second.at > first.at ? second : first;
}

std::optional<PinStamp> PinStamp::fromJson(const QJsonValue& source)
{
    if (!source.isObject())
        return std::nullopt;
    const QJsonObject object = source.toObject();
    const std::optional<bool> pinned = json::toBool(object.value(pinnedKey));
    const std::optional<Date> at = json::toDate(object.value(atKey));
    // A stamp needs both parts: without its time, later() could not rank it against another.
    if (!pinned || !at)
        return std::nullopt;
    return PinStamp{.pinned = *pinned, .at = *at};
}

QJsonObject PinStamp::toJson() const
{
    return QJsonObject{{pinnedKey, pinned}, {atKey, json::fromDate(at)}};
}

QString PackageManifest::packageName(const QString& requirement)
{
    if (std::optional<PackageSpec> spec = packageSpecFromRequirement(requirement))
        return spec->name;
    // Text that does not parse as a requirement serves as its own name, so such an entry can still
    // be matched, stamped and removed.
    return requirement;
}

void PackageManifest::addPackage(const QString& requirement, ComputeLanguage language, Date at)
{
    const LanguageParts parts = partsFor(*this, language);
    if (!parts.list)
        return;
    const QString name = packageName(requirement);
    const bool listed = std::ranges::any_of(
        *parts.list, [&](const QString& entry) { return samePackageName(packageName(entry), name, language); });
    // An entry already listed under the same name stays exactly as it is, even if the new
    // requirement differs. The stamp is still renewed with the new time.
    if (!listed)
        parts.list->append(requirement);
    parts.pins->insert(name, PinStamp{.pinned = true, .at = at});
}

void PackageManifest::removePackage(const QString& requirement, ComputeLanguage language, Date at)
{
    const LanguageParts parts = partsFor(*this, language);
    if (!parts.list)
        return;
    const QString name = packageName(requirement);
    // Takes out every entry of that name, whatever its spelling or the rest of its requirement.
    parts.list->removeIf([&](const QString& entry) { return samePackageName(packageName(entry), name, language); });
    // Every spelling of the name pinned before is removed with it, so that a
    // merge does not bring one of them back.
    for (auto pin = parts.pins->begin(); pin != parts.pins->end(); ++pin) {
        if (samePackageName(pin.key(), name, language))
            pin.value() = PinStamp{.pinned = false, .at = at};
    }
    // The loop reaches only names that already had a stamp; this one also records the removal of a
    // name that had none.
    parts.pins->insert(name, PinStamp{.pinned = false, .at = at});
}

bool PackageManifest::recordInstalled(const QList<InstalledPackage>& installed, ComputeLanguage language, Date now)
{
    const LanguageParts parts = partsFor(*this, language);
    if (!parts.list)
        return false;
    // Entries that do not parse contribute no name here, unlike in addPackage(), where their raw
    // text is compared.
    QStringList listedNames;
    for (const QString& entry : std::as_const(*parts.list)) {
        if (std::optional<PackageSpec> spec = packageSpecFromRequirement(entry))
            listedNames.append(spec->name);
    }
    const auto listed = [&](const QString& name) {
        return std::ranges::any_of(
            listedNames, [&](const QString& listedName) { return samePackageName(listedName, name, language); });
    };
    QStringList taken;
    for (const InstalledPackage& package : installed) {
        // Dependencies of other packages and editable installs are passed over. A name taken joins
        // `listedNames` at once, so a second spelling of it later in `installed` is not added
        // again.
        if (package.isTopLevel && !package.editableLocation && !listed(package.name)) {
            taken.append(package.name);
            listedNames.append(package.name);
        }
    }
    // False tells the caller that the manifest is unchanged; no stamp is renewed for packages
    // already listed.
    if (taken.isEmpty())
        return false;
    for (const QString& name : std::as_const(taken)) {
        parts.list->append(name);
        parts.pins->insert(name, PinStamp{.pinned = true, .at = now});
    }
    return true;
}

QList<PackageSpec> PackageManifest::requirements(ComputeLanguage language) const
{
    QList<PackageSpec> specs;
    const QStringList* list = listFor(*this, language);
    if (!list)
        return specs;
    // Entries that do not parse are left out of the result but stay in the manifest's list.
    for (const QString& entry : *list) {
        if (std::optional<PackageSpec> spec = packageSpecFromRequirement(entry))
            specs.append(std::move(*spec));
    }
    return specs;
}

std::optional<PackageManifest> PackageManifest::fromJson(const QJsonValue& source)
{
    if (!source.isObject())
        return std::nullopt;
    const QJsonObject object = source.toObject();
    // Each part is read on its own, so unreadable stamps do not cost the package lists. Only a
    // source that is not an object fails.
    return PackageManifest{
        .python = textList(object, pythonKey),
        .r = textList(object, rKey),
        .pythonPins = pinsFromJson(object.value(pythonPinsKey)).value_or(QMap<QString, PinStamp>()),
        .rPins = pinsFromJson(object.value(rPinsKey)).value_or(QMap<QString, PinStamp>()),
    };
}

QJsonObject PackageManifest::toJson() const
{
    return QJsonObject{
        {pythonKey, QJsonArray::fromStringList(python)},
        {rKey, QJsonArray::fromStringList(r)},
        {pythonPinsKey, pinsToJson(pythonPins)},
        {rPinsKey, pinsToJson(rPins)},
    };
}

} // namespace lumivarka
