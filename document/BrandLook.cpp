/*
 * Copies the brand-governed part of the paper settings into a BrandLook value and writes such a
 * value back. Most members are copied straight across, but the logos live among the title page's
 * custom fields and are found in both directions by classifying the field labels.
 */
#include "document/BrandLook.h"

#include "model/PaperSettings.h"

#include <algorithm>

namespace lumivarka {

namespace {

bool isOfKind(const MetadataField& field, MetadataKind kind)
{
    return metadataKindFromLabel(field.label) == kind;
}

std::optional<MetadataField> firstField(const TitlePage& titlePage, MetadataKind kind)
{
    const auto found = std::ranges::find_if(
        titlePage.customFields, [kind](const MetadataField& field) { return isOfKind(field, kind); });
    if (found == titlePage.customFields.cend())
        return std::nullopt;
    return *found;
}

} // namespace

BrandLook BrandLook::fromSettings(const PaperSettings& settings)
{
    return BrandLook{
        .accent = settings.accent,
        .customAccentHex = settings.customAccentHex,
        .typeface = settings.typeface,
        .logo = firstField(settings.titlePage, MetadataKind::logo),
        .logoDark = firstField(settings.titlePage, MetadataKind::logoDark),
        .pdfStyle = settings.pdfStyle,
        .htmlTheme = settings.htmlTheme,
        .scheme = settings.scheme,
        .brand = settings.brand,
    };
}

// Empty members are written as well, so a look without a logo removes the logo fields from the
// settings.
void BrandLook::applyTo(PaperSettings& settings) const
{
    settings.accent = accent;
    settings.customAccentHex = customAccentHex;
    settings.typeface = typeface;
    setCustomField(settings.titlePage, logo, MetadataKind::logo);
    setCustomField(settings.titlePage, logoDark, MetadataKind::logoDark);
    settings.pdfStyle = pdfStyle;
    settings.htmlTheme = htmlTheme;
    settings.scheme = scheme;
    settings.brand = brand;
}

// With a field, only the first match changes: logos A and B with a new C become C and B. Without
// one, both go.
void setCustomField(TitlePage& titlePage, const std::optional<MetadataField>& field, MetadataKind kind)
{
    QList<MetadataField>& fields = titlePage.customFields;
    if (!field) {
        fields.removeIf([kind](const MetadataField& existing) { return isOfKind(existing, kind); });
        return;
    }
    const auto found
        = std::ranges::find_if(fields, [kind](const MetadataField& existing) { return isOfKind(existing, kind); });
    if (found == fields.end())
        fields.append(*field);
    else
        *found = *field;
}

} // namespace lumivarka
