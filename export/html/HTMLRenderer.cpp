/*
 * Turns a parsed Markdown document into the HTML of a page body. render() first collects the
 * reference numbers and the anchors of figures and tables, because references may point forward
 * and headings must avoid those anchors. renderBlock() then picks the markup for a block, and
 * inline content goes through renderSiblings(), which joins text, passes it to renderText() for
 * formulas and references, and closes raw tags left open. Open tags, used heading ids and the
 * figure and table lists are members that change on the way, so blocks are rendered in document
 * order. Formula drawings are shared between renderers, under a mutex.
 */
#include "export/html/HTMLRenderer.h"

#include "export/html/HTMLExporter.h"
#include "manuscript/ElementID.h"
#include "manuscript/ElementNumbering.h"
#include "manuscript/ExportSafety.h"
#include "manuscript/FigurePlaceholder.h"
#include "manuscript/InlineCaption.h"
#include "manuscript/InlineTokens.h"
#include "manuscript/ProtectedSpans.h"
#include "markdown/Document.h"
#include "markdown/QtText.h"
#include "mathtype/MathDisplay.h"
#include "mathtype/MathTypesetter.h"
#include "model/LanguageLabels.h"
#include "model/Supplement.h"
#include "pdfpage/PdfFigurePNG.h"
#include "platform/Unicode.h"

#include <QCache>
#include <QMutex>
#include <QRegularExpression>

#include <utility>

namespace lumivarka {

using namespace Qt::StringLiterals;
using HTMLExporter::escapeHTML;
using markdown::NodeKind;
using markdown::toQString;

namespace {

// A text that the parser gives as written, such as code, raw HTML or a link
// destination, with what the pre-pass protected put back.
QString verbatim(std::string_view utf8)
{
    // The result is raw text, so callers still have to escape it or pass it through a check such
    // as safeHref().
    return internal::restorePayloads(toQString(utf8));
}

bool isTextOrSoftBreak(markdown::Node node)
{
    return node.kind() == NodeKind::text || node.kind() == NodeKind::softBreak;
}

// Formulas are drawn here by the typesetter the PDF and the editor use, as
// inline SVG in a "lumivarka-math" element: the page shows them with no
// script and no network, the same as print, and the LaTeX is their accessible
// name. Math that would make a link or set a style, and math that does not
// typeset, show their source in code.
constexpr double formulaPoints = 16;

std::optional<QString> formulaSVG(const QString& latex, mathtype::MathStyle style)
{
    // Tested before the cache is asked, so refused LaTeX is neither looked up nor stored. Without
    // a value the callers write the source as code.
    if (exportSafety::unsafeMathCommand(latex))
        return std::nullopt;
    // Exporting again, or to article and standard pages, writes the same drawings.
    static QMutex mutex;
    // An entry costs 1 by default, so at most 512 drawings are kept and the least recently used go
    // first.
    static QCache<QString, QString> drawn(512);
    // The style is part of the key: "x" is stored as "d|x" for display and "t|x" for text, since
    // the two are drawn differently.
    const QString key = (style == mathtype::MathStyle::Display ? u"d|"_s : u"t|"_s) + latex;
    {
        // The string is copied out while the lock is held, because the cache owns the object and
        // an insert from another thread may delete it.
        const QMutexLocker lock(&mutex);
        if (const QString* svg = drawn.object(key))
            return *svg;
    }
    // Typesetting runs without the lock, so a slow formula does not hold up other threads. Two
    // threads may then draw the same formula, and the later insert simply replaces the earlier
    // one.
    const auto typeset = mathtype::MathTypesetter::shared().typeset(latex, formulaPoints, style);
    if (!typeset || !*typeset || (*typeset)->width() <= 0)
        return std::nullopt;
    QString svg = (*typeset)->toSVG(formulaPoints, latex);
    const QMutexLocker lock(&mutex);
    // The cache takes ownership of this copy; the local string is returned, so nothing here
    // depends on how long the entry lives.
    drawn.insert(key, new QString(svg));
    return svg;
}

QString inlineMath(const QString& latex)
{
    if (const std::optional<QString> svg = formulaSVG(latex, mathtype::MathStyle::Text))
        return u"<span class=\"lumivarka-math\">"_s + *svg + u"</span>"_s;
    return u"<code>"_s + escapeHTML(latex) + u"</code>"_s;
}

} // namespace

HTMLRenderer::HTMLRenderer(QMap<QString, QByteArray> media, QMap<QString, QString> interactiveFigures,
    QList<Supplement> supplements, DocumentLabels labels)
    : m_media(std::move(media))
    , m_interactiveFigures(std::move(interactiveFigures))
    , m_supplements(std::move(supplements))
    , m_labels(std::move(labels))
{
}

QString HTMLRenderer::renderChildren(markdown::Node node)
{
    return renderSiblings(node.firstChild());
}

QString HTMLRenderer::renderSiblings(markdown::Node first)
{
    // A list of siblings is a run with a number of its own, so a raw closing tag inside a strong
    // element cannot close a tag opened outside it. The counter only goes up, and the outer number
    // is put back at the end: within run 4, two nested lists become 5 and 6, with 4 current again
    // after each.
    const int outerRun = std::exchange(m_currentRun, ++m_runs);
    const qsizetype openBefore = m_openTags.size();
    QString out;
    for (markdown::Node child = first; child; child = child.next()) {
        if (child.kind() != NodeKind::text) {
            out += render(child);
            continue;
        }
        // Text and the soft line breaks in it as one, so that a formula
        // wrapped onto the next line is one formula.
        QString text = toQString(child.literal());
        for (markdown::Node next = child.next(); next && isTextOrSoftBreak(next); next = next.next()) {
            text += next.kind() == NodeKind::text ? toQString(next.literal()) : u"\n"_s;
            // Moves the outer loop past the joined nodes, so that none of them is written twice.
            child = next;
        }
        out += renderText(text);
    }
    // Closes what this run left open, innermost first: after an opening b and i, the i is closed
    // before the b. Tags of outer runs lie below openBefore and stay open.
    while (m_openTags.size() > openBefore)
        out += u"</"_s + m_openTags.takeLast().name + u'>';
    m_currentRun = outerRun;
    return out;
}

QString HTMLRenderer::render(const markdown::Document& document)
{
    // Kept for renderTable(), which parses captions with the same options as the document.
    m_parseOptions = document.options();
    const DocumentExporter::ExportDocument read = DocumentExporter::ExportDocument::read(document);
    // Must be set before any block is rendered, since crossReference() looks up elements that may
    // come later in the text.
    m_referenceNumbers = read.numbers();
    // A heading must not take the id of a figure or table further down.
    for (const ReferenceKind kind : {ReferenceKind::figure, ReferenceKind::table}) {
        for (const DocumentExporter::ExportBlock& element : read.elements(kind))
            m_headingIDs.insert(DocumentExporter::elementAnchor(element));
    }
    return renderBlocks(read.blocks());
}

QString HTMLRenderer::renderBlocks(const QList<ExportBlock>& blocks)
{
    QString out;
    for (const ExportBlock& block : blocks)
        out += renderBlock(block);
    return out;
}

QString HTMLRenderer::renderBlock(const ExportBlock& block)
{
    using Kind = ExportBlock::Kind;
    // A container past the nesting limit comes as its text.
    if (!block.node)
        return block.text.isEmpty() ? QString() : u"<p>"_s + escapeHTML(block.text) + u"</p>\n"_s;
    switch (block.kind) {
    case Kind::paragraph:
        return u"<p>"_s + renderSiblings(block.inlines) + u"</p>\n"_s;
    case Kind::attribution:
        return u"<footer class=\"attribution\">"_s + renderSiblings(block.inlines) + u"</footer>\n"_s;
    case Kind::heading:
        return renderHeading(block);
    case Kind::figure:
        return renderFigure(block);
    case Kind::table:
        return renderTable(block);
    case Kind::equation:
        return renderEquation(block);
    case Kind::code:
        return u"<pre><code>"_s + escapeHTML(block.text) + u"</code></pre>\n"_s;
    case Kind::quote:
        return u"<blockquote>\n"_s + renderBlocks(block.children) + u"</blockquote>\n"_s;
    case Kind::list:
        return renderList(block);
    case Kind::item:
        return renderListItem(block);
    case Kind::rule:
        return u"<hr/>\n"_s;
    case Kind::html:
        return renderHTMLBlock(block.text);
    case Kind::marker:
        return {};
    }
    return {};
}

QString HTMLRenderer::render(markdown::Node node)
{
    // Markdown can nest without bound (ten thousand quote markers make ten
    // thousand levels); past the limit a subtree is written as its text.
    if (m_depth >= maximumNesting)
        return escapeHTML(verbatim(node.plainText()));
    // Counts the levels that pass through this method, such as nested emphasis. renderBlock() does
    // not count: there, a container past the limit arrives without a node.
    ++m_depth;
    QString html = renderNode(node);
    --m_depth;
    return html;
}

QString HTMLRenderer::renderNode(markdown::Node node)
{
    switch (node.kind()) {
    case NodeKind::text:
        return renderText(toQString(node.literal()));
    case NodeKind::strong:
        return QStringLiteral("<strong>") + renderChildren(node) + QStringLiteral("</strong>");
    case NodeKind::emphasis:
        return QStringLiteral("<em>") + renderChildren(node) + QStringLiteral("</em>");
    case NodeKind::strikethrough:
        return QStringLiteral("<del>") + renderChildren(node) + QStringLiteral("</del>");
    case NodeKind::code:
        return QStringLiteral("<code>") + escapeHTML(verbatim(node.literal())) + QStringLiteral("</code>");
    case NodeKind::link: {
        const auto link = node.as<markdown::Link>();
        // The protected text is put back before safeHref() runs, so the check sees the real
        // destination.
        return QStringLiteral("<a href=\"") + HTMLExporter::safeHref(verbatim(link->url())) + QStringLiteral("\">")
            + renderChildren(node) + QStringLiteral("</a>");
    }
    case NodeKind::image: {
        const auto image = node.as<markdown::Image>();
        const QString alt = escapeHTML(verbatim(image->altText()));
        // The source comes back ready for an attribute and is not escaped again. An image without
        // a usable source leaves its alternative text.
        const std::optional<QString> source = imageSource(verbatim(image->url()));
        if (!source)
            return alt;
        return QStringLiteral("<img src=\"") + *source + QStringLiteral("\" alt=\"") + alt + QStringLiteral("\"/>");
    }
    case NodeKind::softBreak:
        return QStringLiteral(" ");
    case NodeKind::lineBreak:
        return QStringLiteral("<br/>\n");
    case NodeKind::htmlInline:
        return renderInlineHTML(node);
    default:
        // A kind without markup of its own loses its wrapper but keeps its content.
        return renderChildren(node);
    }
}

QString HTMLRenderer::uniqueHeadingID(const QString& id)
{
    QString unique = id;
    // Three headings with the id "intro" become "intro", "intro-2" and "intro-3". Each candidate
    // is tested too, so a suffix already in use is passed over.
    for (int n = 2; m_headingIDs.contains(unique); ++n)
        unique = id + u'-' + QString::number(n);
    m_headingIDs.insert(unique);
    return unique;
}

QString HTMLRenderer::renderHeading(const ExportBlock& block)
{
    const QString level = QString::number(block.level);
    const QString id = HTMLExporter::headingID(block.text);
    // An empty id is no target, and a second heading of the same text must
    // not steal the first one's links.
    const QString attribute
        = id.isEmpty() ? QString() : QStringLiteral(" id=\"") + escapeHTML(uniqueHeadingID(id)) + u'"';
    return QStringLiteral("<h") + level + attribute + u'>' + renderSiblings(block.inlines) + QStringLiteral("</h")
        + level + QStringLiteral(">\n");
}

QString HTMLRenderer::renderList(const ExportBlock& block)
{
    const auto list = block.node.as<markdown::List>();
    QString out;
    const bool ordered = list->listType() == markdown::ListType::ordered;
    if (ordered) {
        out = QStringLiteral("<ol");
        // HTML counts from 1 by itself, so a list that starts at 1 needs no attribute, while one
        // that starts at 5 does.
        if (list->start() >= 2)
            out += QStringLiteral(" start=\"") + QString::number(list->start()) + u'"';
        out += QStringLiteral(">\n");
    } else {
        out = QStringLiteral("<ul>\n");
    }
    for (const ExportBlock& item : block.children) {
        // An item past the nesting limit comes as its text.
        out += item.kind == ExportBlock::Kind::item ? renderBlock(item) : u"<li>"_s + renderBlock(item) + u"</li>\n"_s;
    }
    return out + (ordered ? QStringLiteral("</ol>\n") : QStringLiteral("</ul>\n"));
}

QString HTMLRenderer::renderListItem(const ExportBlock& block)
{
    // An item of one paragraph holds its words without a paragraph around them.
    if (block.children.size() == 1 && block.children.first().kind == ExportBlock::Kind::paragraph
        && block.children.first().node)
        return QStringLiteral("<li>") + renderSiblings(block.children.first().inlines) + QStringLiteral("</li>\n");
    // This also takes a lone paragraph that has no node, because renderBlock() is what writes its
    // text. An item without children gives an empty element.
    return QStringLiteral("<li>") + renderBlocks(block.children) + QStringLiteral("</li>\n");
}

QString HTMLRenderer::renderHTMLBlock(const QString& text)
{
    if (HTMLExporter::isAllowedInlineTag(text)) {
        // A paragraph of its own: a run of one.
        const int outerRun = std::exchange(m_currentRun, ++m_runs);
        const qsizetype openBefore = m_openTags.size();
        QString out = QStringLiteral("<p>") + balancedTag(text);
        while (m_openTags.size() > openBefore)
            out += u"</"_s + m_openTags.takeLast().name + u'>';
        m_currentRun = outerRun;
        return out + QStringLiteral("</p>\n");
    }
    // A block of nothing but comments leaves no trace, not even an empty paragraph. Whatever else
    // is left is shown as text, not passed on as markup.
    const QString left = HTMLExporter::removingComments(text);
    if (unicode::trimmingWhitespaceAndNewlines(left).isEmpty())
        return {};
    return QStringLiteral("<p>") + escapeHTML(left) + QStringLiteral("</p>\n");
}

// Expects a tag that isAllowedInlineTag() has accepted. An opening tag is noted on the stack and
// returned unchanged; a closing tag is matched against the stack, so the output stays properly
// nested however the author ordered the tags.
QString HTMLRenderer::balancedTag(const QString& raw)
{
    static const QRegularExpression tag(u"^<(/?)([A-Za-z]+)"_s);
    const QRegularExpressionMatch match = tag.match(raw);
    // Names are compared in lower case, so an opening B is closed by a lower-case b.
    const QString name = match.captured(2).toLower();
    if (match.captured(1).isEmpty()) {
        m_openTags.append({name, m_currentRun});
        return raw;
    }
    // The innermost tag of that name opened in this run closes, and any
    // opened inside it with it.
    for (qsizetype i = m_openTags.size() - 1; i >= 0 && m_openTags[i].run == m_currentRun; --i) {
        if (m_openTags[i].name != name)
            continue;
        QString out;
        // With b and then i open, a closing b writes the closing i first and then itself. The i is
        // gone from the stack, so a later closing i finds no partner.
        while (m_openTags.size() > i + 1)
            out += u"</"_s + m_openTags.takeLast().name + u'>';
        m_openTags.removeLast();
        return out + raw;
    }
    // A closing tag without a partner is shown as text; passed on, it could end an element of the
    // surrounding page.
    return escapeHTML(raw);
}

QString HTMLRenderer::renderInlineHTML(markdown::Node node)
{
    const QString raw = verbatim(node.literal());
    if (HTMLExporter::isAllowedInlineTag(raw))
        return balancedTag(raw);
    const QString left = HTMLExporter::removingComments(raw);
    if (unicode::trimmingWhitespaceAndNewlines(left).isEmpty())
        return {};
    return escapeHTML(left);
}

// Only plain pieces are escaped here, since inlineMath() and crossReference() return finished
// HTML. The text must come in unescaped, or its entities would be escaped twice.
QString HTMLRenderer::renderText(const QString& text) const
{
    QString out;
    for (const InlineTokens::Piece& piece : InlineTokens::split(text)) {
        switch (piece.kind) {
        case InlineTokens::Kind::text:
            out += escapeHTML(piece.value);
            break;
        case InlineTokens::Kind::math:
            out += inlineMath(piece.value);
            break;
        case InlineTokens::Kind::crossReference:
            out += crossReference(piece.value);
            break;
        }
    }
    return out;
}

QString HTMLRenderer::crossReference(const QString& id) const
{
    if (Supplement::isAnchor(id)) {
        // The number comes from the supplements given to the constructor, not from the document's
        // reference numbers. Without one the label stands alone, as there is no target to link to.
        const std::optional<int> number = ordinal(m_supplements, id);
        QString label = escapeHTML(m_labels.supplementLabel(number, QStringLiteral(" ")));
        // Done after escaping, which would otherwise turn the entity's ampersand into text. The
        // fixed space keeps the name and number on one line.
        label.replace(u' ', QStringLiteral("&nbsp;"));
        if (!number)
            return label;
        return QStringLiteral("<a href=\"#") + escapeHTML(id) + QStringLiteral("\">") + label + QStringLiteral("</a>");
    }
    // An id that names no known kind gets the general word for a reference in the paper's
    // language.
    const std::optional<ReferenceKind> kind = referenceKindFromElementID(id);
    const QString name = escapeHTML(kind ? m_labels.kindName(*kind) : exportLabels(m_labels.language).reference);
    const auto number = m_referenceNumbers.constFind(id);
    // An unknown id stays visible as a question mark in place of the number, without a link.
    if (number == m_referenceNumbers.constEnd())
        return name + QStringLiteral("&nbsp;?");
    return QStringLiteral("<a href=\"#") + escapeHTML(id) + QStringLiteral("\">") + name + QStringLiteral("&nbsp;")
        + QString::number(*number) + QStringLiteral("</a>");
}

// Tells renderFigure() whether to draw a placeholder, and with which file name. For
// "media/plots/a.png" the key "plots/a.png" is looked up, and if it is absent "a.png" is the name
// shown. An empty source, or one that imageSource() turns down, gives a placeholder without a
// name.
HTMLRenderer::MissingMedia HTMLRenderer::missingMedia(const QString& source) const
{
    if (source.isEmpty())
        return {true, std::nullopt};
    if (source.startsWith(QStringLiteral("media/")) && !m_media.contains(source.mid(6))) {
        const qsizetype slash = source.lastIndexOf(u'/');
        return {true, source.mid(slash + 1)};
    }
    if (!imageSource(source))
        return {true, std::nullopt};
    return {};
}

// Returns text ready for a src attribute. A known media file becomes a data URL, so the page
// carries the image itself; any other source must pass isSafeImageSource() and is then escaped.
std::optional<QString> HTMLRenderer::imageSource(const QString& source) const
{
    if (source.startsWith(QStringLiteral("media/"))) {
        const QString name = source.mid(6);
        const auto bytes = m_media.constFind(name);
        if (bytes != m_media.constEnd()) {
            // Encoding is done once per name, so a file used in several places is not converted
            // again by this renderer.
            if (const auto cached = m_dataURLs.constFind(name); cached != m_dataURLs.constEnd())
                return *cached;
            QString url;
            // The bytes decide here, not the file name: when they yield a page image, the URL says
            // PNG whatever the extension. Otherwise the media type is taken from the source.
            if (const std::optional<PdfFigurePNG> page = pdfFigurePNG(*bytes))
                url = QStringLiteral("data:image/png;base64,") + QString::fromLatin1(page->png.toBase64());
            else
                url = QStringLiteral("data:") + HTMLExporter::mediaType(source) + QStringLiteral(";base64,")
                    + QString::fromLatin1(bytes->toBase64());
            m_dataURLs.insert(name, url);
            return url;
        }
    }
    if (!exportSafety::isSafeImageSource(source))
        return std::nullopt;
    return escapeHTML(source);
}

QString HTMLRenderer::captionHTML(ReferenceKind kind, int number, const QString& text) const
{
    return figcaption(kind, number, escapeHTML(text));
}

// The title must be HTML already: captionHTML() escapes plain text first, and renderTable() passes
// rendered Markdown. With the lead "Figure 3" and the punctuation ".", an inline caption starts
// "Figure 3." and the title follows on the same line. A stacked one has "Figure 3" without
// punctuation and the title below it, and italicTitle counts only there.
QString HTMLRenderer::figcaption(ReferenceKind kind, int number, const QString& escaped) const
{
    const CaptionStyle& style
        = kind == ReferenceKind::table ? m_labels.presentation.tableCaption : m_labels.presentation.figureCaption;
    const QString lead = escapeHTML(m_labels.inTextName(kind) + u' ' + QString::number(number));
    QStringList classes;
    if (style.stacked)
        classes << QStringLiteral("stacked");
    if (style.above)
        classes << QStringLiteral("above");
    QString out = QStringLiteral("<figcaption");
    if (!classes.isEmpty())
        out += QStringLiteral(" class=\"") + classes.join(u' ') + u'"';
    out += u'>';
    // Without a title the lead stands alone, and no punctuation is left hanging after it.
    if (escaped.isEmpty())
        out += QStringLiteral("<strong>") + lead + QStringLiteral("</strong>");
    else if (style.stacked)
        out += QStringLiteral("<strong>") + lead + QStringLiteral("</strong><br>")
            + (style.italicTitle ? QStringLiteral("<em>") + escaped + QStringLiteral("</em>") : escaped);
    else
        out += QStringLiteral("<strong>") + lead + escapeHTML(style.punctuation) + QStringLiteral("</strong> ")
            + escaped;
    return out + QStringLiteral("</figcaption>");
}

QString HTMLRenderer::renderFigure(const ExportBlock& block)
{
    const int n = block.number;
    const QString id = DocumentExporter::elementAnchor(block);
    const QString& caption = block.caption;
    // Entered while rendering, so the list follows document order. The caption goes in unescaped,
    // and a figure without one is listed too.
    m_listOfFigures.append({id, n, caption});
    // An empty caption leaves out the whole caption element, number included, unlike a table,
    // which always shows its number.
    const QString captionMarkup = caption.isEmpty() ? QString() : captionHTML(ReferenceKind::figure, n, caption);

    const QString& source = block.text;
    QString body;
    if (const MissingMedia missing = missingMedia(source); missing.missing) {
        // The lookup runs before the prefix is tested. For a source outside "media/" the key means
        // nothing, and the condition then discards the result.
        body = figurePlaceholderHTML(missing.name, m_labels);
    } else if (const auto fragment = m_interactiveFigures.constFind(source.mid(6));
               source.startsWith(QStringLiteral("media/")) && fragment != m_interactiveFigures.constEnd()) {
        // Reached only if the media map also holds a file of this name, since the missing-media
        // test comes first. The fragment is inserted as finished HTML.
        body = *fragment;
    } else {
        // The fallback is not expected to apply, because missingMedia() has already found that
        // imageSource() gives a value.
        body = QStringLiteral("<img src=\"") + imageSource(source).value_or(QString()) + QStringLiteral("\" alt=\"")
            + escapeHTML(caption) + QStringLiteral("\"/>");
    }
    const bool above = m_labels.presentation.figureCaption.above;
    return QStringLiteral("<figure id=\"") + escapeHTML(id) + QStringLiteral("\">")
        + (above ? captionMarkup + body : body + captionMarkup) + QStringLiteral("</figure>\n");
}

QString HTMLRenderer::renderTable(const ExportBlock& block)
{
    const int n = block.number;
    const QString id = DocumentExporter::elementAnchor(block);
    const QString& caption = block.caption;
    // The list gets the caption as plain text, while the table's own caption below keeps its
    // inline formatting.
    m_listOfTables.append({id, n, InlineCaption::plainText(caption)});
    QString title;
    if (const std::optional<markdown::Document> parsed = InlineCaption::parse(caption, m_parseOptions))
        title = renderChildren(InlineCaption::paragraph(*parsed));
    else
        title = escapeHTML(caption);
    const QString captionPart = figcaption(ReferenceKind::table, n, title) + u'\n';
    const bool above = m_labels.presentation.tableCaption.above;

    QString out = QStringLiteral("<figure class=\"table\" id=\"") + escapeHTML(id) + QStringLiteral("\">\n");
    if (above)
        out += captionPart;
    out += QStringLiteral("<div class=\"table-scroll\"><table>\n<thead><tr>");
    // Body rows are collected apart because header cells are written straight into the output,
    // where the table head is still open until the loop ends.
    QString body;
    for (markdown::Node row : block.node.children()) {
        if (row.kind() != NodeKind::tableRow)
            continue;
        if (row.as<markdown::TableRow>()->isHeader()) {
            for (markdown::Node cell : row.children())
                out += QStringLiteral("<th>") + renderChildren(cell) + QStringLiteral("</th>");
            continue;
        }
        body += QStringLiteral("<tr>");
        for (markdown::Node cell : row.children())
            body += QStringLiteral("<td>") + renderChildren(cell) + QStringLiteral("</td>");
        body += QStringLiteral("</tr>\n");
    }
    out += QStringLiteral("</tr></thead>\n<tbody>\n") + body + QStringLiteral("</tbody></table></div>\n");
    if (!above)
        out += captionPart;
    return out + QStringLiteral("</figure>\n");
}

QString HTMLRenderer::renderEquation(const ExportBlock& block)
{
    const QString& latex = block.text;
    const QString& caption = block.caption;
    // The anchor is the block's own id, so an equation without one gets no id attribute. Figures
    // and tables take theirs from elementAnchor().
    const QString idAttribute = block.id.isEmpty() ? QString() : QStringLiteral(" id=\"") + escapeHTML(block.id) + u'"';
    const QString captionMarkup = caption.isEmpty()
        ? QString()
        : QStringLiteral("<figcaption>") + escapeHTML(caption) + QStringLiteral("</figcaption>");
    // The relative position on the box makes it the frame for the absolutely placed number. A
    // formula that cannot be drawn shows its source as code, without the number.
    const std::optional<QString> svg = formulaSVG(latex, mathtype::MathStyle::Display);
    // The number stands at the right edge, level with the formula, as in print.
    const QString math = svg ? u"<div class=\"lumivarka-math\" style=\"position: relative\">"_s + *svg
            + u"<span class=\"lumivarka-equation-number\" style=\"position: absolute; right: 0; top: 50%; "
              u"transform: translateY(-50%)\">("_s
            + QString::number(block.number) + u")</span></div>"_s
                             : u"<pre><code>"_s + escapeHTML(latex) + u"</code></pre>"_s;
    return QStringLiteral("<figure class=\"equation\"") + idAttribute + u'>' + math + captionMarkup
        + QStringLiteral("</figure>\n");
}

} // namespace lumivarka
