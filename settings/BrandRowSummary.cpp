/*
 * Turns a brand's library folder into what its list row shows: read() loads the folder, parses its
 * YAML and hands the definition to describe(), while a failure in either step ends in the fixed
 * unreadable text without an accent.
 */
#include "settings/BrandRowSummary.h"

#include "brands/BrandFolder.h"
#include "exportsheet/HexColor.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace lumivarka {

QString BrandRowSummary::describe(const BrandDefinition& definition)
{
    QStringList parts;
    const qsizetype colours = definition.colors.size();
    if (colours == 1)
        parts.append(u"1 colour"_s);
    else if (colours > 1)
        parts.append(QString::number(colours) + u" colours"_s);
    if (definition.baseFamily)
        parts.append(*definition.baseFamily);
    if (definition.logoPath)
        parts.append(definition.darkLogoPath ? u"logo, light & dark"_s : u"logo"_s);
    if (definition.pdfStyle || definition.htmlTheme)
        parts.append(u"designs"_s);
    // Three colours, the base family Inter and both logos give "3 colours · Inter · logo, light &
    // dark"; with nothing appended the line falls back to "Figures only".
    return parts.isEmpty() ? u"Figures only"_s : parts.join(u" \u00B7 "_s);
}

BrandRowSummary BrandRowSummary::read(const QString& root, const BrandLibraryEntry& entry)
{
    const std::expected<BrandBundle, BrandFileError> bundle
        = readBrandFolder(BrandLibrary::brandFolder(root, entry.id));
    if (!bundle)
        return {std::nullopt, unreadable};
    const std::expected<BrandDefinition, BrandParseError> definition = BrandDefinition::fromYaml(bundle->yamlText());
    if (!definition)
        return {std::nullopt, unreadable};
    BrandRowSummary summary;
    if (definition->accentHex)
        summary.accent = hexColor::colorFromHex(*definition->accentHex);
    summary.summary = describe(*definition);
    return summary;
}

} // namespace lumivarka
