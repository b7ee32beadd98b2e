#include "model/PackageSpec.h"

#include "platform/Unicode.h"

namespace lumivarka {

std::optional<PackageSpec> packageSpecFromRequirement(QStringView requirement)
{
    const QStringView text = unicode::trimmedSpacesAndTabs(requirement);
    if (text.isEmpty())
        return std::nullopt;

    if (const qsizetype equals = text.indexOf(u"=="); equals >= 0) {
        const QStringView name = unicode::trimmedSpacesAndTabs(text.first(equals));
        const QStringView version = unicode::trimmedSpacesAndTabs(text.sliced(equals + 2));
        if (name.isEmpty())
            return std::nullopt;
        PackageSpec spec{.name = name.toString()};
        if (!version.isEmpty())
            spec.version = version.toString();
        return spec;
    }

    qsizetype end = 0;
    while (end < text.size() && !QStringView(u"><=~!").contains(text[end]))
        ++end;
    const QStringView name = unicode::trimmedSpacesAndTabs(text.first(end));
    if (name.isEmpty())
        return std::nullopt;
    return PackageSpec{.name = name.toString()};
}

} // namespace lumivarka
