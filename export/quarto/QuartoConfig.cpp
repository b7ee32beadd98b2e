/*
 * Turns a paper's settings into the text of three Quarto project files: the YAML configuration, an
 * SCSS theme for HTML and a Typst include for the PDF. The builders collect lines, join them and
 * end with a newline; they write nothing to disk and keep no state. The configuration refers to
 * the other two as lumivarka.scss and lumivarka.typ, so their text has to be saved under those
 * names. Small tables in the unnamed namespace map each theme, style and spacing to the values
 * written.
 */
#include "export/quarto/QuartoConfig.h"

#include "brands/BrandFontLibrary.h"
#include "export/html/HTMLPageStyle.h"
#include "export/quarto/QuartoManuscript.h"
#include "model/LanguageLabels.h"
#include "model/PDFStyleParameters.h"

#include <cmath>

namespace lumivarka::QuartoSource {

namespace {

// Colours of one HTML theme as CSS hex strings. The name appears only in a comment of the
// generated SCSS.
struct HTMLDesign {
    QString name;
    QString background;
    QString body;
    QString muted;
    QString rule;
    QString accent;
    QString tint;
};

HTMLDesign htmlDesign(HTMLExportTheme theme)
{
    switch (theme) {
    case HTMLExportTheme::standard:
        return {
            u"Article"_qs, u"#FFFFFF"_qs, u"#1D1D1F"_qs, u"#6E6E73"_qs, u"#E0E0E3"_qs, u"#0066CC"_qs, u"#EEF4FB"_qs};
    case HTMLExportTheme::journal:
        return {
            u"Journal"_qs, u"#FBFAF7"_qs, u"#1A1916"_qs, u"#6B6860"_qs, u"#E4E1D8"_qs, u"#0F6E74"_qs, u"#E5F0F0"_qs};
    // These three share one palette and differ only in name, so they leave the switch for the
    // common return below.
    case HTMLExportTheme::paper:
    case HTMLExportTheme::feature:
    case HTMLExportTheme::margin:
        break;
    }
    const QString name = theme == HTMLExportTheme::paper ? u"Rezar"_qs
        : theme == HTMLExportTheme::feature              ? u"Feature"_qs
                                                         : u"Margin"_qs;
    return {name, u"#FFFFFF"_qs, u"#1A1C1F"_qs, u"#6B7178"_qs, u"#E6E8EC"_qs, u"#2A5C8A"_qs, u"#EAF1F8"_qs};
}

QString pdfDesignName(PDFStyle style)
{
    switch (style) {
    case PDFStyle::manuscript:
        return u"Manuscript"_qs;
    case PDFStyle::journal:
        return u"Journal"_qs;
    case PDFStyle::report:
        return u"Report"_qs;
    case PDFStyle::book:
        return u"Book"_qs;
    case PDFStyle::margin:
        return u"Margin"_qs;
    }
    // The switch has no default label, which lets compilers warn when a new style is not handled.
    // This return covers values outside the enum.
    return u"Manuscript"_qs;
}

// CSS line height counts the whole line, so even single spacing is 1.6 here, against 0.65 in
// typstLeading.
QString scssLineHeight(LineSpacing spacing)
{
    switch (spacing) {
    case LineSpacing::single:
        return u"1.6"_qs;
    case LineSpacing::onePointTwo:
        return u"1.66"_qs;
    case LineSpacing::oneAndHalf:
        return u"1.75"_qs;
    case LineSpacing::doubled:
        return u"1.9"_qs;
    }
    return u"1.66"_qs;
}

// Typst's leading is the gap between lines, in em, not the full line height. Both tables have to
// change together if a LineSpacing value is added.
double typstLeading(LineSpacing spacing)
{
    switch (spacing) {
    case LineSpacing::single:
        return 0.65;
    case LineSpacing::onePointTwo:
        return 0.89;
    case LineSpacing::oneAndHalf:
        return 1.25;
    case LineSpacing::doubled:
        return 1.85;
    }
    return 0.89;
}

QString typstQuoted(QString family)
{
    // Backslashes must be doubled before quotes are escaped. The other way round, the backslash
    // added before a quote would itself be doubled and the quote would end the string early.
    family.replace(u"\\"_qs, u"\\\\"_qs);
    family.replace(u"\""_qs, u"\\\""_qs);
    // A line break becomes a space, so the rule this name is placed in stays on one line.
    family.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return QLatin1Char('"') + family + QLatin1Char('"');
}

int colourByte(double component)
{
    // Expects a component from 0 to 1. Rounding matters because the cast alone cuts off: 0.5 gives
    // 127.5 and so 128, not 127.
    return int(std::round(component * 255.0));
}

} // namespace

// The slug must match a style name in the Zotero repository exactly, because Quarto loads the
// citation style from this address.
QString cslURL(CitationStyle style)
{
    QString slug;
    switch (style) {
    case CitationStyle::ama:
        slug = u"american-medical-association"_qs;
        break;
    case CitationStyle::apa:
        slug = u"apa"_qs;
        break;
    case CitationStyle::chicago:
        slug = u"chicago-author-date"_qs;
        break;
    case CitationStyle::harvard:
        slug = u"harvard-cite-them-right"_qs;
        break;
    case CitationStyle::mla:
        slug = u"modern-language-association"_qs;
        break;
    case CitationStyle::vancouver:
        slug = u"vancouver"_qs;
        break;
    }
    return u"https://www.zotero.org/styles/"_qs + slug;
}

// Lines are indented relative to the typst key, as with x and y below margin; quartoYAML shifts
// the whole block into place.
QStringList typstFormatOptions(const PaperSettings& settings)
{
    // The body font goes out here as mainfont. The heading font from the same call is written by
    // typstInclude, so both should keep the same arguments.
    const ExportFontNames fonts = exportFontNames(settings, true, false);
    QStringList lines{u"mainfont: "_qs + DocumentExporter::yamlQuoted(fonts.body), u"fontsize: 12pt"_qs,
        // Quarto's own key; the value names the page size as Typst does.
        u"papersize: "_qs + (settings.paperSize == PaperSize::usLetter ? u"us-letter"_qs : u"a4"_qs), u"margin:"_qs,
        u"  x: 72pt"_qs, u"  y: 72pt"_qs};
    const int columns = PDFStyleParameters::forStyle(settings.pdfStyle).columns;
    // Single-column designs leave the key out.
    if (columns >= 2)
        lines.append(u"columns: "_qs + QString::number(columns));
    lines.append(u"citeproc: true"_qs);
    lines.append(u"include-in-header: lumivarka.typ"_qs);
    lines.append(u"include-before-body: lumivarka.typ"_qs);
    return lines;
}

// Theme and typeface choose only the fallback stack; brandBodyFontStack gets it with the settings
// and returns the final one.
QString htmlFontStack(const PaperSettings& settings)
{
    const bool serif = settings.typeface == EditorTypeface::serif;
    QString fallback;
    switch (settings.htmlTheme) {
    case HTMLExportTheme::paper:
    case HTMLExportTheme::feature:
    case HTMLExportTheme::margin:
        fallback = serif ? u"\"New York\", \"Iowan Old Style\", \"Palatino\", Georgia, serif"_qs
                         : u"\"Avenir Next\", \"Avenir\", \"Nunito Sans\", \"Segoe UI\", system-ui, sans-serif"_qs;
        break;
    case HTMLExportTheme::standard:
    case HTMLExportTheme::journal:
        fallback = serif
            ? u"ui-serif, \"New York\", Charter, \"Iowan Old Style\", Georgia, \"Times New Roman\", serif"_qs
            : u"ui-sans-serif, -apple-system, \"SF Pro Text\", \"Helvetica Neue\", system-ui, sans-serif"_qs;
        break;
    }
    return HTMLExporter::brandBodyFontStack(fallback, settings);
}

QString quartoYAML(const PaperSettings& settings)
{
    const QString toc = settings.includeTableOfContents ? u"true"_qs : u"false"_qs;
    // Indentation carries the structure: csl, the reference title and the execute block sit at the
    // top level and so apply to both formats, while theme and toc belong to html. The typst key
    // must come last, because its options are appended after this list.
    QStringList lines{u"# Generated by Lumivarka. The content lives in paper.qmd; the look in"_qs,
        u"# lumivarka.scss (HTML) and lumivarka.typ (PDF)."_qs, u"project:"_qs, u"  type: default"_qs, u"  render:"_qs,
        u"    - paper.qmd"_qs,
        u"csl: "_qs + cslURL(settings.citationStyle) + u"   # the document's citation style, both outputs"_qs,
        u"reference-section-title: "_qs + DocumentExporter::yamlQuoted(exportLabels(settings.language).references),
        u"execute:"_qs, u"  echo: false      # Lumivarka exports never show the code machinery: cells run"_qs,
        u"  output: false    # for the inline values; figures come from media/"_qs, u"  warning: false"_qs,
        u"format:"_qs, u"  html:"_qs, u"    theme: [default, lumivarka.scss]"_qs, u"    toc: "_qs + toc,
        u"  typst:"_qs};
    // Four spaces place each option below typst, so the margin's x ends up six spaces deep.
    for (const QString& option : typstFormatOptions(settings))
        lines.append(u"    "_qs + option);
    // The PDF gets the key only when a table of contents is wanted, while HTML always states true
    // or false.
    if (settings.includeTableOfContents)
        lines.append(u"    toc: true"_qs);
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString scss(const PaperSettings& settings)
{
    HTMLDesign design = htmlDesign(settings.htmlTheme);
    // An accent from the settings replaces accent and tint together, so the two always match; the
    // other colours stay with the theme.
    if (const auto accent = settings.accentColors(false)) {
        design.accent = accent->accent;
        design.tint = accent->tint;
    }
    // Quarto splits the file at the two marker comments: variables have to stand under defaults to
    // reach Bootstrap, and the rules below can then use them. The font stack goes into the
    // sans-serif variable even for a serif typeface, because Bootstrap takes its body font from
    // there.
    const QStringList lines{u"/*-- scss:defaults --*/"_qs,
        u"// Generated by Lumivarka from the document's typeface, accent and HTML"_qs,
        u"// design ("_qs + design.name + u"). Re-export to regenerate."_qs,
        u"$font-family-sans-serif: "_qs + htmlFontStack(settings) + u";"_qs,
        u"$font-family-monospace: ui-monospace, \"SF Mono\", Menlo, monospace;"_qs, u"$font-size-root: 18px;"_qs,
        u"$line-height-base: "_qs + scssLineHeight(settings.lineSpacing) + u";"_qs,
        u"$body-bg: "_qs + design.background + u";"_qs, u"$body-color: "_qs + design.body + u";"_qs,
        u"$headings-color: "_qs + design.body + u";"_qs, u"$primary: "_qs + design.accent + u";"_qs,
        u"$link-color: "_qs + design.accent + u";"_qs, u"$lumivarka-muted: "_qs + design.muted + u";"_qs,
        u"$lumivarka-rule: "_qs + design.rule + u";"_qs, u"$lumivarka-tint: "_qs + design.tint + u";"_qs, QString(),
        u"/*-- scss:rules --*/"_qs, u"a { text-decoration: none; }"_qs, u"a:hover { text-decoration: underline; }"_qs,
        u"h1, h2, h3, h4 { font-weight: 650; letter-spacing: -0.005em; }"_qs,
        u".quarto-title h1.title { font-weight: 700; letter-spacing: -0.015em; }"_qs,
        u".quarto-title-meta-heading, .abstract-title {"_qs,
        u"  color: $primary; text-transform: uppercase; letter-spacing: .08em;"_qs,
        u"  font-size: .72rem; font-weight: 700;"_qs, u"}"_qs,
        u"div.abstract { background: $lumivarka-tint; border-radius: 12px; padding: 1.1rem 1.3rem; margin-top: 1rem; }"_qs,
        u"figcaption, .figure-caption, caption { color: $lumivarka-muted; font-size: .88em; }"_qs,
        u"table { font-variant-numeric: tabular-nums; }"_qs,
        u"thead th { border-bottom: 1px solid $body-color !important; }"_qs,
        u"td, th { border-color: $lumivarka-rule !important; }"_qs,
        u"blockquote { border-left: 3px solid $primary; color: $body-color; padding-left: 1rem; }"_qs};
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString typstInclude(const PaperSettings& settings)
{
    QStringList lines{
        u"// Generated by Lumivarka from the document's PDF design ("_qs + pdfDesignName(settings.pdfStyle) + u"),"_qs,
        u"// typeface and line spacing. Re-export to regenerate."_qs};
    // Typst reads whole numbers in rgb as 0 to 255, hence colourByte. Without an ink no rule is
    // written and headings keep their colour.
    if (const auto ink = settings.headingInk(settings.pdfStyle)) {
        lines.append(u"#show heading: set text(fill: rgb(%1, %2, %3))"_qs.arg(colourByte(ink->red))
                         .arg(colourByte(ink->green))
                         .arg(colourByte(ink->blue)));
    }
    // This rule adds to the colour rule above instead of replacing it, since each sets a different
    // property.
    if (const auto heading = exportFontNames(settings, true, false).heading)
        lines.append(u"#show heading: set text(font: "_qs + typstQuoted(*heading) + u")"_qs);
    // Two decimals are enough for the table's values: one and a half spacing gives 1.25em.
    lines.append(u"#set par(justify: false, leading: "_qs
        + QString::asprintf("%.2f", typstLeading(settings.lineSpacing)) + u"em)"_qs);
    lines.append(u"#set text(hyphenate: false)"_qs);
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

} // namespace lumivarka::QuartoSource
