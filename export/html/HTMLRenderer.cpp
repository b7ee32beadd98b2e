#include "export/html/HTMLRenderer.h"

#include "export/ElementID.h"
#include "export/ElementNumbering.h"
#include "export/FigurePlaceholder.h"
#include "export/FigureSource.h"
#include "export/InlineCaption.h"
#include "export/InlineTokens.h"
#include "export/ProtectedSpans.h"
#include "export/html/HTMLExporter.h"
#include "export/pipeline/ExportDocument.h"
#include "markdown/Document.h"
#include "markdown/QtText.h"
#include "model/LanguageLabels.h"
#include "model/Supplement.h"
#include "model/TableMarkers.h"
#include "model/TableSource.h"
#include "pdfpage/PdfFigurePNG.h"
#include "platform/Unicode.h"

namespace lumivarka {

using namespace Qt::StringLiterals;
using HTMLExporter::escapeHTML;
using markdown::NodeKind;
using markdown::toQString;

namespace {

bool isBlankText(markdown::Node node)
{
    if (node.kind() != NodeKind::text)
        return false;
    for (char c : node.literal()) {
        if (c != ' ' && c != '\t')
            return false;
    }
    return true;
}

// A text that the parser gives as written, such as code, raw HTML or a link
// destination, with what the pre-pass protected put back.
QString verbatim(std::string_view utf8)
{
    return internal::restorePayloads(toQString(utf8));
}

bool isTextOrSoftBreak(markdown::Node node)
{
    return node.kind() == NodeKind::text || node.kind() == NodeKind::softBreak;
}

bool isSkippableBeforeImage(markdown::Node node)
{
    return node.kind() == NodeKind::softBreak || node.kind() == NodeKind::lineBreak || isBlankText(node);
}

bool isMathLanguage(const QString& language)
{
    return language == QStringLiteral("math") || language == QStringLiteral("latex")
        || language == QStringLiteral("tex");
}

// The comments of an HTML block, in order; an unterminated one ends the scan.
QStringList comments(const QString& text)
{
    QStringList found;
    qsizetype from = 0;
    while (true) {
        const qsizetype open = text.indexOf(QStringLiteral("<!--"), from);
        if (open < 0)
            break;
        const qsizetype close = text.indexOf(QStringLiteral("-->"), open + 4);
        if (close < 0)
            break;
        found << text.mid(open, close + 3 - open);
        from = close + 3;
    }
    return found;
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
            child = next;
        }
        out += renderText(text);
    }
    return out;
}

QString HTMLRenderer::render(const markdown::Document& document)
{
    m_parseOptions = document.options();
    // References take their numbers from the exports' one reading, which
    // numbers the elements as this renderer's captions do.
    const DocumentExporter::ExportDocument read = DocumentExporter::ExportDocument::read(document);
    m_referenceNumbers = read.numbers();
    // A heading must not take the id of a figure or table further down.
    for (const auto& [kind, prefix] :
        {std::pair{ReferenceKind::figure, u"figure-"_s}, {ReferenceKind::table, u"table-"_s}}) {
        for (const DocumentExporter::ExportBlock& element : read.elements(kind))
            m_headingIDs.insert(element.id.isEmpty() ? prefix + QString::number(element.number) : element.id);
    }
    return render(document.root());
}

QString HTMLRenderer::render(markdown::Node node)
{
    // Markdown can nest without bound (ten thousand quote markers make ten
    // thousand levels); past the limit a subtree is written as its text.
    if (m_depth >= maximumNesting)
        return escapeHTML(verbatim(node.plainText()));
    ++m_depth;
    QString html = renderNode(node);
    --m_depth;
    return html;
}

QString HTMLRenderer::renderNode(markdown::Node node)
{
    switch (node.kind()) {
    case NodeKind::document:
        return renderChildren(node);
    case NodeKind::heading:
        return renderHeading(node);
    case NodeKind::paragraph:
        return renderParagraph(node);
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
    case NodeKind::codeBlock:
        return renderCodeBlock(node);
    case NodeKind::blockQuote:
        return renderBlockQuote(node);
    case NodeKind::list:
        return renderList(node);
    case NodeKind::link: {
        const auto link = node.as<markdown::Link>();
        return QStringLiteral("<a href=\"") + HTMLExporter::safeHref(verbatim(link->url())) + QStringLiteral("\">")
            + renderChildren(node) + QStringLiteral("</a>");
    }
    case NodeKind::image: {
        const auto image = node.as<markdown::Image>();
        return QStringLiteral("<img src=\"") + imageSource(verbatim(image->url())) + QStringLiteral("\" alt=\"")
            + escapeHTML(verbatim(image->altText())) + QStringLiteral("\"/>");
    }
    case NodeKind::table:
        return renderTable(node);
    case NodeKind::thematicBreak:
        return QStringLiteral("<hr/>\n");
    case NodeKind::softBreak:
        return QStringLiteral(" ");
    case NodeKind::lineBreak:
        return QStringLiteral("<br/>\n");
    case NodeKind::htmlBlock:
        return renderHTMLBlock(node);
    case NodeKind::htmlInline:
        return renderInlineHTML(node);
    default:
        return renderChildren(node);
    }
}

QString HTMLRenderer::uniqueHeadingID(const QString& id)
{
    QString unique = id;
    for (int n = 2; m_headingIDs.contains(unique); ++n)
        unique = id + u'-' + QString::number(n);
    m_headingIDs.insert(unique);
    return unique;
}

QString HTMLRenderer::renderHeading(markdown::Node node)
{
    const QString level = QString::number(node.as<markdown::Heading>()->level());
    const QString id = HTMLExporter::headingID(verbatim(node.plainText()));
    // An empty id is no target, and a second heading of the same text must
    // not steal the first one's links.
    const QString attribute
        = id.isEmpty() ? QString() : QStringLiteral(" id=\"") + escapeHTML(uniqueHeadingID(id)) + u'"';
    return QStringLiteral("<h") + level + attribute + u'>' + renderChildren(node) + QStringLiteral("</h") + level
        + QStringLiteral(">\n");
}

QString HTMLRenderer::renderParagraph(markdown::Node node)
{
    if (isLoneImageParagraph(node)) {
        for (markdown::Node child : node.children()) {
            if (child.kind() == NodeKind::image)
                return renderFigure(child);
        }
    }
    markdown::Node first = node.firstChild();
    while (first && isSkippableBeforeImage(first))
        first = first.next();
    if (first && first.kind() == NodeKind::image) {
        markdown::Node rest = first.next();
        while (rest && isSkippableBeforeImage(rest))
            rest = rest.next();
        const QString restHTML = renderSiblings(rest);
        QString out = renderFigure(first);
        if (!restHTML.isEmpty())
            out += QStringLiteral("<p>") + restHTML + QStringLiteral("</p>\n");
        return out;
    }
    return QStringLiteral("<p>") + renderChildren(node) + QStringLiteral("</p>\n");
}

QString HTMLRenderer::renderBlockQuote(markdown::Node node)
{
    QString out = QStringLiteral("<blockquote>\n");
    for (markdown::Node child : node.children()) {
        if (child.kind() == NodeKind::paragraph) {
            const QString text = unicode::trimmingSpacesAndTabs(verbatim(child.plainText()));
            if (text.startsWith(QStringLiteral("\u2014")) || text.startsWith(QStringLiteral("-- "))) {
                out += QStringLiteral("<footer class=\"attribution\">") + renderChildren(child)
                    + QStringLiteral("</footer>\n");
                continue;
            }
        }
        out += render(child);
    }
    return out + QStringLiteral("</blockquote>\n");
}

QString HTMLRenderer::renderList(markdown::Node node)
{
    const auto list = node.as<markdown::List>();
    QString out;
    const bool ordered = list->listType() == markdown::ListType::ordered;
    if (ordered) {
        out = QStringLiteral("<ol");
        if (list->start() >= 2)
            out += QStringLiteral(" start=\"") + QString::number(list->start()) + u'"';
        out += QStringLiteral(">\n");
    } else {
        out = QStringLiteral("<ul>\n");
    }
    for (markdown::Node item : node.children()) {
        if (item.kind() == NodeKind::item)
            out += renderListItem(item);
    }
    return out + (ordered ? QStringLiteral("</ol>\n") : QStringLiteral("</ul>\n"));
}

QString HTMLRenderer::renderListItem(markdown::Node node)
{
    const markdown::Node only = node.firstChild();
    if (only && !only.next() && only.kind() == NodeKind::paragraph)
        return QStringLiteral("<li>") + renderChildren(only) + QStringLiteral("</li>\n");
    return QStringLiteral("<li>") + renderChildren(node) + QStringLiteral("</li>\n");
}

QString HTMLRenderer::renderCodeBlock(markdown::Node node)
{
    const auto block = node.as<markdown::CodeBlock>();
    const QString code = verbatim(block->code());
    if (isMathLanguage(verbatim(block->language()).toLower()))
        return renderEquation(code);
    return QStringLiteral("<pre><code>") + escapeHTML(code) + QStringLiteral("</code></pre>\n");
}

QString HTMLRenderer::renderHTMLBlock(markdown::Node node)
{
    const QString text = verbatim(node.literal());
    bool sawMarker = false;
    for (const QString& comment : comments(text)) {
        if (const auto id = elementIDFromComment(comment); id && referenceKindFromElementID(*id)) {
            m_pendingElementID = *id;
            sawMarker = true;
        } else if (TableSource::fromComment(comment) || FigureSource::fromComment(comment)) {
            sawMarker = true;
        } else if (const auto caption = captionComment(comment)) {
            m_pendingTableCaption = *caption;
            sawMarker = true;
        }
    }
    if (sawMarker)
        return {};
    if (HTMLExporter::isAllowedInlineTag(text))
        return QStringLiteral("<p>") + text + QStringLiteral("</p>\n");
    const QString left = HTMLExporter::removingComments(text);
    if (unicode::trimmingWhitespaceAndNewlines(left).isEmpty())
        return {};
    return QStringLiteral("<p>") + escapeHTML(left) + QStringLiteral("</p>\n");
}

QString HTMLRenderer::renderInlineHTML(markdown::Node node) const
{
    const QString raw = verbatim(node.literal());
    if (HTMLExporter::isAllowedInlineTag(raw))
        return raw;
    const QString left = HTMLExporter::removingComments(raw);
    if (unicode::trimmingWhitespaceAndNewlines(left).isEmpty())
        return {};
    return escapeHTML(left);
}

QString HTMLRenderer::renderText(const QString& text) const
{
    QString out;
    for (const InlineTokens::Piece& piece : InlineTokens::split(text)) {
        switch (piece.kind) {
        case InlineTokens::Kind::text:
            out += escapeHTML(piece.value);
            break;
        case InlineTokens::Kind::math:
            out += QStringLiteral("\\(") + escapeHTML(piece.value) + QStringLiteral("\\)");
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
        const std::optional<int> number = ordinal(m_supplements, id);
        QString label = escapeHTML(m_labels.supplementLabel(number, QStringLiteral(" ")));
        label.replace(u' ', QStringLiteral("&nbsp;"));
        if (!number)
            return label;
        return QStringLiteral("<a href=\"#") + escapeHTML(id) + QStringLiteral("\">") + label + QStringLiteral("</a>");
    }
    const std::optional<ReferenceKind> kind = referenceKindFromElementID(id);
    const QString name = escapeHTML(kind ? m_labels.kindName(*kind) : exportLabels(m_labels.language).reference);
    const auto number = m_referenceNumbers.constFind(id);
    if (number == m_referenceNumbers.constEnd())
        return name + QStringLiteral("&nbsp;?");
    return QStringLiteral("<a href=\"#") + escapeHTML(id) + QStringLiteral("\">") + name + QStringLiteral("&nbsp;")
        + QString::number(*number) + QStringLiteral("</a>");
}

HTMLRenderer::MissingMedia HTMLRenderer::missingMedia(const QString& source) const
{
    if (source.isEmpty())
        return {true, std::nullopt};
    if (source.startsWith(QStringLiteral("media/")) && !m_media.contains(source.mid(6))) {
        const qsizetype slash = source.lastIndexOf(u'/');
        return {true, source.mid(slash + 1)};
    }
    return {};
}

QString HTMLRenderer::imageSource(const QString& source) const
{
    if (source.startsWith(QStringLiteral("media/"))) {
        const QString name = source.mid(6);
        const auto bytes = m_media.constFind(name);
        if (bytes != m_media.constEnd()) {
            if (const auto cached = m_dataURLs.constFind(name); cached != m_dataURLs.constEnd())
                return *cached;
            QString url;
            if (const std::optional<PdfFigurePNG> page = pdfFigurePNG(*bytes))
                url = QStringLiteral("data:image/png;base64,") + QString::fromLatin1(page->png.toBase64());
            else
                url = QStringLiteral("data:") + HTMLExporter::mediaType(source) + QStringLiteral(";base64,")
                    + QString::fromLatin1(bytes->toBase64());
            m_dataURLs.insert(name, url);
            return url;
        }
    }
    return escapeHTML(source);
}

QString HTMLRenderer::captionHTML(ReferenceKind kind, int number, const QString& text) const
{
    return figcaption(kind, number, escapeHTML(text));
}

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

QString HTMLRenderer::renderFigure(markdown::Node image)
{
    const int n = ++m_figureNumber;
    const QString id = m_pendingElementID.value_or(QStringLiteral("figure-") + QString::number(n));
    m_pendingElementID.reset();
    const auto view = image.as<markdown::Image>();
    const QString caption = unicode::trimmingSpacesAndTabs(verbatim(view->altText()));
    m_listOfFigures.append({id, n, caption});
    const QString captionMarkup = caption.isEmpty() ? QString() : captionHTML(ReferenceKind::figure, n, caption);

    const QString source = verbatim(view->url());
    QString body;
    if (const MissingMedia missing = missingMedia(source); missing.missing) {
        body = figurePlaceholderHTML(missing.name, m_labels);
    } else if (const auto fragment = m_interactiveFigures.constFind(source.mid(6));
               source.startsWith(QStringLiteral("media/")) && fragment != m_interactiveFigures.constEnd()) {
        body = *fragment;
    } else {
        body = QStringLiteral("<img src=\"") + imageSource(source) + QStringLiteral("\" alt=\"") + escapeHTML(caption)
            + QStringLiteral("\"/>");
    }
    const bool above = m_labels.presentation.figureCaption.above;
    return QStringLiteral("<figure id=\"") + escapeHTML(id) + QStringLiteral("\">")
        + (above ? captionMarkup + body : body + captionMarkup) + QStringLiteral("</figure>\n");
}

QString HTMLRenderer::renderTable(markdown::Node table)
{
    const int n = ++m_tableNumber;
    const QString id = m_pendingElementID.value_or(QStringLiteral("table-") + QString::number(n));
    m_pendingElementID.reset();
    const QString caption = unicode::trimmingSpacesAndTabs(m_pendingTableCaption.value_or(QString()));
    m_pendingTableCaption.reset();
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
    QString body;
    for (markdown::Node row : table.children()) {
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

QString HTMLRenderer::renderEquation(const QString& code)
{
    const auto [latex, caption] = HTMLExporter::splitEquationCaption(code);
    const int n = ++m_equationNumber;
    const QString idAttribute
        = m_pendingElementID ? QStringLiteral(" id=\"") + escapeHTML(*m_pendingElementID) + u'"' : QString();
    m_pendingElementID.reset();
    const QString captionMarkup = caption.isEmpty()
        ? QString()
        : QStringLiteral("<figcaption>") + escapeHTML(caption) + QStringLiteral("</figcaption>");
    return QStringLiteral("<figure class=\"equation\"") + idAttribute + QStringLiteral(">\\[") + escapeHTML(latex)
        + QStringLiteral(" \\tag{") + QString::number(n) + QStringLiteral("}\\]") + captionMarkup
        + QStringLiteral("</figure>\n");
}

} // namespace lumivarka
