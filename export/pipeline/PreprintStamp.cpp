/*
 * Puts together the one-line preprint stamp from the title page's custom fields, which are
 * recognised by their labels. Separate passes look for the date and then the DOI, so the date
 * comes first whatever the order of the fields.
 */
#include "export/pipeline/PreprintStamp.h"

#include "model/MetadataDates.h"
#include "model/MetadataKind.h"
#include "platform/Unicode.h"

#include <QLocale>

namespace lumivarka {

std::optional<QString> preprintStampText(const PaperSettings& settings, Date fallback)
{
    if (!settings.preprint.showsStamp)
        return std::nullopt;
    const QLocale locale(rawValue(settings.language));
    std::optional<QString> date;
    for (const MetadataField& field : settings.titlePage.customFields) {
        if (metadataKindFromLabel(field.label) == MetadataKind::date
            && !unicode::trimmingWhitespaceAndNewlines(field.value).isEmpty()) {
            date = metadataDisplayValue(field.label, field.value, locale);
            break;
        }
    }
    QString stamp = QStringLiteral("Preprint \u00B7 ") + date.value_or(formatMetadataDate(fallback, locale));
    for (const MetadataField& field : settings.titlePage.customFields) {
        if (metadataKindFromLabel(field.label) == MetadataKind::doi) {
            if (const QString doi = unicode::trimmingWhitespaceAndNewlines(field.value); !doi.isEmpty())
                stamp += QStringLiteral(" \u00B7 ") + doi;
            // Only the first DOI field counts, even when it is blank, whereas the loop above
            // passes over blank date fields to reach a later one.
            break;
        }
    }
    return stamp;
}

} // namespace lumivarka
