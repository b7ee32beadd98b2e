/*
 * Applies a brand to a paper by building a changed copy of its settings; the settings passed in
 * are left alone. applyBrand parses the bundle's YAML first and stops there on an error, then sets
 * accent and typeface and hands the growing result to the logo and design steps. The result also
 * carries the logo files to store and the brand's own files. A value the brand doesn't define
 * leaves the paper's value in place, except that a new logo without a usable dark one removes the
 * old dark logo.
 */
#include "brands/BrandApplication.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

// The folder part is cut off first, so that a dot in it doesn't count: "v1.2/logo" has no
// extension, while "img/Logo.PNG" gives "png". Without a slash lastIndexOf() returns -1, and the
// text is taken from 0.
QString lowerExtension(const QString& path)
{
    const QString component = path.mid(path.lastIndexOf(u'/') + 1);
    const qsizetype dot = component.lastIndexOf(u'.');
    if (dot < 0)
        return {};
    return component.mid(dot + 1).toLower();
}

bool isOfKind(const MetadataField& field, MetadataKind kind)
{
    return metadataKindFromLabel(field.label) == kind;
}

} // namespace

bool isBrandLogoExtension(QStringView extension)
{
    const QString lowered = extension.toString().toLower();
    for (const QStringView known : {u"png", u"jpg", u"jpeg", u"pdf", u"svg", u"webp"}) {
        if (lowered == known)
            return true;
    }
    return false;
}

std::expected<BrandApplicationResult, BrandParseError> applyBrand(
    const BrandEntryRef& entry, const BrandBundle& bundle, const PaperSettings& settings)
{
    std::expected<BrandDefinition, BrandParseError> definition = BrandDefinition::fromYaml(bundle.yamlText());
    if (!definition)
        return std::unexpected(definition.error());
    // Worked out once, so that the brand files and the brand record in the settings carry the same
    // digest.
    const QString digest = bundle.digest();

    BrandApplicationResult result{.settings = settings, .media = {}, .brandFiles = bundle.documentFiles(digest)};
    PaperSettings& applied = result.settings;
    if (definition->accentHex) {
        // The preset accent is cleared so that it doesn't stand beside the brand's own colour.
        applied.accent.reset();
        applied.customAccentHex = definition->accentHex;
    }
    if (definition->baseFamily) {
        // A family with no matching editor typeface leaves the paper's typeface unchanged.
        if (const std::optional<EditorTypeface> typeface = editorTypefaceForBrandFamily(*definition->baseFamily))
            applied.typeface = *typeface;
    }
    applyBrandLogos(*definition, bundle, result);
    applyBrandDesigns(*definition, result);
    applied.brand = DocumentBrand{.id = entry.id, .name = entry.name, .digest = digest};
    return result;
}

void applyBrandLogos(const BrandDefinition& definition, const BrandBundle& bundle, BrandApplicationResult& result)
{
    if (!definition.logoPath)
        return;
    // An unusable logo ends the step before anything is changed, so the paper keeps the logos it
    // has.
    std::optional<std::pair<QString, QByteArray>> logo = brandLogoMedia(*definition.logoPath, bundle.files);
    if (!logo)
        return;
    TitlePage& titlePage = result.settings.titlePage;
    result.media.insert(logo->first, logo->second);
    setMetadataField(MetadataKind::logo, u"media/"_s + logo->first, titlePage);

    std::optional<std::pair<QString, QByteArray>> dark;
    if (definition.darkLogoPath)
        dark = brandLogoMedia(*definition.darkLogoPath, bundle.files);
    if (dark) {
        result.media.insert(dark->first, dark->second);
        setMetadataField(MetadataKind::logoDark, u"media/"_s + dark->first, titlePage);
    } else {
        // Otherwise the new logo would be paired with a dark logo left from before.
        titlePage.customFields.removeIf(
            [](const MetadataField& field) { return isOfKind(field, MetadataKind::logoDark); });
    }
}

void applyBrandDesigns(const BrandDefinition& definition, BrandApplicationResult& result)
{
    if (definition.pdfStyle)
        result.settings.pdfStyle = *definition.pdfStyle;
    if (definition.htmlTheme)
        result.settings.htmlTheme = *definition.htmlTheme;
    // The setting is itself optional, so it is assigned without unwrapping.
    if (definition.scheme)
        result.settings.scheme = definition.scheme;
}

std::optional<std::pair<QString, QByteArray>> brandLogoMedia(
    const QString& path, const QMap<QString, QByteArray>& files)
{
    const QString extension = lowerExtension(path);
    if (!isBrandLogoExtension(extension))
        return std::nullopt;
    const auto found = files.constFind(path);
    // An empty file counts as missing.
    if (found == files.cend() || found->isEmpty())
        return std::nullopt;
    // The first 8 hex digits of a new UUID plus the extension, such as "3F2A91BC.png". Each call
    // makes another name, even for the same logo.
    const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces).left(8).toUpper() + u'.' + extension;
    return std::pair{name, *found};
}

// Fields are matched by the kind their label stands for. The first match keeps its id, label and
// place and only changes its value; with no match a new field goes at the end.
void setMetadataField(MetadataKind kind, const QString& value, TitlePage& titlePage)
{
    const auto found = std::ranges::find_if(
        titlePage.customFields, [kind](const MetadataField& field) { return isOfKind(field, kind); });
    if (found != titlePage.customFields.end()) {
        found->value = value;
        return;
    }
    titlePage.customFields.append(MetadataField{.id = QUuid::createUuid(), .label = label(kind), .value = value});
}

} // namespace lumivarka
