/*
 * Holds the fixed facts about the export formats as lookups: stored names, labels, grouping into
 * families, file names and design texts, along with the figure settings derived from a paper. The
 * functions keep no changing state, and most are a switch over an enum. family() and format()
 * convert between the sheet's four families and five formats, while rawValue() and fromRawValue()
 * convert to and from text. A new format has to be added to all() and to each switch here that
 * lists the formats.
 */
#include "exportsheet/ExportFormat.h"

using namespace Qt::StringLiterals;

namespace lumivarka::exportFormats {

// The list is built on first use and lives until the program ends, so callers may keep the
// reference. fromRawValue() searches it, so a format left out here could not be read back.
const QList<ExportFormat>& all()
{
    static const QList<ExportFormat> formats{
        ExportFormat::pdf, ExportFormat::html, ExportFormat::word, ExportFormat::markdown, ExportFormat::quarto};
    return formats;
}

const QList<ExportFamily>& families()
{
    static const QList<ExportFamily> list{
        ExportFamily::pdf, ExportFamily::html, ExportFamily::word, ExportFamily::source};
    return list;
}

// These strings are the ones fromRawValue() accepts. Changing one makes text written with the old
// spelling unreadable, whereas label() can be reworded freely.
QString rawValue(ExportFormat format)
{
    switch (format) {
    case ExportFormat::pdf:
        return u"pdf"_s;
    case ExportFormat::html:
        return u"html"_s;
    case ExportFormat::word:
        return u"word"_s;
    case ExportFormat::markdown:
        return u"markdown"_s;
    case ExportFormat::quarto:
        return u"quarto"_s;
    }
    return u"pdf"_s;
}

// Compares with rawValue() itself, so the two directions cannot drift apart. The match is exact:
// "pdf" is found, while "PDF" and empty text give nullopt.
std::optional<ExportFormat> fromRawValue(QStringView text)
{
    for (ExportFormat format : all()) {
        if (text == rawValue(format))
            return format;
    }
    return std::nullopt;
}

QString label(ExportFormat format)
{
    switch (format) {
    case ExportFormat::pdf:
        return u"PDF"_s;
    case ExportFormat::html:
        return u"HTML"_s;
    case ExportFormat::word:
        return u"Word"_s;
    case ExportFormat::markdown:
        return u"Markdown"_s;
    case ExportFormat::quarto:
        return u"Quarto"_s;
    }
    return {};
}

QString label(ExportFamily family)
{
    switch (family) {
    case ExportFamily::pdf:
        return u"PDF"_s;
    case ExportFamily::html:
        return u"HTML"_s;
    case ExportFamily::word:
        return u"Word"_s;
    case ExportFamily::source:
        return u"Source"_s;
    }
    return {};
}

ExportFamily family(ExportFormat format)
{
    switch (format) {
    case ExportFormat::pdf:
        return ExportFamily::pdf;
    case ExportFormat::html:
        return ExportFamily::html;
    case ExportFormat::word:
        return ExportFamily::word;
    case ExportFormat::markdown:
    case ExportFormat::quarto:
        return ExportFamily::source;
    }
    return ExportFamily::pdf;
}

// Only the source family holds two formats, so only there does current matter: Quarto stays
// Quarto, and coming from PDF, for example, gives Markdown. For the listed families, family() of
// the result is the family passed in.
ExportFormat format(ExportFamily family, ExportFormat current)
{
    switch (family) {
    case ExportFamily::pdf:
        return ExportFormat::pdf;
    case ExportFamily::html:
        return ExportFormat::html;
    case ExportFamily::word:
        return ExportFormat::word;
    case ExportFamily::source:
        return current == ExportFormat::quarto ? ExportFormat::quarto : ExportFormat::markdown;
    }
    return current;
}

// nullopt means that the format has no figure target, as with the two source formats. The
// interactive setting is passed on for HTML alone; PDF and Word get false whatever the paper says.
std::optional<FigureTarget> figureTarget(ExportFormat format, const PaperSettings& settings)
{
    switch (format) {
    case ExportFormat::pdf:
        return FigureTarget{HostFigureOutput::pdf, false};
    case ExportFormat::html:
        return FigureTarget{HostFigureOutput::html, settings.htmlInteractiveFigures};
    case ExportFormat::word:
        return FigureTarget{HostFigureOutput::docx, false};
    case ExportFormat::markdown:
    case ExportFormat::quarto:
        return std::nullopt;
    }
    return std::nullopt;
}

FigureStyle figureStyle(const PaperSettings& settings)
{
    FigureStyle style;
    style.paperSize = settings.paperSize;
    style.pdfStyle = settings.pdfStyle;
    style.htmlTheme = settings.htmlTheme;
    style.typeface = settings.typeface;
    // A scheme set in the paper wins with any theme. When it is unset, the standard theme follows
    // automatic and the other themes are light.
    style.htmlScheme = settings.scheme.value_or(
        settings.htmlTheme == HTMLExportTheme::standard ? DesignScheme::automatic : DesignScheme::light);
    return style;
}

// ExportFolderSummary compares such a name with the paths exactly, so the capital in "Paper.md"
// and the lower case in "paper.qmd" both matter.
std::optional<QString> primaryFile(ExportFormat format)
{
    switch (format) {
    case ExportFormat::markdown:
        return u"Paper.md"_s;
    case ExportFormat::quarto:
        return u"paper.qmd"_s;
    default:
        return std::nullopt;
    }
}

// The folder flag is tested first, so HTML gives "html" as a single file but nullopt as a folder.
// Quarto has no extension in either case.
std::optional<QString> fileExtension(ExportFormat format, bool isFolder)
{
    if (isFolder)
        return std::nullopt;
    switch (format) {
    case ExportFormat::pdf:
        return u"pdf"_s;
    case ExportFormat::html:
        return u"html"_s;
    case ExportFormat::word:
        return u"docx"_s;
    case ExportFormat::markdown:
        return u"md"_s;
    case ExportFormat::quarto:
        return std::nullopt;
    }
    return std::nullopt;
}

DesignText designText(PDFStyle style)
{
    switch (style) {
    case PDFStyle::manuscript:
        return {u"Manuscript"_s, u"Classic submission page"_s};
    case PDFStyle::journal:
        return {u"Journal"_s, u"Title block · two-column body · compact captions"_s};
    case PDFStyle::report:
        return {u"Report"_s, u"Cover page · a page per section · extra air"_s};
    case PDFStyle::book:
        return {u"Book"_s, u"Title page · chapters open on a fresh page · generous air"_s};
    case PDFStyle::margin:
        return {u"Margin"_s, u"Narrow column · captions in a wide margin"_s};
    }
    return {};
}

// "Journal" and "Margin" also name PDF designs, with other descriptions, so a title alone does not
// identify a design.
DesignText designText(HTMLExportTheme theme)
{
    switch (theme) {
    case HTMLExportTheme::standard:
        return {u"Article"_s, u"Minimal single column"_s};
    case HTMLExportTheme::paper:
        return {u"Paper"_s, u"Page-like sheet · mini contents · abstract cards"_s};
    case HTMLExportTheme::journal:
        return {u"Journal"_s, u"Contents sidebar · cards · kicker"_s};
    case HTMLExportTheme::feature:
        return {u"Feature"_s, u"Full-bleed title band · wide figures · pull-quotes"_s};
    case HTMLExportTheme::margin:
        return {u"Margin"_s, u"Narrow column · captions and notes in a wide margin"_s};
    }
    return {};
}

// Every value other than Quarto gets the Markdown text, so pass only the two source formats.
DesignText designText(ExportFormat sourceFormat)
{
    if (sourceFormat == ExportFormat::quarto)
        return {u"Quarto"_s, u"A folder with a runnable Quarto project, references, and media."_s};
    return {u"Markdown"_s, u"A folder with the Markdown document and its media."_s};
}

} // namespace lumivarka::exportFormats
