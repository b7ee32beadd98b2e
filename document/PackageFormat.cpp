/*
 * Judges from the bytes of meta.json whether a package may be opened, and words the refusal.
 * checkFormatVersion() parses the JSON, has PackageFormatProbe read the version, and looks at the
 * raw number itself when the probe rejects it. Each early return with an empty result means that
 * the package passes.
 */
#include "document/PackageFormat.h"

#include <limits>

#include "platform/Json.h"

#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace lumivarka {

QString PackageFormatError::description() const
{
    return u"This document was saved by a newer version of Lumivarka."_s;
}

QString PackageFormatError::recoverySuggestion() const
{
    return u"Update Lumivarka (Lumivarka ▸ Check for Updates…) to open it. "_s + u"Its format version is "_s
        + QString::number(version) + u"; this version of Lumivarka reads up to "_s
        + QString::number(supportedPackageFormatVersion) + u"."_s;
}

std::optional<PackageFormatProbe> PackageFormatProbe::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonValue version = value.toObject().value(u"formatVersion"_s);
    // An absent version gives a probe without a number, while a malformed one gives no probe at
    // all; only the latter leads the caller to look at the raw value.
    if (version.isUndefined() || version.isNull())
        return PackageFormatProbe{};
    const std::optional<qint64> number = json::toInt64(version);
    if (!number)
        return std::nullopt;
    return PackageFormatProbe{number};
}

std::expected<void, PackageFormatError> checkFormatVersion(const std::optional<QByteArray>& metaJSON)
{
    if (!metaJSON)
        return {};
    const std::expected<QJsonObject, json::ParseError> parsed = json::parseObject(*metaJSON);
    if (!parsed)
        return {};
    const std::optional<PackageFormatProbe> probe = PackageFormatProbe::fromJson(*parsed);
    if (!probe) {
        // A version number too large for an integer, or with a fraction, is no
        // reason to open a package of a newer format and overwrite it later.
        const QJsonValue version = parsed->value(u"formatVersion"_s);
        // As a double this literal rounds to 2^63, one more than qint64 holds, so values from
        // there on are capped and smaller ones can be cast without overflow. A version of 2.5 is
        // refused and reported as 2, 1e30 is reported as the qint64 maximum, and 1.5 passes.
        constexpr double largest = 9223372036854775807.0;
        if (version.isDouble() && version.toDouble() >= supportedPackageFormatVersion + 1)
            return std::unexpected(PackageFormatError::newerFormat(version.toDouble() >= largest
                    ? std::numeric_limits<qint64>::max()
                    : static_cast<qint64>(version.toDouble())));
        return {};
    }
    if (!probe->formatVersion || *probe->formatVersion <= supportedPackageFormatVersion)
        return {};
    return std::unexpected(PackageFormatError::newerFormat(*probe->formatVersion));
}

const QSet<QString>& knownPackageMemberNames()
{
    static const QSet<QString> names{
        packageMembers::manuscript,
        packageMembers::settings,
        packageMembers::meta,
        packageMembers::crdt,
        packageMembers::media,
        packageMembers::supplements,
        packageMembers::brand,
        packageMembers::quickLook,
        packageMembers::settingsDamaged,
        packageMembers::metaDamaged,
    };
    return names;
}

} // namespace lumivarka
