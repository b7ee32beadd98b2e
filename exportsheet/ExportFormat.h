#pragma once

// The formats the export sheet offers and the families its format control
// groups them in, with what each format asks of the rest of the export: its
// label, its family, the figure variant it needs and the file a folder
// export previews. The names and help texts of the designs and source formats
// offered by the design picker live here too, so that every view shows the
// same words.
//
// Pure values; any thread.

#include "export/html/ExportFigureVariants.h"
#include "model/HTMLExportTheme.h"
#include "model/PDFStyle.h"
#include "model/PaperSettings.h"

#include <QList>
#include <QString>

#include <optional>

namespace lumivarka {

enum class ExportFormat { pdf, html, word, markdown, quarto };
enum class ExportFamily { pdf, html, word, source };

namespace exportFormats {

const QList<ExportFormat>& all();
const QList<ExportFamily>& families();

// "pdf", "html", "word", "markdown", "quarto".
QString rawValue(ExportFormat format);
// Exactly the five raw values; anything else is none.
std::optional<ExportFormat> fromRawValue(QStringView text);

// "PDF", "HTML", "Word", "Markdown", "Quarto".
QString label(ExportFormat format);
// "PDF", "HTML", "Word", "Source".
QString label(ExportFamily family);

ExportFamily family(ExportFormat format);
// The format a family choice leads to: the source family keeps a source
// format already chosen and otherwise starts with Markdown.
ExportFormat format(ExportFamily family, ExportFormat current);

// The figure variant a format exports; none for the source formats, which
// keep the paper's own figures.
struct FigureTarget {
    HostFigureOutput output = HostFigureOutput::pdf;
    bool interactive = false;

    friend bool operator==(const FigureTarget&, const FigureTarget&) = default;
};
std::optional<FigureTarget> figureTarget(ExportFormat format, const PaperSettings& settings);

// The figure style a figure variant is drawn for: the page size, designs,
// typeface and the HTML scheme (the paper's, else the design's default).
struct FigureStyle {
    PaperSize paperSize = PaperSize::a4;
    PDFStyle pdfStyle = PDFStyle::manuscript;
    HTMLExportTheme htmlTheme = HTMLExportTheme::standard;
    EditorTypeface typeface = EditorTypeface::sans;
    DesignScheme htmlScheme = DesignScheme::automatic;

    friend bool operator==(const FigureStyle&, const FigureStyle&) = default;
};
FigureStyle figureStyle(const PaperSettings& settings);

// The file a folder export shows in its preview: "Paper.md" for Markdown,
// "paper.qmd" for Quarto, none for the single-file formats.
std::optional<QString> primaryFile(ExportFormat format);

// The file extension a single-file export is saved with; none for a folder.
std::optional<QString> fileExtension(ExportFormat format, bool isFolder);

// The design picker's words: a name under the tile, a description as its
// tooltip.
struct DesignText {
    QString name;
    QString description;
};
DesignText designText(PDFStyle style);
DesignText designText(HTMLExportTheme theme);
DesignText designText(ExportFormat sourceFormat);

} // namespace exportFormats

} // namespace lumivarka
