/*
 * Derives from the stored settings what exports show: the accent palette, the heading ink taken
 * from it, and the label wording. Nothing is cached, so a changed setting counts from the next
 * call.
 */
#include "model/PaperSettings.h"

#include "model/AccentColors.h"
#include "model/PDFStyleParameters.h"

namespace lumivarka {

std::optional<AccentColors> PaperSettings::accentColors(bool dark) const
{
    // The caller alone picks light or dark; the paper's own scheme is not consulted here.
    if (accent)
        return dark ? darkColors(*accent) : colors(*accent);
    if (!customAccentHex)
        return std::nullopt;
    return accentVariants(*customAccentHex, dark);
}

std::optional<PrintInk> PaperSettings::headingInk(PDFStyle style) const
{
    if (style == PDFStyle::manuscript)
        return std::nullopt;
    // Print is always light, whatever scheme the paper's HTML designs use.
    if (const std::optional<AccentColors> palette = accentColors(false)) {
        // An accent that yields no ink falls through to the style's own colour.
        if (const std::optional<PrintInk> ink = PrintInk::fromHex(palette->accent))
            return ink;
    }
    return PDFStyleParameters::forStyle(style).headingInk;
}

DocumentLabels documentLabels(const PaperSettings& settings)
{
    DocumentLabels labels;
    labels.language = settings.language;
    // Must be set before the switch, whose automatic case reads it.
    labels.presentation = elementPresentation(settings.citationStyle);
    switch (settings.crossReferenceStyle) {
    case CrossReferenceStyle::shortForm:
        labels.abbreviated = true;
        break;
    case CrossReferenceStyle::full:
        labels.abbreviated = false;
        break;
    case CrossReferenceStyle::automatic:
        labels.abbreviated = labels.presentation.abbreviatesInText;
        break;
    }
    return labels;
}

} // namespace lumivarka
