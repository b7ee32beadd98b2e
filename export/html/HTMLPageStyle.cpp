/*
 * Builds the style and script blocks that depend on the paper: the formula engine, accent colours
 * and brand fonts. needsMath inspects the rendered page and its answer goes to mathJaxBlocks,
 * which embeds a bundled engine or falls back to a network copy with an offline notice. The colour
 * and font functions read the settings and return CSS, or nothing when the paper has no such
 * choice. The notice's id and the loaded flag are shared between several separate snippets here
 * and must stay identical in all of them.
 */
#include "export/html/HTMLPageStyle.h"

#include "brands/BrandFontLibrary.h"

#include <QFile>

namespace lumivarka::HTMLExporter {

namespace {

// The engine reads only the formula elements the renderer writes, so text
// elsewhere (a title, a reference, a caption) that looks like LaTeX is never
// typeset into a link or a style.
const QString configurationBody
    = "tex: { inlineMath: [['\\\\(', '\\\\)']], displayMath: [['\\\\[', '\\\\]']], tags: 'none' }, "
      u"options: { skipHtmlTags: ['script','noscript','style','textarea','pre','code'] }"_qs;
const QString formulaElements = u"elements: ['.lumivarka-math']"_qs;
// Used with the embedded engine, which has no notice to hide and so needs no ready hook. It is
// built from the two constants above and must stay below them, because constants in one source
// file are initialised in order.
const QString shortConfiguration = u"{ "_qs + configurationBody + u", startup: { "_qs + formulaElements + u" } }"_qs;

// The notice starts hidden. The scripts in mathJaxBlocks reveal it by setting an inline display
// value, which overrides this rule.
const QString noticeStyle = uR"(<style>
.lumivarka-offline-notice { display: none; max-width: 46em; margin: 1.4em auto 0; padding: 0.85em 1.1em; border-radius: 8px; background: rgba(0,0,0,0.04); border: 1px solid rgba(0,0,0,0.12); color: inherit; font-size: 0.9em; line-height: 1.4; }
@media (prefers-color-scheme: dark) { .lumivarka-offline-notice { background: rgba(255,255,255,0.06); border-color: rgba(255,255,255,0.18); } }
.lumivarka-offline-notice button { border: none; background: none; color: inherit; font: inherit; text-decoration: underline; font-weight: 600; cursor: pointer; padding: 0; margin-left: 0.8em; }
</style>
)"_qs;

const QString noticeBody
    = uR"(<div id="lumivarka-mathjax-offline-notice" class="lumivarka-offline-notice" role="status">
Formulas need an internet connection to render the first time this file is opened.
<button type="button" onclick="this.parentNode.style.display='none'">Dismiss</button>
</div>)"_qs;

// The generic fonts that follow a brand face, used when that face is unavailable to the reader.
// Paper, feature and margin share one pair of stacks; every other theme gets the second pair.
QString fallbackStack(const PaperSettings& settings)
{
    const bool serif = settings.typeface == EditorTypeface::serif;
    const bool article = settings.htmlTheme == HTMLExportTheme::paper || settings.htmlTheme == HTMLExportTheme::feature
        || settings.htmlTheme == HTMLExportTheme::margin;
    if (article) {
        return serif ? uR"("New York", "Iowan Old Style", "Palatino", Georgia, serif)"_qs
                     : uR"("Avenir Next", "Avenir", "Nunito Sans", "Segoe UI", system-ui, sans-serif)"_qs;
    }
    return serif ? uR"(ui-serif, "New York", Charter, "Iowan Old Style", Georgia, "Times New Roman", serif)"_qs
                 : uR"(ui-sans-serif, -apple-system, "SF Pro Text", "Helvetica Neue", system-ui, sans-serif)"_qs;
}

} // namespace

// This is an exact text search, so it depends on the class being the last attribute and the TeX
// delimiter following the tag at once. A change to how formula elements are written has to be
// repeated here.
bool needsMath(const QString& html)
{
    // The renderer draws its formulas as SVG; only TeX left in a formula
    // element would need the engine.
    return html.contains(QStringLiteral(" class=\"lumivarka-math\">\\("))
        || html.contains(QStringLiteral(" class=\"lumivarka-math\">\\["));
}

// The first block belongs in the head and the second in the body. Both are empty without math, and
// the second is also empty when the engine is embedded, as nothing then has to be fetched.
MathJaxBlocks mathJaxBlocks(bool needsMath)
{
    if (!needsMath)
        return {};
    QFile local(u":/mathjax/mathjax-tex-svg.js"_qs);
    if (local.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = local.readAll();
        QString script = QString::fromUtf8(bytes);
        // Bytes that are not valid UTF-8 would be replaced during decoding and the script silently
        // altered. Encoding it back and comparing detects that, and the network copy is used
        // instead.
        if (script.toUtf8() == bytes) {
            // An HTML parser ends a script element at the first closing tag, even inside a
            // JavaScript string. The added backslash hides the tag from the parser and leaves the
            // string's value the same.
            script.replace(u"</script"_qs, u"<\\/script"_qs);
            return {QStringLiteral("<script>\nwindow.MathJax = ") + shortConfiguration
                    + QStringLiteral(";\n</script>\n<script>\n") + script + QStringLiteral("\n</script>"),
                {}};
        }
    }
    // The ready hook replaces the engine's default one, so it must call defaultReady itself or
    // nothing would be typeset. It sets the flag first, which keeps the timer below from showing
    // the notice afterwards.
    const QString configuration = u"{ "_qs + configurationBody + u", startup: { "_qs + formulaElements
        + QStringLiteral(", ready: function () { window.lumivarkaMathJaxLoaded = true; "
                         "var notice = document.getElementById('lumivarka-mathjax-offline-notice'); "
                         "if (notice) { notice.style.display = 'none'; } MathJax.startup.defaultReady(); } } }");
    QString head = noticeStyle;
    // The configuration has to come before the engine's script, because MathJax reads
    // window.MathJax when it loads.
    head += QStringLiteral("<script>\nwindow.lumivarkaMathJaxLoaded = false;\nwindow.MathJax = ") + configuration
        + QStringLiteral(";\n</script>\n");
    head += QStringLiteral(
        "<!-- The engine's version is pinned, so an exported document typesets the same way for as long as the "
        "file is kept, and the integrity hash makes the browser refuse any other file under that address. "
        "Math needs the network the first time the file is opened; the notice below appears at once when the "
        "engine cannot be loaded, or after six seconds without it, and hides when the engine is ready. -->\n");
    // The integrity check on a file from another origin needs the crossorigin attribute. A failed
    // download and a hash mismatch both trigger onerror, which shows the notice without waiting
    // for the timer.
    head += QStringLiteral("<script async src=\"https://cdn.jsdelivr.net/npm/mathjax@")
        + QString::fromUtf16(mathJaxVersion) + QStringLiteral("/es5/tex-mml-chtml.js\" integrity=\"")
        + QString::fromUtf16(mathJaxIntegrity)
        + QStringLiteral(
            "\" crossorigin=\"anonymous\" "
            "onerror=\"var n = document.getElementById('lumivarka-mathjax-offline-notice'); if (n) { n.style.display = "
            "'block'; }\"></script>\n");
    // Covers a request that hangs without failing. If the engine arrives after the 6000
    // milliseconds, the ready hook hides the notice again.
    head += QStringLiteral(
        "<script>\nsetTimeout(function () { if (!window.lumivarkaMathJaxLoaded) { var n = "
        "document.getElementById('lumivarka-mathjax-offline-notice'); if (n) { n.style.display = 'block'; } } }, "
        "6000);\n</script>\n");
    return {head, noticeBody};
}

// The light colours are the precondition: without them nothing is written, and a missing dark set
// reuses them.
QString accentStyle(const PaperSettings& settings)
{
    const std::optional<AccentColors> light = settings.accentColors(false);
    if (!light)
        return {};
    const AccentColors dark = settings.accentColors(true).value_or(*light);
    const auto declarations = [](const AccentColors& colors) {
        return QStringLiteral("--accent:") + colors.accent + QStringLiteral(";--accent-2:") + colors.strong
            + QStringLiteral(";--accent-tint:") + colors.tint;
    };
    // The root rule is the default. The dark colours are then given twice: once for a page
    // explicitly set to dark, and once for a system in dark mode unless the page is explicitly set
    // to light. Both selectors are more specific than the root rule, so they win over it.
    return QStringLiteral("    <style>:root{") + declarations(*light) + QStringLiteral("}html[data-theme=\"dark\"]{")
        + declarations(dark) + QStringLiteral("}@media (prefers-color-scheme: dark){html:not([data-theme=\"light\"]){")
        + declarations(dark) + QStringLiteral("}}</style>\n");
}

// Returns the name as a double-quoted CSS string for use inside a style element.
QString cssQuotedFamily(const QString& family)
{
    QString quoted = family;
    // Backslashes must be doubled before quotes are escaped; in the other order the backslash
    // added for a quote would itself be doubled and the quote would end the string. A raw line
    // break would also break the string, and a "<" could begin a closing style tag.
    quoted.replace(u'\\', u"\\\\"_qs);
    quoted.replace(u'"', u"\\\""_qs);
    quoted.replace(u'\n', u' ');
    quoted.remove(u'<');
    return u'"' + quoted + u'"';
}

QString brandFontStyle(const PaperSettings& settings)
{
    const std::optional<BrandTypefaces> faces = BrandFontLibrary::shared().typefaces(settings);
    if (!faces || (!faces->body && !faces->heading))
        return {};
    const QString fallback = fallbackStack(settings);
    QString rules;
    if (faces->body) {
        const QString stack = cssQuotedFamily(faces->body->family) + QStringLiteral(", ") + fallback;
        rules += QStringLiteral(":root{--body-font:") + stack + QStringLiteral("}body{font-family:") + stack + u'}';
    }
    // Headings borrow the body face when they have none of their own. The early return above
    // guarantees that one of the two is set, so the dereference below holds. In the opposite case,
    // with only a heading face, no body rule is written.
    const std::optional<BrandFace>& heading = faces->heading ? faces->heading : faces->body;
    // The important flag lets the brand face win over a theme's more specific heading rules.
    rules += QStringLiteral(":is(h1,h2,h3,h4,h5,h6,.title){font-family:") + cssQuotedFamily(heading->family)
        + QStringLiteral(", ") + fallback + QStringLiteral(" !important}");
    return QStringLiteral("<style>") + rules + QStringLiteral("</style>");
}

// For callers that write their own font rule: the brand's body face goes in front of the stack
// they pass in, which comes back unchanged when there is no such face. A heading face alone does
// not count.
QString brandBodyFontStack(const QString& fallback, const PaperSettings& settings)
{
    const std::optional<BrandTypefaces> faces = BrandFontLibrary::shared().typefaces(settings);
    if (!faces || !faces->body)
        return fallback;
    return cssQuotedFamily(faces->body->family) + QStringLiteral(", ") + fallback;
}

} // namespace lumivarka::HTMLExporter
