/*
 * Splits a requirement text into a name and, for "==", a version, and separately tests names
 * against the ASCII rule. Parsing does not call the name test, so a caller that needs a valid name
 * has to ask isValidName() itself.
 */
#include "model/PackageSpec.h"

#include "platform/Unicode.h"

#include <algorithm>

namespace lumivarka {

namespace {

bool isASCIILetterOrDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

} // namespace

bool containsNonPackageNameCharacter(QStringView text)
{
    return std::ranges::any_of(
        text, [](QChar c) { return !isASCIILetterOrDigit(c) && c != u'.' && c != u'_' && c != u'-'; });
}

bool PackageSpec::isValidName(QStringView name)
{
    // The emptiness test comes first because front() and back() need a non-empty view.
    return !name.isEmpty() && isASCIILetterOrDigit(name.front()) && isASCIILetterOrDigit(name.back())
        && !containsNonPackageNameCharacter(name);
}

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
    // In "scipy>=1.11" this stops at index 5, leaving "scipy"; without an operator `end` reaches
    // the size and the whole text is the name.
    while (end < text.size() && !QStringView(u"><=~!").contains(text[end]))
        ++end;
    const QStringView name = unicode::trimmedSpacesAndTabs(text.first(end));
    if (name.isEmpty())
        return std::nullopt;
    return PackageSpec{.name = name.toString()};
}

} // namespace lumivarka
