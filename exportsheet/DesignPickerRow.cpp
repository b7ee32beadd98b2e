/*
 * Builds one row of clickable design tiles for the model's current format. The constructor reads
 * the settings once, computes a miniature and a selected flag for each tile, and connects the
 * tile's click to an edit of the model. Data goes one way: tiles write to the model, and nothing
 * here listens for changes, so showing another selection or format takes a new row.
 */
#include "exportsheet/DesignPickerRow.h"

#include "exportsheet/DesignTile.h"
#include "exportsheet/ExportSheetModel.h"
#include "exportsheet/HexColor.h"

#include <QHBoxLayout>

namespace lumivarka {

namespace {

constexpr double swatchHeight = 62;

std::optional<QColor> headingInk(const PaperSettings& settings, PDFStyle style)
{
    const std::optional<PrintInk> ink = settings.headingInk(style);
    if (!ink)
        return std::nullopt;
    return QColor::fromRgbF(
        static_cast<float>(ink->red), static_cast<float>(ink->green), static_cast<float>(ink->blue), 1.0F);
}

// A built-in accent wins over a custom one. The custom hex is not used as it stands: it goes
// through accentVariants, and when that gives no result, or neither setting is present, the caller
// gets nullopt and passes it on to the swatch.
std::optional<QColor> accentColor(const PaperSettings& settings)
{
    std::optional<QString> hex;
    if (settings.accent)
        hex = colors(*settings.accent).accent;
    else if (settings.customAccentHex) {
        if (const std::optional<AccentColors> variants = accentVariants(*settings.customAccentHex, false))
            hex = variants->accent;
    }
    return hex ? hexColor::colorFromHex(*hex) : std::nullopt;
}

} // namespace

DesignPickerRow::DesignPickerRow(ExportSheetModel& model, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const PaperSettings& settings = model.settings();
    // The model is the context object of the connection, so Qt drops the connection when either
    // the tile or the model is destroyed, and the reference to the model held by the action is not
    // used after that.
    auto add = [&](const exportFormats::DesignText& text, SwatchDrawing swatch, bool selected, auto action) {
        auto* tile = new DesignTile(text.name, text.description, std::move(swatch), selected, this);
        connect(tile, &DesignTile::clicked, &model, action);
        layout->addWidget(tile);
    };
    switch (model.format()) {
    case ExportFormat::pdf:
    case ExportFormat::word:
        // PDF and Word share these tiles and the one pdfStyle setting, so a choice made under one
        // format is also the selected tile under the other. The actions capture style by value
        // because the loop variable is gone by the time of a click.
        for (PDFStyle style :
            {PDFStyle::manuscript, PDFStyle::journal, PDFStyle::report, PDFStyle::book, PDFStyle::margin}) {
            add(exportFormats::designText(style),
                swatchDrawing::pdfStyle(style, headingInk(settings, style), swatchHeight), settings.pdfStyle == style,
                [&model, style] { model.editSettings([style](PaperSettings& s) { s.pdfStyle = style; }); });
        }
        break;
    case ExportFormat::html: {
        const std::optional<QColor> accent = accentColor(settings);
        for (HTMLExportTheme theme : {HTMLExportTheme::standard, HTMLExportTheme::paper, HTMLExportTheme::journal,
                 HTMLExportTheme::feature, HTMLExportTheme::margin}) {
            add(exportFormats::designText(theme), swatchDrawing::theme(theme, accent, swatchHeight),
                settings.htmlTheme == theme,
                [&model, theme] { model.editSettings([theme](PaperSettings& s) { s.htmlTheme = theme; }); });
        }
        break;
    }
    case ExportFormat::markdown:
    case ExportFormat::quarto:
        for (ExportFormat format : {ExportFormat::markdown, ExportFormat::quarto}) {
            add(exportFormats::designText(format),
                swatchDrawing::sourceFormat(format == ExportFormat::quarto, swatchHeight), model.format() == format,
                [&model, format] { model.setFormat(format); });
        }
        break;
    }
    layout->addStretch(1);
}

QList<DesignTile*> DesignPickerRow::tiles() const
{
    return findChildren<DesignTile*>(QString(), Qt::FindDirectChildrenOnly);
}

} // namespace lumivarka
