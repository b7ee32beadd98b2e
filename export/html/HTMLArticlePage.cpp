/*
 * Assembles the complete HTML page for an export. The theme in the settings picks either the
 * standard page or articlePage, which builds the paper, feature, margin and journal themes from
 * one article body and one title block. Those pieces are made first, because the choice of math
 * support and heading numbering depends on the finished markup; the page string is then appended
 * strictly in document order. The themes differ in style sheet, in where the title block sits and
 * in how the table of contents is offered.
 */
#include "export/html/HTMLArticlePage.h"

#include "export/html/ArticlePageScript.h"
#include "export/html/ArticleThemeStyles.h"
#include "export/html/HTMLArticleBody.h"
#include "export/html/HTMLExporter.h"
#include "export/html/HTMLPageStyle.h"
#include "export/html/HTMLStandardPage.h"
#include "export/html/HTMLTitleBlock.h"
#include "export/html/InteractiveFigures.h"
#include "manuscript/ExportSafety.h"
#include "mathtype/MathDisplay.h"
#include "model/LanguageLabels.h"
#include "platform/Unicode.h"

#include <algorithm>

namespace lumivarka::HTMLExporter {

using namespace Qt::StringLiterals;

namespace {

const QString sunIcon
    = uR"(<svg viewBox="0 0 24 24" width="24" height="24" fill="none" stroke="currentColor" stroke-width="1.7" stroke-linecap="round"><circle cx="12" cy="12" r="4.2"/><path d="M12 2v2.5M12 19.5V22M2 12h2.5M19.5 12H22M4.9 4.9l1.8 1.8M17.3 17.3l1.8 1.8M19.1 4.9l-1.8 1.8M6.7 17.3l-1.8 1.8"/></svg>)"_s;

// The width is the stroke width, taken as text because it is spliced straight into the SVG
// attribute; the callers use a slightly heavier stroke for the floating button than for the top
// bar.
QString upArrow(const QString& width)
{
    return uR"(<svg viewBox="0 0 24 24" width="24" height="24" fill="none" stroke="currentColor" stroke-width=")"_s
        + width + uR"(" stroke-linecap="round" stroke-linejoin="round"><path d="M12 19V5M6 11l6-6 6 6"/></svg>)"_s;
}

const QString articleSerifStack = uR"("New York", "Iowan Old Style", "Palatino", Georgia, serif)"_s;
const QString articleSansStack = uR"("Avenir Next", "Avenir", "Nunito Sans", "Segoe UI", system-ui, sans-serif)"_s;

// The placeholder, supplement and caption rules of the standard sheet,
// shared word for word.
QString sharedRules(const PaperSettings& settings)
{
    // The rules are cut out of the standard sheet between fixed selectors, each cut running from
    // its first marker up to but not including the second. The four marker strings must therefore
    // stay in standardStyles, spelled the same and in this order; renaming or moving a rule there
    // changes what the article themes receive.
    const QString standard = standardStyles(settings, false);
    const qsizetype from = standard.indexOf(u".figure-placeholder {"_s);
    const qsizetype to = standard.indexOf(u"figure > figure.fennik-figure"_s);
    const QString placeholder = standard.mid(from, to - from).trimmed();
    const qsizetype supplementsFrom = standard.indexOf(u"ul.supplements {"_s);
    const qsizetype supplementsTo = standard.indexOf(u"figcaption { font-size"_s);
    // The figure rules depend on the theme, which is not known here, so a placeholder marks their
    // position and articlePage fills it in.
    return placeholder + u'\n' + u"%FIGURES%\n"_s
        + standard.mid(supplementsFrom, supplementsTo - supplementsFrom).trimmed();
}

QString fontBlock(HTMLExportTheme theme, const PaperSettings& settings)
{
    const bool serif = settings.typeface == EditorTypeface::serif;
    const QString height = lineHeight(settings, true);
    if (theme == HTMLExportTheme::journal) {
        const QString stack = serif
            ? uR"(ui-serif, "New York", Charter, "Iowan Old Style", Georgia, "Times New Roman", serif)"_s
            : uR"(ui-sans-serif, -apple-system, "SF Pro Text", "Helvetica Neue", system-ui, sans-serif)"_s;
        return u"<style>:root { --body-font: "_s + stack + u"; --line-height: "_s + height + u"; }</style>"_s;
    }
    // A font is written only where the chosen typeface departs from the theme's own: sans for
    // margin, serif for paper and feature. Paper with a serif typeface gets the serif stack, while
    // margin with serif gets just the line height and keeps the body font of its sheet. Journal,
    // handled above, names a stack in both cases.
    QString override;
    if (theme == HTMLExportTheme::margin && !serif)
        override = u" --body-font: "_s + articleSansStack + u';';
    else if (theme != HTMLExportTheme::margin && serif)
        override = u" --body-font: "_s + articleSerifStack + u';';
    return u"<style>:root { --line-height: "_s + height + u';' + override + u" }</style>"_s;
}

QString articlePage(HTMLExportTheme theme, const QString& manuscript, const PaperSettings& settings, const Media& media,
    const Media& supplementFiles, const QMap<QString, QString>& interactiveFigures, Date now)
{
    const HTMLArticleBody article = articleBody(manuscript, settings, media, supplementFiles, interactiveFigures);
    const QString title = escapeHTML(pageTitle(settings));
    const QString modifier = numberingModifier(settings.numberSections, article.body);
    const DocumentLabels labels = documentLabels(settings);
    const QString tocLabel = escapeHTML(exportLabels(settings.language).contents);
    const bool journal = theme == HTMLExportTheme::journal;

    // All three stay empty when the paper wants no table of contents, so they can be appended
    // below without a test. Journal fills the aside and its toggle button, the other themes the
    // inline list; as only one branch runs, the id tocList occurs once. The list itself is written
    // without entries.
    QString inlineToc, tocAside, tocButton;
    if (settings.includeTableOfContents) {
        const QString list = u"<p class=\"toc-title\">"_s + tocLabel + u"</p><ul id=\"tocList\"></ul>"_s;
        if (journal) {
            tocAside
                = u"  <aside class=\"toc\" id=\"toc\" aria-label=\""_s + tocLabel + u"\">"_s + list + u"</aside>\n"_s;
            tocButton = u"<button class=\"fab toc-toggle\" id=\"tocToggle\" aria-label=\""_s + tocLabel
                + u"\" title=\""_s + tocLabel
                + uR"("><svg viewBox="0 0 24 24" width="24" height="24" fill="none" stroke="currentColor" stroke-width="1.8" stroke-linecap="round"><path d="M4 6h16M4 12h16M4 18h10"/></svg></button>)"_s
                + u'\n';
        } else {
            inlineToc = u"      <nav class=\"toc-inline\" aria-label=\""_s + tocLabel + u"\">"_s + list + u"</nav>\n"_s;
        }
    }
    // Math anywhere in what the page shows: body, back matter, abstracts.
    QString written = article.body + article.backMatter;
    for (const AbstractSection& abstract : article.abstracts)
        written += abstract.text;
    const QString titleBlockHTML = titleBlock(settings, article.abstracts, media, now);
    // Both strings are checked because a formula may occur in the title block alone, and the math
    // blocks for the head and the body start must be decided before either is written.
    const MathJaxBlocks math = mathJaxBlocks(needsMath(written) || needsMath(titleBlockHTML));
    const QString front = frontMatterSection(journal ? article.frontContent : inlineToc + article.frontContent);
    // Only margin rearranges the title block. The checks for math and the glyph definitions use
    // the block as it was before, since moving lines does not change which formulas it holds.
    const QString block = theme == HTMLExportTheme::margin ? marginTitleBlock(titleBlockHTML) : titleBlockHTML;

    QString page = pageOpening(settings, true);
    page += article.headMeta;
    page += u"<title>"_s + title + u"</title>\n<style>\n"_s;
    page += articleThemeStyles(theme) + u'\n' + contributorStyles() + u'\n';
    page += sharedRules(settings).replace(u"%FIGURES%"_s, figureLibraryStyles(journal ? 10 : 8, true));
    page += u"\n</style>\n"_s;
    // These blocks follow the theme sheet so that, by the CSS cascade, a root variable set here
    // wins over the same one set there with equal specificity. Moving them above the sheet would
    // undo the paper's own settings.
    page += accentStyle(settings);
    page += fontBlock(theme, settings);
    page += brandFontStyle(settings) + u'\n';
    page += math.head;
    page += u"\n</head>\n<body>\n"_s + math.bodyStart + mathtype::svgGlyphDefinitions(written + titleBlockHTML);
    page += u"\n<div class=\"progress\"><div class=\"progress-bar\" id=\"progressBar\"></div></div>\n"_s;
    const QString tools
        = u"<span class=\"tools\"><button class=\"iconbtn\" id=\"themeBtn\" title=\"Toggle appearance\" aria-label=\"Theme\">"_s
        + sunIcon + u"</button><button class=\"iconbtn\" id=\"topBtn2\" title=\"Back to top\" aria-label=\"Top\">"_s
        + upArrow(u"1.8"_s) + u"</button></span>"_s;
    const QString colophon = u"<footer><span>Typeset with <strong>Lumivarka</strong></span></footer>\n"_s;
    const QString bodyDiv
        = u"<div class=\"body\" id=\"body\">\n"_s + article.body + article.backMatter + colophon + u"</div>\n"_s;
    if (journal) {
        page += u"<header class=\"topbar\" id=\"topbar\"><span class=\"running-title\">"_s + title + u"</span>"_s
            + tools + u"</header>\n<div class=\"scrim\" id=\"scrim\"></div>\n"_s;
        page += u"<div class=\"layout"_s + modifier + u"\">\n<main class=\"article\" id=\"article\">\n"_s + block
            + front + bodyDiv + u"</main>\n"_s + tocAside + u"</div>\n"_s + tocButton;
    } else {
        // In these themes the running title is also the button for a small contents menu, which is
        // written whether or not the paper includes a table of contents.
        page += u"<header class=\"topbar\" id=\"topbar\"><nav class=\"title-nav\" id=\"titleNav\"><button "
                u"class=\"running-title\" "
                u"id=\"titleNavBtn\" aria-expanded=\"false\" aria-controls=\"titleToc\" aria-label=\""_s
            + tocLabel + u"\">"_s + title
            + u"</button><div class=\"title-toc\" id=\"titleToc\" hidden><ul id=\"tocMiniList\"></ul></div></nav>"_s
            + tools + u"</header>\n"_s;
        // Feature places the title block in a full header ahead of main; paper and margin place it
        // inside the article instead. The two tests complement each other, so the block appears
        // exactly once.
        if (theme == HTMLExportTheme::feature)
            page += u"<header class=\"hero\"><div class=\"hero-inner\">\n"_s + block + u"</div></header>\n"_s;
        page += u"<main class=\"page"_s + modifier + u"\">\n<article class=\"article\" id=\"article\">\n"_s;
        if (theme != HTMLExportTheme::feature)
            page += block;
        page += front + bodyDiv + u"</article>\n</main>\n"_s;
    }
    page += u"<button class=\"fab\" id=\"topBtn\" aria-label=\"Back to top\" title=\"Back to top\">"_s
        + upArrow(u"1.9"_s) + u"</button>\n<script>\n"_s + pageScript(labels) + u"\n</script>\n</body>\n</html>"_s;
    return page;
}

} // namespace

// Returning nothing for empty content keeps an empty section, with whatever spacing it is styled
// with, off the page.
QString frontMatterSection(const QString& content)
{
    if (content.isEmpty())
        return {};
    return u"      <section class=\"front-matter\">\n"_s + content + u"      </section>\n"_s;
}

// Chooses the class that tells the style sheet which heading level leads. The result starts with a
// space because it is appended to an existing class name. With the first h2 at position 10 and the
// first h1 at 50 it is numbered h2-lead; with h2 but no h1 it is numbered h2-top; otherwise plain
// numbered, even for a body without headings. The caller passes the body alone, so headings in the
// back matter have no say.
QString numberingModifier(bool numberSections, const QString& body)
{
    if (!numberSections)
        return {};
    const qsizetype h2 = body.indexOf(u"<h2"_s);
    const qsizetype h1 = body.indexOf(u"<h1"_s);
    if (h2 < 0)
        return u" numbered"_s;
    if (h1 < 0)
        return u" numbered h2-top"_s;
    return h2 < h1 ? u" numbered h2-lead"_s : u" numbered"_s;
}

// Moves the authors, affiliations, notes, contributors, metadata and keywords into an aside within
// the title block. It works on lines, not on parsed HTML: each movable element must begin and end
// on one line, and its opening tag must match the list exactly, so an extra attribute would keep
// it in the main column.
QString marginTitleBlock(const QString& block)
{
    static const QStringList moved
        = {u"<div class=\"authors\">"_s, u"<div class=\"affiliations\">"_s, u"<div class=\"author-notes\">"_s,
            u"<div class=\"contributors\">"_s, u"<div class=\"meta-row\">"_s, u"<div class=\"keywords\">"_s};
    QStringList main, marginalia;
    for (const QString& line : block.split(u'\n')) {
        const QString trimmed = unicode::trimmingWhitespaceAndNewlines(line);
        const bool move
            = std::any_of(moved.begin(), moved.end(), [&](const QString& tag) { return trimmed.startsWith(tag); });
        (move ? marginalia : main) << line;
    }
    if (marginalia.isEmpty())
        return block;
    // The last line holding nothing but a closing div is taken as the end of the title block.
    // Without one there is no place for the aside, and the block is returned as it came, with no
    // line lost.
    qsizetype closing = -1;
    for (qsizetype i = main.size() - 1; i >= 0; --i) {
        if (unicode::trimmingWhitespaceAndNewlines(main[i]) == u"</div>") {
            closing = i;
            break;
        }
    }
    if (closing < 0)
        return block;
    QStringList aside{u"      <aside class=\"marginalia\">"_s};
    aside << marginalia << u"      </aside>"_s;
    // Inserting backwards at a fixed index keeps the aside in order. With closing at 2, its last
    // line goes in at 2 first and each earlier line then pushes it down, until the opening tag
    // stands at 2 and the closing div follows the whole aside.
    for (qsizetype i = aside.size() - 1; i >= 0; --i)
        main.insert(closing, aside[i]);
    return main.join(u'\n');
}

QString paperPage(const QString& manuscript, const PaperSettings& settings, const Media& media,
    const Media& supplementFiles, const QMap<QString, QString>& interactiveFigures, Date now)
{
    return articlePage(HTMLExportTheme::paper, manuscript, settings, media, supplementFiles, interactiveFigures, now);
}

QString featurePage(const QString& manuscript, const PaperSettings& settings, const Media& media,
    const Media& supplementFiles, const QMap<QString, QString>& interactiveFigures, Date now)
{
    return articlePage(HTMLExportTheme::feature, manuscript, settings, media, supplementFiles, interactiveFigures, now);
}

QString marginPage(const QString& manuscript, const PaperSettings& settings, const Media& media,
    const Media& supplementFiles, const QMap<QString, QString>& interactiveFigures, Date now)
{
    return articlePage(HTMLExportTheme::margin, manuscript, settings, media, supplementFiles, interactiveFigures, now);
}

QString journalPage(const QString& manuscript, const PaperSettings& settings, const Media& media,
    const Media& supplementFiles, const QMap<QString, QString>& interactiveFigures, Date now)
{
    return articlePage(HTMLExportTheme::journal, manuscript, settings, media, supplementFiles, interactiveFigures, now);
}

// The standard theme has to branch off here, because articleThemeStyles would give it the paper
// sheet.
QString exportPage(const QString& manuscript, const PaperSettings& settings, const Media& media,
    const Media& supplementFiles, const QMap<QString, QString>& interactiveFigures, Date now)
{
    if (settings.htmlTheme == HTMLExportTheme::standard)
        return standardPage(manuscript, settings, media, supplementFiles, interactiveFigures, now);
    return articlePage(settings.htmlTheme, manuscript, settings, media, supplementFiles, interactiveFigures, now);
}

ExportResult exportHTML(const ExportInputs& inputs)
{
    // Media passes through exportableMedia at this point and not inside exportPage, so a caller
    // that uses exportPage directly has to do that step itself. The date also comes from the
    // inputs.
    return ExportPayload::fromText(
        exportPage(inputs.manuscript, inputs.settings, exportSafety::exportableMedia(inputs.media),
            inputs.supplementFiles, inputs.interactiveFigures, inputs.today),
        ExportContentType::html);
}

} // namespace lumivarka::HTMLExporter
