/*
 * Assembles the standard HTML page as one string and supplies the pieces of its frame: opening,
 * title text, line height and style sheet. standardPage() has the manuscript prepared, renders the
 * prepared text into the body and appends the supplement section. Only then does it write the
 * head, since the math set-up and the glyph definitions are chosen from the finished body.
 * pageOpening() leaves the head element open, so its caller has to add the remaining head lines
 * and close it.
 */
#include "export/html/HTMLStandardPage.h"

#include "export/pipeline/SupplementSection.h"
#include "manuscript/ProtectedSpans.h"

#include "export/html/HTMLExporter.h"
#include "export/html/HTMLPageHead.h"
#include "export/html/HTMLPageStyle.h"
#include "export/html/HTMLRenderer.h"
#include "export/html/InteractiveFigures.h"
#include "export/pipeline/CodeCells.h"
#include "export/pipeline/DocumentExporter.h"
#include "export/pipeline/PreprintStamp.h"
#include "manuscript/AbstractSections.h"
#include "markdown/QtText.h"
#include "mathtype/MathDisplay.h"
#include "model/LanguageLabels.h"
#include "model/SupplementExport.h"
#include "platform/Unicode.h"

#include <QSet>

namespace lumivarka::HTMLExporter {

using namespace Qt::StringLiterals;

namespace {

// The page's shared placeholder, supplement and caption rules, written the
// same on every theme.
const QString placeholderRules
    = uR"(.figure-placeholder { aspect-ratio: 16 / 10; width: 100%; display: flex; flex-direction: column; align-items: center; justify-content: center; gap: .4rem; background: color-mix(in srgb, currentColor 6%, transparent); border-radius: 6px; color: var(--muted); font-size: .85rem; padding: 1rem; }
.figure-placeholder svg { width: 1.6rem; height: 1.6rem; fill: none; stroke: currentColor; stroke-width: 1.2; stroke-linecap: round; stroke-linejoin: round; opacity: .6; })"_s;

const QString supplementRules = uR"(ul.supplements { list-style: none; padding-left: 0; }
ul.supplements li { margin: 0 0 0.5em; }
.supplement-file { opacity: 0.7; white-space: nowrap; })"_s;

// The class gives figcaption.above more weight than the plain figcaption rule. Its zero top margin
// therefore holds although standardStyles() writes the plain rule, with 0.7em, further down the
// sheet.
const QString captionPlacementRules = uR"(figcaption.stacked { text-align: left; }
figcaption.above { margin-top: 0; margin-bottom: 0.7em; })"_s;

// The abstracts the page head describes: those the preparation kept (none
// excluded for HTML) that are not empty.
QList<AbstractSection> headAbstracts(const QList<AbstractSection>& prepared)
{
    // Keeps the order of the list. The result feeds only the head's meta lines; the abstracts
    // shown in the body come from the prepared text and do not depend on this filter.
    QList<AbstractSection> kept;
    for (const AbstractSection& abstract : prepared) {
        if (!abstract.text.isEmpty())
            kept << abstract;
    }
    return kept;
}

} // namespace

QString pageTitle(const PaperSettings& settings)
{
    // A title made only of spaces or line feeds counts as none, so the title element is not left
    // blank.
    const QString title = unicode::trimmingWhitespaceAndNewlines(settings.titlePage.title);
    return title.isEmpty() ? u"Untitled"_s : title;
}

QString pageOpening(const PaperSettings& settings, bool articlePage)
{
    // With no scheme set, an article page gets data-theme="light", while the standard page gets no
    // attribute, which leaves the colour variables to the prefers-color-scheme rule in
    // standardStyles(). A scheme set to light or dark writes its attribute on both kinds of page.
    QString theme;
    if (settings.scheme == DesignScheme::light || (!settings.scheme && articlePage))
        theme = u" data-theme=\"light\""_s;
    else if (settings.scheme == DesignScheme::dark)
        theme = u" data-theme=\"dark\""_s;
    // The returned text ends inside the open head element. The charset line comes first there,
    // ahead of any text from the paper such as the title or abstracts.
    return u"<!DOCTYPE html>\n<html lang=\""_s + rawValue(settings.language) + u'"' + theme
        + u">\n<head>\n<meta charset=\"utf-8\">\n<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"_s;
}

QString lineHeight(const PaperSettings& settings, bool articlePage)
{
    const LineSpacingMeasures measures = lineSpacingMeasures(settings.lineSpacing);
    // The measures hold ready CSS text, one for each kind of page, so no number is formatted here.
    return QString::fromUtf16(articlePage ? measures.articleCSS : measures.standardPageCSS);
}

QString standardStyles(const PaperSettings& settings, bool serif)
{
    // Written once because two rules need the same values: the one for html[data-theme="dark"] and
    // the one for a dark system, which skips pages marked light. A colour changed here changes in
    // both; the light values stand in the :root rule.
    const QString dark
        = u"--ink: #f5f5f7; --muted: #98989d; --rule: rgba(255,255,255,0.18); --panel: rgba(255,255,255,0.06); "
          u"--accent: #6ea8fe; background: #1c1c1e;"_s;
    const QString font = serif
        ? uR"(ui-serif, "New York", Charter, "Iowan Old Style", Georgia, "Times New Roman", serif)"_s
        : uR"(ui-sans-serif, -apple-system, "SF Pro Text", "Helvetica Neue", system-ui, sans-serif)"_s;
    QString css = u":root { color-scheme: light dark; --ink: #1d1d1f; --muted: #6e6e73; --rule: rgba(0,0,0,0.12); "
                  u"--panel: rgba(0,0,0,0.04); --accent: #0066cc; }\n"_s;
    css += u"html[data-theme=\"dark\"] { "_s + dark + u" }\n"_s;
    css += u"@media (prefers-color-scheme: dark) { html:not([data-theme=\"light\"]) { "_s + dark + u" } }\n"_s;
    css += u"* { box-sizing: border-box; }\nbody { margin: 0; background: Canvas; color: var(--ink); font-family: "_s
        + font + u"; line-height: "_s + lineHeight(settings, false)
        + u"; -webkit-font-smoothing: antialiased; font-size: 17px; }\n"_s;
    css += uR"(article { max-width: 46em; margin: 0 auto; padding: 6vh 1.4em 18vh; }
.logo { display: block; height: 40px; width: auto; max-width: 50%; margin: 0 0 1.25rem; }
.logo-dark { display: none; }
@media (prefers-color-scheme: dark) { .logo-light { display: none; } .logo-dark { display: block; } }
.preprint-notice { font-size: .72rem; letter-spacing: .14em; text-transform: uppercase; color: var(--muted); margin: 0 0 .6rem; }
.preprint-stamp { font-size: .8rem; color: var(--muted); }
h1 { font-size: 2em; font-weight: bold; line-height: 1.2; margin: 0 0 0.4em; letter-spacing: -0.01em; }
h2 { font-size: 1.45em; font-weight: bold; margin: 1.8em 0 0.5em; }
h3 { font-size: 1.2em; font-weight: 600; margin: 1.5em 0 0.4em; }
h4, h5, h6 { font-size: 1.05em; font-weight: 600; margin: 1.3em 0 0.3em; }
p { margin: 0 0 1em; }
a { color: var(--accent); text-decoration: none; }
a:hover { text-decoration: underline; }
strong { font-weight: 600; }
figure { margin: 2em 0; text-align: center; }
figure img { max-width: 100%; border-radius: 6px; }
)"_s;
    // The shared rule strings end without a line feed, so each join adds its own. The radius of 6
    // matches the corners of figure img above, which gives an interactive figure the same corners
    // as the static image it replaces; false leaves out the card border, and with it the need for
    // a --card variable.
    css += placeholderRules + u'\n' + u'\n' + figureLibraryStyles(6, false) + u'\n';
    css += supplementRules + u'\n' + captionPlacementRules + u'\n';
    // Some of these rules work only together. Two quotes in a row stand 0.5em apart, because their
    // adjoining margins collapse to 1.4em - 0.9em. The rule for pre code takes back the panel and
    // padding that the code rule gives inline code. The last rule makes a hanging indent, padding
    // of 1.6em with a first line pulled back by as much; it needs an h2 with the id "references"
    // and reaches all sibling paragraphs after it, not just the first.
    css += uR"(figcaption { font-size: 0.85em; color: var(--muted); margin-top: 0.7em; }
figure.equation { margin: 1.6em 0; }
blockquote { margin: 1.4em 0; padding: 0 0 0 1.1em; border-left: 3px solid var(--rule); color: var(--muted); }
blockquote + blockquote { margin-top: -0.9em; }
blockquote footer.attribution { text-align: right; font-size: 0.92em; }
code { font-family: ui-monospace, 'SF Mono', Menlo, monospace; font-size: 0.9em; background: var(--panel); border-radius: 4px; padding: 0.1em 0.3em; }
pre { background: var(--panel); border-radius: 8px; padding: 0.9em 1.1em; overflow-x: auto; }
pre code { background: none; padding: 0; }
.table-scroll { overflow-x: auto; }
table { border-collapse: collapse; width: 100%; font-size: 0.94em; }
th, td { text-align: left; padding: 0.45em 0.6em; border-bottom: 1px solid var(--rule); }
thead th { border-bottom: 2px solid var(--rule); }
figure.table figcaption { text-align: center; font-size: 0.85em; }
ul, ol { padding-left: 1.4em; }
hr { border: none; border-top: 1px solid var(--rule); margin: 2.5em 0; }
h2#references + p, h2#references ~ p { font-size: 0.92em; padding-left: 1.6em; text-indent: -1.6em; })"_s;
    return css;
}

QString supplementsSection(const PaperSettings& settings, const QMap<QString, QByteArray>& supplementFiles)
{
    return SupplementExport::htmlSection(settings, supplementFiles);
}

QString standardPage(const QString& manuscript, const PaperSettings& settings, const QMap<QString, QByteArray>& media,
    const QMap<QString, QByteArray>& supplementFiles, const QMap<QString, QString>& interactiveFigures, Date now)
{
    // Cross-references stay as "[#id]" because HTMLRenderer turns them into links with numbers
    // itself; resolved here, they would reach it as plain text. Supplements are left out of the
    // prepared text because supplementsSection() is appended to the body below, and including them
    // here would show them twice.
    DocumentExporter::PrepareOptions options;
    options.resolveCrossReferences = false;
    options.excludedAbstractLanguages = settings.htmlExcludedAbstractLanguages;
    options.includeSupplements = false;
    options.linkSupplementFiles = false;
    options.footnotesAsText = true;
    const DocumentExporter::Prepared prepared = DocumentExporter::prepareWithAbstracts(manuscript, settings, options);

    const QList<AbstractSection> abstracts = headAbstracts(prepared.abstracts);
    HTMLRenderer renderer(media, interactiveFigures, settings.supplements, documentLabels(settings));
    // If parsing yields no document, the body stays empty and the page is still built, with its
    // title, styles and supplements.
    QString body;
    if (const auto document = internal::parseProtected(prepared.text, {.sourcePositions = false}))
        body = renderer.render(*document);
    // Has to come before needsMath() and svgGlyphDefinitions() are asked about the body, so that
    // they see the supplement section as well.
    body += supplementsSection(settings, supplementFiles);

    const QString logos = logoImages(settings, media, QString());
    const QString notice = preprintNotice(settings);
    // The stamp arrives as plain text and is escaped and wrapped here, whereas the logos and the
    // notice are inserted as they come. Without a stamp the line is empty and leaves no paragraph
    // behind.
    const std::optional<QString> stamp = preprintStampText(settings, now);
    const QString stampLine = stamp ? u"<p class=\"preprint-stamp\">"_s + escapeHTML(*stamp) + u"</p>\n"_s : QString();
    const QString headMeta = abstractMeta(abstracts);
    // Everything written into the page counts: the body carries the
    // abstracts and references too, and the head's lines are attributes.
    const MathJaxBlocks math = mathJaxBlocks(needsMath(body));

    QString page = pageOpening(settings, false);
    page += headMeta;
    page += u"<title>"_s + escapeHTML(pageTitle(settings)) + u"</title>\n<style>\n"_s;
    // What accentStyle() and brandFontStyle() return is placed after this sheet. Between CSS rules
    // of equal weight the later one wins, so moving the sheet below them would let its defaults
    // override theirs.
    page += standardStyles(settings, settings.typeface == EditorTypeface::serif);
    page += u"\n</style>\n"_s;
    page += accentStyle(settings);
    page += math.head;
    page += brandFontStyle(settings);
    page += u"\n</head>\n<body>\n"_s;
    page += math.bodyStart;
    // Takes the finished body and stands ahead of the article.
    page += mathtype::svgGlyphDefinitions(body);
    page += u"\n<article>\n"_s;
    page += logos + notice + stampLine;
    page += body;
    page += u"</article>\n</body>\n</html>"_s;
    return page;
}

} // namespace lumivarka::HTMLExporter
