/*
 * Walks parsed Markdown in document order and builds a tree of ExportBlock values, numbering
 * figures, tables and equations on the way. HTML comments name the element after them: html()
 * leaves an id or a table caption in the Reader, and a later element takes it, so one Reader must
 * see the blocks in order and serve one document. An id enters the number map only together with
 * its element. The read() functions differ in who owns the parse and whether top-level blocks are
 * filtered; elements() then picks one kind out of the tree.
 */
#include "export/pipeline/ExportDocument.h"

#include "manuscript/ElementID.h"
#include "manuscript/ProtectedSpans.h"
#include "manuscript/internal/ElementBlocks.h"
#include "markdown/QtText.h"
#include "model/TableMarkers.h"
#include "platform/Unicode.h"

#include <array>
#include <optional>

using namespace Qt::StringLiterals;

namespace lumivarka::DocumentExporter {

namespace {

// Protected spans (math, code) come back as the author wrote them.
QString verbatim(std::string_view utf8)
{
    return internal::restorePayloads(markdown::toQString(utf8));
}

// The comments of raw HTML, each from "<!--" through the first "-->".
QStringList comments(QStringView html, QString* outside)
{
    // Text around the comments is appended to `outside`: "a<!-- x -->b" yields one comment and
    // "ab". An unclosed comment counts as outside text.
    QStringList found;
    qsizetype from = 0;
    while (true) {
        const qsizetype open = html.indexOf(u"<!--"_s, from);
        // The search for the end starts after the four characters of "<!--", so the dashes of the
        // opening cannot also serve as the close.
        const qsizetype close = open < 0 ? -1 : html.indexOf(u"-->"_s, open + 4);
        if (close < 0) {
            *outside += html.sliced(from);
            return found;
        }
        *outside += html.sliced(from, open - from);
        found.append(html.sliced(open, close + 3 - open).toString());
        from = close + 3;
    }
}

bool isBlankInline(markdown::Node node)
{
    switch (node.kind()) {
    case markdown::NodeKind::softBreak:
    case markdown::NodeKind::lineBreak:
        return true;
    case markdown::NodeKind::text:
        return unicode::trimmedSpacesAndTabs(markdown::toQString(node.literal())).isEmpty();
    default:
        return false;
    }
}

// The image a paragraph begins with, blank text and line breaks before it
// skipped; the writers set such an image as a figure and the rest of the
// paragraph after it.
markdown::Node leadingImage(markdown::Node paragraph)
{
    for (const markdown::Node child : paragraph.children()) {
        if (isBlankInline(child))
            continue;
        // The first child that is not blank decides: with words before the image the result is a
        // null node, and the paragraph is read as ordinary text.
        return child.kind() == markdown::NodeKind::image ? child : markdown::Node();
    }
    return {};
}

// A quote's paragraph that names who said it: "\u2014 The editors" or
// "-- The editors".
bool isAttribution(QStringView text)
{
    const QStringView trimmed = unicode::trimmedSpacesAndTabs(text);
    return trimmed.startsWith(u'\u2014') || trimmed.startsWith(u"-- ");
}

// Carries the state of one walk: the nesting depth, a counter for each kind and the id and caption
// still waiting for their element. Reusing one for a second document would continue its numbering.
class Reader {
public:
    explicit Reader(std::function<bool(markdown::Node)> keep = {})
        : m_keep(std::move(keep))
    {
    }

    QList<ExportBlock> blocks(markdown::Node first, bool inQuote = false)
    {
        QList<ExportBlock> out;
        for (markdown::Node node = first; node; node = node.next()) {
            // Only top-level blocks are filtered; nested ones share the fate of their container. A
            // block left out is not visited, so its elements take no numbers and its comments
            // leave no id or caption waiting.
            if (m_depth == 0 && m_keep && !m_keep(node))
                continue;
            const markdown::Node image
                = node.kind() == markdown::NodeKind::paragraph ? leadingImage(node) : markdown::Node();
            if (!image) {
                out.append(block(node, inQuote));
                continue;
            }
            // One paragraph can give two blocks: "![A](a.png) Text" becomes a figure and a block
            // with the text "Text", whose inlines start after the image. If only blanks follow the
            // image, the figure stands alone.
            out.append(figure(image));
            markdown::Node rest = image.next();
            while (rest && isBlankInline(rest))
                rest = rest.next();
            if (!rest)
                continue;
            std::string text;
            // Collected child by child from the rest onwards, since the plain text of the whole
            // paragraph would also take in the image. Line breaks become line feeds.
            for (markdown::Node after = rest; after; after = after.next()) {
                if (after.kind() == markdown::NodeKind::softBreak || after.kind() == markdown::NodeKind::lineBreak)
                    text += '\n';
                else
                    text += after.kind() == markdown::NodeKind::text ? std::string(after.literal()) : after.plainText();
            }
            out.append(ExportBlock{
                .text = unicode::trimmingWhitespaceAndNewlines(verbatim(text)), .node = node, .inlines = rest});
        }
        return out;
    }

    QMap<QString, int> numbers;

private:
    // Markdown nests without bound (ten thousand quote markers make ten
    // thousand levels); past the limit a container is read as its text, as the
    // Word writer sets it, and holds no element.
    static constexpr int maximumNesting = 64;

    QList<ExportBlock> nested(markdown::Node container, bool inQuote = false)
    {
        // The depth is raised only around the children, so the filter in blocks() applies at depth
        // 0 alone and the nesting limit counts containers.
        ++m_depth;
        QList<ExportBlock> children = blocks(container.firstChild(), inQuote);
        --m_depth;
        return children;
    }

    ExportBlock block(markdown::Node node, bool inQuote)
    {
        ExportBlock b;
        const bool isContainer = node.kind() == markdown::NodeKind::blockQuote
            || node.kind() == markdown::NodeKind::list || node.kind() == markdown::NodeKind::item;
        // A top-level container is met at depth 0, so 64 levels are read as structure and the 65th
        // becomes text. It returns before the node is set, and figures or tables inside it get no
        // number.
        if (isContainer && m_depth >= maximumNesting) {
            b.text = verbatim(node.plainText());
            return b;
        }
        b.node = node;
        switch (node.kind()) {
        case markdown::NodeKind::blockQuote:
            b.kind = ExportBlock::Kind::quote;
            // Only paragraphs directly in the quote can be attributions: a list inside it reads
            // its children with the flag off again.
            b.children = nested(node, true);
            return b;
        case markdown::NodeKind::list:
            b.kind = ExportBlock::Kind::list;
            b.children = nested(node);
            return b;
        case markdown::NodeKind::item:
            b.kind = ExportBlock::Kind::item;
            b.children = nested(node);
            return b;
        case markdown::NodeKind::heading:
            b.kind = ExportBlock::Kind::heading;
            b.level = node.as<markdown::Heading>()->level();
            b.text = verbatim(node.plainText());
            b.inlines = node.firstChild();
            return b;
        case markdown::NodeKind::thematicBreak:
            b.kind = ExportBlock::Kind::rule;
            return b;
        case markdown::NodeKind::htmlBlock:
            return html(node);
        case markdown::NodeKind::paragraph:
            b.text = verbatim(node.plainText());
            b.inlines = node.firstChild();
            if (inQuote && isAttribution(b.text))
                b.kind = ExportBlock::Kind::attribution;
            return b;
        case markdown::NodeKind::table:
            b.kind = ExportBlock::Kind::table;
            b.caption = unicode::trimmingSpacesAndTabs(m_tableCaption.value_or(QString()));
            // Cleared once used, so a following table without a caption comment does not inherit
            // this one. Other blocks in between leave it waiting.
            m_tableCaption.reset();
            numbered(b, ReferenceKind::table);
            return b;
        case markdown::NodeKind::codeBlock: {
            const QString code = verbatim(node.as<markdown::CodeBlock>()->code());
            // Equations arrive as code blocks; one that is not recognised as an equation keeps its
            // code unchanged and takes no number.
            if (internal::elementKind(node) != ReferenceKind::equation) {
                b.kind = ExportBlock::Kind::code;
                b.text = code;
                return b;
            }
            b.kind = ExportBlock::Kind::equation;
            EquationParts parts = splitEquation(code);
            b.text = std::move(parts.latex);
            b.caption = std::move(parts.caption);
            numbered(b, ReferenceKind::equation);
            return b;
        }
        default:
            b.text = verbatim(node.plainText());
            return b;
        }
    }

    ExportBlock figure(markdown::Node imageNode)
    {
        ExportBlock b;
        b.kind = ExportBlock::Kind::figure;
        b.node = imageNode;
        const auto image = imageNode.as<markdown::Image>();
        b.text = verbatim(image->url());
        b.caption = unicode::trimmingSpacesAndTabs(verbatim(image->altText()));
        numbered(b, ReferenceKind::figure);
        return b;
    }

    ExportBlock html(markdown::Node node)
    {
        ExportBlock b;
        b.node = node;
        b.text = verbatim(node.literal());
        QString outside;
        for (const QString& comment : comments(b.text, &outside)) {
            if (const std::optional<QString> id = elementIDFromComment(comment)) {
                // An id of no known kind is ignored and leaves an earlier waiting id in place. A
                // later valid id or caption replaces the one before it.
                if (referenceKindFromElementID(*id))
                    m_pendingID = *id;
            } else if (std::optional<QString> caption = captionComment(comment)) {
                m_tableCaption = std::move(caption);
            }
        }
        // A block of nothing but comments and whitespace is a marker; any other content makes it
        // HTML.
        b.kind = unicode::trimmedWhitespaceAndNewlines(outside).isEmpty() ? ExportBlock::Kind::marker
                                                                          : ExportBlock::Kind::html;
        return b;
    }

    void numbered(ExportBlock& b, ReferenceKind kind)
    {
        // Counts elements without an id too, so a figure after an unnamed first one is number 2.
        // The waiting id goes to the next numbered element of whatever kind and is then cleared.
        // If an id occurs twice, the map keeps the later number.
        b.number = ++m_counters[caseIndex(kind)];
        if (m_pendingID) {
            b.id = *m_pendingID;
            numbers.insert(b.id, b.number);
        }
        m_pendingID.reset();
    }

    std::function<bool(markdown::Node)> m_keep;
    int m_depth = 0;
    // Indexed by caseIndex() of the kind; they start at zero, so the first element of each kind is
    // number 1.
    std::array<int, 3> m_counters{};
    std::optional<QString> m_pendingID;
    std::optional<QString> m_tableCaption;
};

void collect(const QList<ExportBlock>& blocks, ExportBlock::Kind kind, QList<ExportBlock>& out)
{
    for (const ExportBlock& b : blocks) {
        if (b.kind == kind) {
            ExportBlock element = b;
            element.children.clear();
            out.append(element);
        }
        // Descends after the block itself, which gives document order and so rising numbers.
        collect(b.children, kind, out);
    }
}

} // namespace

QString elementAnchor(const ExportBlock& element)
{
    if (!element.id.isEmpty())
        return element.id;
    // Without an id the anchor comes from the number: the third table gets "table-3".
    const QString prefix = element.kind == ExportBlock::Kind::table ? u"table-"_s : u"figure-"_s;
    return prefix + QString::number(element.number);
}

EquationParts splitEquation(QStringView code)
{
    const QList<QStringView> lines = code.split(u'\n');
    const QStringView first = unicode::trimmedSpacesAndTabs(lines.value(0));
    static const QString marker = u"% caption:"_s;
    // Only the first line can hold the caption, in any letter case. "% caption: Energy" followed
    // by "E = mc^2" gives the caption "Energy" and the formula "E = mc^2".
    if (first.startsWith(marker, Qt::CaseInsensitive)) {
        QStringList rest;
        for (qsizetype i = 1; i < lines.size(); ++i)
            rest.append(lines[i].toString());
        return {unicode::trimmingWhitespaceAndNewlines(rest.join(u' ')),
            unicode::trimmingSpacesAndTabs(first.sliced(marker.size()))};
    }
    QString latex = code.toString();
    latex.replace(u'\n', u' ');
    return {unicode::trimmingWhitespaceAndNewlines(latex), QString()};
}

ExportDocument ExportDocument::read(const markdown::Document& document)
{
    Reader reader;
    ExportDocument read;
    read.m_blocks = reader.blocks(document.root().firstChild());
    read.m_numbers = std::move(reader.numbers);
    return read;
}

ExportDocument ExportDocument::read(
    const markdown::Document& document, const std::function<bool(markdown::Node block)>& keep)
{
    Reader reader(keep);
    ExportDocument read;
    read.m_blocks = reader.blocks(document.root().firstChild());
    read.m_numbers = std::move(reader.numbers);
    return read;
}

ExportDocument ExportDocument::read(QStringView prepared)
{
    markdown::ParseOptions options;
    options.sourcePositions = false;
    options.smartPunctuation = false;
    auto document = internal::parseProtected(prepared, options);
    // A failed parse gives a document without blocks or numbers, so a lookup of any id finds
    // nothing.
    if (!document)
        return {};
    auto parse = std::make_shared<const markdown::Document>(std::move(*document));
    ExportDocument read = ExportDocument::read(*parse);
    // The blocks hold nodes of this parse, so the result keeps it alive. The overloads that take a
    // document store no owner, and there the caller must keep it for as long as the nodes are
    // used.
    read.m_parse = std::move(parse);
    return read;
}

QList<ExportBlock> ExportDocument::elements(ReferenceKind kind) const
{
    // The order must match caseIndex() of ReferenceKind: figure, equation, table. A different
    // order would return elements of the wrong kind.
    static constexpr std::array kinds{ExportBlock::Kind::figure, ExportBlock::Kind::equation, ExportBlock::Kind::table};
    QList<ExportBlock> out;
    collect(m_blocks, kinds[caseIndex(kind)], out);
    return out;
}

} // namespace lumivarka::DocumentExporter
