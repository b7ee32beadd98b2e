/*
 * Supplies the named colours of the paper's current brand, parsing the brand's YAML again only
 * when the digest differs from the cached one.
 */
#include "document/PaperContent.h"

#include "platform/Logging.h"

namespace lumivarka {

QList<BrandDefinition::NamedColor> PaperContent::brandColors() const
{
    if (!m_settings.brand)
        return {};
    const QString& digest = m_settings.brand->digest;
    if (m_brandColorCache && m_brandColorCache->digest == digest)
        return m_brandColorCache->colors;
    // Files not there yet (a sync still bringing them in): ask again next time.
    const std::optional<BrandBundle> files = currentBrandFiles();
    if (!files)
        return {};
    QList<BrandDefinition::NamedColor> colors;
    if (auto definition = BrandDefinition::fromYaml(files->yamlText())) {
        colors = definition->colors;
    } else {
        qCCritical(lcDocument, "Brand colours of %s unreadable: %s", qUtf8Printable(m_settings.brand->name),
            qUtf8Printable(definition.error().errorDescription()));
    }
    // Reached after a failed read too, with an empty list; otherwise each call would parse and log
    // again.
    m_brandColorCache = BrandColorCache{digest, colors};
    return colors;
}

} // namespace lumivarka
