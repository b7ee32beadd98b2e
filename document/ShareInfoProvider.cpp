/*
 * Holds the provider that reports items as unshared without looking at the path, and the name
 * formatting used for owners.
 */
#include "document/ShareInfoProvider.h"

#include "platform/Unicode.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace lumivarka {

ShareInfoProvider::~ShareInfoProvider() = default;

std::optional<SharedItemAttributes> LocalShareInfoProvider::attributes(const QString&) const
{
    return SharedItemAttributes{.isShared = false};
}

QString formattedPersonName(const PersonNameComponents& components)
{
    QStringList parts;
    for (const QString& part : {components.givenName, components.familyName}) {
        const QStringView trimmed = unicode::trimmedWhitespaceAndNewlines(part);
        // Skipping blank parts avoids a stray separator: " Ann " with an empty family name gives
        // "Ann".
        if (!trimmed.isEmpty())
            parts.append(trimmed.toString());
    }
    return parts.join(u' ');
}

} // namespace lumivarka
