#pragma once

// The part of a paper's settings that a design brand governs, taken out as one
// value: accent, typeface, the two logo fields of the title page, the PDF and
// HTML designs, the colour scheme and the brand itself. Applying or removing a
// brand writes a whole look into the settings, and undo puts the previous look
// back in one step.

#include "model/DesignAccent.h"
#include "model/DesignScheme.h"
#include "model/DocumentBrand.h"
#include "model/EditorTypeface.h"
#include "model/HTMLExportTheme.h"
#include "model/MetadataField.h"
#include "model/MetadataKind.h"
#include "model/PDFStyle.h"
#include "model/TitlePage.h"

#include <QString>

#include <optional>

namespace lumivarka {

struct PaperSettings;

struct BrandLook {
    std::optional<DesignAccent> accent;
    std::optional<QString> customAccentHex;
    EditorTypeface typeface = EditorTypeface::sans;
    std::optional<MetadataField> logo; // the whole field: id, label and value
    std::optional<MetadataField> logoDark;
    PDFStyle pdfStyle = PDFStyle::manuscript;
    HTMLExportTheme htmlTheme = HTMLExportTheme::standard;
    std::optional<DesignScheme> scheme;
    std::optional<DocumentBrand> brand;

    bool operator==(const BrandLook&) const = default;

    // The settings' look; each logo is the first custom field of the title page
    // whose label classifies as that kind.
    static BrandLook fromSettings(const PaperSettings& settings);

    // Writes the look into `settings`; the logo fields through setCustomField().
    void applyTo(PaperSettings& settings) const;
};

// With a field: it replaces the first custom field whose label classifies as
// `kind`, in its place, or is appended when there is none. Without: every
// custom field of that kind is removed; the others keep their order.
void setCustomField(TitlePage& titlePage, const std::optional<MetadataField>& field, MetadataKind kind);

} // namespace lumivarka
