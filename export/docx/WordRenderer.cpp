/*
 * Turns parsed Markdown into the WordprocessingML paragraphs and tables of the document body,
 * returned as one string. Both render overloads store the reference numbers first, then send the
 * blocks through renderBlock, whose block methods build their runs through renderInlines,
 * renderText and renderPieces. Pictures, hyperlinks and ordered lists are registered in m_package
 * along the way, so it is complete only once rendering has ended. Blocks must be rendered in
 * document order, because the headings passed so far decide what is title, front matter and
 * bibliography. Captions, headings and links share bookmarkName, so a link may come before its
 * target.
 */
#include "export/docx/WordRenderer.h"

#include "export/docx/WordPictures.h"
#include "export/docx/WordTableColumns.h"
#include "export/pipeline/CitationExport.h"
#include "manuscript/ElementID.h"
#include "manuscript/InlineCaption.h"
#include "manuscript/InlineTokens.h"
#include "manuscript/ProtectedSpans.h"
#include "markdown/QtText.h"
#include "model/LanguageLabels.h"
#include "model/Supplement.h"
#include "platform/Unicode.h"

#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <numeric>

using namespace Qt::StringLiterals;

namespace lumivarka::docx {

namespace {

using markdown::Node;
using markdown::NodeKind;
using markdown::toQString;

// 72 points to the inch over 25.4 mm to the inch: a figure 100 mm wide is about 283.5 points.
constexpr double pointsPerMillimetre = 2.834645669291339;
// Stands between a reference's name and its number, so that a line never ends between "Figure" and
// "3".
const QString noBreakSpace = QString(QChar(0x00A0));

// A text that the parser gives as written, such as code, raw HTML or a link
// destination, with what the pre-pass protected put back (the document is
// parsed by internal::parseProtected).
QString verbatim(std::string_view utf8)
{
    return internal::restorePayloads(toQString(utf8));
}

// Flattens a node to its text without formatting. Headings are compared with the title in this
// form, table cells are measured in it, and nodes nested too deeply are written in it.
QString plain(Node node)
{
    return verbatim(node.plainText());
}

bool isTextOrSoftBreak(Node node)
{
    return node.kind() == NodeKind::text || node.kind() == NodeKind::softBreak;
}

const QRegularExpression& commentPattern()
{
    // The class [\s\S] also matches line breaks, so a comment may span lines; the lazy quantifier
    // stops at the first "-->", which keeps the text between two comments.
    static const QRegularExpression pattern(u"<!--[\\s\\S]*?-->"_s);
    return pattern;
}

QString lastPathComponent(const QString& path)
{
    // "media/plots/a.png" gives "a.png"; a path without a slash comes back whole.
    return path.section(u'/', -1);
}

// Counts one level of nesting for as long as it lives.
class DepthGuard {
public:
    explicit DepthGuard(int& depth)
        : m_depth(depth)
    {
        ++m_depth;
    }
    // Counting down here covers every return of renderBlock and renderInline, which leave from
    // many places.
    ~DepthGuard() { --m_depth; }
    // A copy would count down a second time for one count up.
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

private:
    int& m_depth;
};

} // namespace

WordRenderer::WordRenderer(Inputs inputs, WordPackage& package)
    : m_inputs(std::move(inputs))
    , m_package(package)
{
}

// Gathers the top-level blocks only, so a heading inside a quote or a list has no say in the
// offset.
int WordRenderer::headingOffset(const markdown::Document& document, const QString& title)
{
    QList<Node> blocks;
    for (Node child : document.root().children())
        blocks.append(child);
    return headingOffset(blocks, title);
}

// Finds how far headings must move up so that the shallowest becomes Heading 1. With a title at
// level 1 and sections at levels 2 and 3, the smallest is 2 and the offset 1, and renderHeading
// then writes them as Heading 1 and Heading 2. Without headings the offset is 0.
int WordRenderer::headingOffset(const QList<Node>& blocks, const QString& title)
{
    bool skippedTitle = false;
    std::optional<int> smallest;
    for (Node child : blocks) {
        const auto heading = child.as<markdown::Heading>();
        if (!heading)
            continue;
        // The title is passed over once, as renderHeading gives it the Title style instead of a
        // heading level. A second level-1 heading with the same text counts, and brings the offset
        // to 0.
        if (!skippedTitle && !title.isEmpty() && heading->level() == 1 && plain(child) == title) {
            skippedTitle = true;
            continue;
        }
        smallest = std::min(smallest.value_or(heading->level()), heading->level());
    }
    return smallest ? *smallest - 1 : 0;
}

QString WordRenderer::render(const markdown::Document& document)
{
    // Captions and references take their numbers from the one reading, so
    // that a reference never names another number than its caption.
    const DocumentExporter::ExportDocument read = DocumentExporter::ExportDocument::read(document);
    m_referenceNumbers = read.numbers();
    // Kept for captionTitleRuns, which parses table captions as small documents of their own.
    m_parseOptions = document.options();
    QString body;
    // No inherited style, and list level -1 for "outside any list", so that the outermost list
    // lands on level 0.
    for (const ExportBlock& block : read.blocks())
        body += renderBlock(block, std::nullopt, -1);
    return body;
}

// Writes front, body and back in this order. Reference numbers come from the body alone, and are
// set before the front is rendered so that references there resolve too.
QString WordRenderer::render(const markdown::Document& front, const DocumentExporter::Reading& reading,
    const DocumentExporter::BodyWriting& writing, const markdown::Document& back)
{
    const DocumentExporter::ExportDocument body = DocumentExporter::ExportDocument::read(
        *reading.parse, [&reading](markdown::Node block) { return reading.isBody(block); });
    m_referenceNumbers = body.numbers();
    // Table captions in all three parts are parsed with the front document's options.
    m_parseOptions = front.options();
    const DocumentExporter::ExportDocument before = DocumentExporter::ExportDocument::read(front);
    const DocumentExporter::ExportDocument after = DocumentExporter::ExportDocument::read(back);
    QString out;
    for (const ExportBlock& block : before.blocks())
        out += renderBlock(block, std::nullopt, -1);
    // Set for the body only: while it is null, cited returns text unchanged and headings get no
    // section number. It points at the caller's object, so it is cleared before the back part is
    // rendered.
    m_writing = &writing;
    for (const ExportBlock& block : body.blocks())
        out += renderBlock(block, std::nullopt, -1);
    m_writing = nullptr;
    for (const ExportBlock& block : after.blocks())
        out += renderBlock(block, std::nullopt, -1);
    return out;
}

// Gives text with its citations written out. Text that is compared or measured, such as headings
// and table cells, must pass through here too, or it would differ from what is rendered.
QString WordRenderer::cited(const QString& text) const
{
    return m_writing != nullptr ? DocumentExporter::withUnresolvedCitationKeys(m_writing->cited(text)) : text;
}

WordML::ParagraphProperties WordRenderer::frontMatterProperties() const
{
    WordML::ParagraphProperties p;
    // Line numbers are suppressed only where the body has them and only until renderHeading meets
    // the first heading that is not the title.
    p.suppressesLineNumbers = m_inputs.numbersBodyLines && m_isInFrontMatter;
    return p;
}

WordML::ParagraphProperties WordRenderer::styled(const std::optional<QString>& style) const
{
    WordML::ParagraphProperties p = frontMatterProperties();
    p.style = style;
    return p;
}

QString WordRenderer::paragraph(const WordML::ParagraphProperties& properties, const QString& runs) const
{
    return u"<w:p>"_s + properties.xml() + runs + u"</w:p>"_s;
}

int WordRenderer::textWidthTwips() const
{
    // A twip is a twentieth of a point, so a text width of 450 points is 9000 twips.
    return int(WordML::whole(m_inputs.textWidth * 20));
}

// Makes the key under which a heading is bookmarked: lower case, with each run of other characters
// as one hyphen. "Results & Discussion" becomes "results-discussion".
QString WordRenderer::headingSlug(const QString& text)
{
    QString slug;
    for (const QChar c : text.toLower()) {
        if (c.isLetterOrNumber())
            slug += c;
        else if (!slug.endsWith(u'-'))
            slug += u'-';
    }
    // Text that opens with punctuation leaves a hyphen in front, since the empty slug did not yet
    // end with one.
    while (slug.startsWith(u'-'))
        slug.remove(0, 1);
    while (slug.endsWith(u'-'))
        slug.chop(1);
    return slug;
}

// Gives one name per key for the whole rendering. Whoever asks first, link or target, fixes the
// name, and the other finds it in the map; that is what lets references point forward.
QString WordRenderer::bookmarkName(const QString& key)
{
    if (const auto it = m_bookmarkNames.constFind(key); it != m_bookmarkNames.constEnd())
        return *it;
    QString sanitised;
    // Whole code points, so that a character stored as a surrogate pair is replaced once and not
    // in halves.
    for (const char32_t scalar : key.toUcs4())
        sanitised += WordML::bookmarkCharacter(scalar);
    // Word accepts bookmark names of at most 40 characters that begin with a letter; the prefix
    // provides the letter whatever the key starts with.
    const QString base = (u"p_"_s + sanitised).left(40);
    QString name = base;
    // Long keys can become equal once cut, and different keys once sanitised. The base is
    // shortened to make room for the suffix: 38 characters and "_2", or 37 and "_10".
    for (int suffix = 2; m_usedBookmarkNames.contains(name); ++suffix) {
        const QString tail = u"_"_s + QString::number(suffix);
        name = base.left(40 - tail.size()) + tail;
    }
    m_bookmarkNames.insert(key, name);
    m_usedBookmarkNames.insert(name);
    return name;
}

// Writes one block and, for containers, its children. The style is the one a surrounding quote
// hands down, and listLevel is the level of the enclosing list, -1 outside lists.
QString WordRenderer::renderBlock(const ExportBlock& block, const std::optional<QString>& style, int listLevel)
{
    using Kind = ExportBlock::Kind;
    const DepthGuard guard(m_depth);
    // A container past the reading's nesting limit comes as its text.
    if (m_depth > maximumDepth || !block.node) {
        // A block without a node has only its own text to offer; empty text gives no paragraph at
        // all.
        const QString text = block.node ? plain(block.node) : block.text;
        return text.isEmpty() ? QString() : paragraph(styled(style), WordML::textRun(text));
    }
    switch (block.kind) {
    case Kind::heading:
        return renderHeading(block);
    case Kind::paragraph: {
        std::optional<QString> chosen = style;
        // A style handed down by a container wins over the bibliography's.
        if (!style && m_isInBibliography)
            chosen = u"Bibliography"_s;
        return paragraph(styled(chosen), renderInlines(block.inlines, {}, {}, std::nullopt));
    }
    case Kind::attribution:
        return paragraph(styled(u"QuoteAttribution"_s), renderInlines(block.inlines, {}, {}, std::nullopt));
    case Kind::figure:
        return renderFigure(block);
    case Kind::equation:
        return renderEquation(block);
    case Kind::table:
        return renderTable(block);
    case Kind::code:
        return renderCode(block.node);
    case Kind::quote: {
        QString out;
        // The level is passed on, so a list in a quote inside a list item still indents below that
        // item's list.
        for (const ExportBlock& child : block.children)
            out += renderBlock(child, u"Quote"_s, listLevel);
        return out;
    }
    case Kind::list: {
        const auto list = block.node.as<markdown::List>();
        // All bullet lists share numbering 1. Each ordered list gets an instance of its own, so
        // that its count does not run on from the list before.
        if (list->listType() == markdown::ListType::bullet)
            return renderList(block, 1, style, listLevel);
        // Word numbers list levels 0 to 8; deeper lists stay on level 8.
        const int level = std::min(listLevel + 1, 8);
        const int start = list->start() == 0 ? 1 : list->start();
        m_package.orderedLists.append({start, level});
        // The first ordered list gets numbering 2, as 1 belongs to the bullets. The size is read
        // right after the append and before renderList runs, because nested lists append entries
        // of their own. The package must number orderedLists in the same order.
        return renderList(block, int(m_package.orderedLists.size()) + 1, style, listLevel);
    }
    case Kind::item: {
        QString out;
        for (const ExportBlock& child : block.children)
            out += renderBlock(child, style, listLevel);
        return out;
    }
    case Kind::rule: {
        WordML::ParagraphProperties p = frontMatterProperties();
        // A rule is an empty paragraph with a line along its lower edge.
        p.hasBottomRule = true;
        return paragraph(p, {});
    }
    case Kind::html: {
        // Comments vanish; other HTML is shown as literal text. A block that held nothing but
        // comments leaves no empty paragraph behind.
        const QString remainder = QString(block.text).remove(commentPattern()).trimmed();
        return remainder.isEmpty() ? QString() : paragraph(styled(style), WordML::textRun(remainder));
    }
    case Kind::marker:
        return {};
    }
    return {};
}

// Writes a heading as title or as bookmarked section heading, and moves the front matter and
// bibliography state on. That state affects the paragraphs that follow, so headings must be
// rendered in order.
QString WordRenderer::renderHeading(const ExportBlock& block)
{
    const QString number = m_writing != nullptr ? m_writing->sectionNumber(block.node) : QString();
    // An empty heading is its number alone.
    const QString lead = number.isEmpty() || !block.inlines ? number : number + u' ';
    const QString text = lead + cited(block.text);
    const int level = block.level;
    // The number joins the heading's first text, as one run of the text.
    const auto inlines = [&] {
        if (lead.isEmpty())
            return renderInlines(block.inlines, {}, {}, std::nullopt);
        // m_lead is consumed by the next renderText call, so it is set only when the first inline
        // is text. Before a heading that opens with emphasis, for example, the number would
        // otherwise end up inside the emphasis; there it becomes a run of its own.
        if (block.inlines && block.inlines.kind() == NodeKind::text) {
            m_lead = lead;
            return renderInlines(block.inlines, {}, {}, std::nullopt);
        }
        return WordML::textRun(lead) + renderInlines(block.inlines, {}, {}, std::nullopt);
    };
    // Only the first match is the title. It gets no bookmark and leaves the front matter state as
    // it is, so authors and abstract below it still count as front matter until the next heading.
    if (!m_hasSeenTitle && !m_inputs.title.isEmpty() && level == 1 && text == m_inputs.title) {
        m_hasSeenTitle = true;
        return paragraph(styled(u"Title"_s), inlines());
    }
    m_isInFrontMatter = false;
    // Set afresh at each heading: the one named like the references label switches the
    // bibliography style on, and the next one switches it off.
    m_isInBibliography = text == exportLabels(m_inputs.labels.language).references;
    // Level 3 with an offset of 1 gives Heading 2. The clamp catches a level at or below the
    // offset, which would give 0 or less.
    const int wordLevel = std::clamp(level - m_inputs.headingOffset, 1, 6);
    // The slug is the key a link destination names: for an unnumbered heading "Methods",
    // "#methods" leads here through renderLink.
    const QString name = bookmarkName(headingSlug(text));
    const int id = m_nextBookmarkID++;
    return paragraph(styled(u"Heading"_s + QString::number(wordLevel)), WordML::bookmark(id, name, inlines()));
}

QString WordRenderer::renderCode(Node node)
{
    QString code = verbatim(node.literal());
    // A code block's literal ends with the newline of its last line, which would show as an empty
    // line. Only one is removed, so blank lines written at the end stay.
    if (code.endsWith(u'\n'))
        code.chop(1);
    return paragraph(styled(u"SourceCode"_s), WordML::textRun(code));
}

// The paragraph that opens an item carries the list's number or bullet; later paragraphs of the
// item are only indented. Other blocks go back to renderBlock with this list's level, which puts
// nested lists one level deeper.
QString WordRenderer::renderList(
    const ExportBlock& block, int numberingID, const std::optional<QString>& style, int listLevel)
{
    const int itemLevel = std::min(listLevel + 1, 8);
    // In twips: 720, half an inch, at level 0 and 1080 at level 1.
    const int continuationIndent = (itemLevel + 2) * 360;
    QString out;
    for (const ExportBlock& item : block.children) {
        // An item past the nesting limit comes as its text.
        if (item.kind != ExportBlock::Kind::item) {
            out += renderBlock(item, style, itemLevel);
            continue;
        }
        bool first = true;
        for (const ExportBlock& child : item.children) {
            if (child.kind != ExportBlock::Kind::paragraph || !child.node) {
                out += renderBlock(child, style, itemLevel);
                first = false;
                continue;
            }
            // List paragraphs take this style even inside a quote; the style handed down reaches
            // only the item's other blocks.
            WordML::ParagraphProperties p = styled(u"ListParagraph"_s);
            QString runs;
            if (first) {
                p.numbering = WordML::Numbering{numberingID, itemLevel};
                // A task's box is plain text after the list marker, so the item keeps its bullet
                // or number as well.
                if (const auto task = item.node.as<markdown::Item>(); task && task->isTask())
                    runs += WordML::textRun(task->isChecked() ? u"\u2611 "_s : u"\u2610 "_s);
            } else {
                p.leftIndent = continuationIndent;
            }
            runs += renderInlines(child.inlines, {}, {}, std::nullopt);
            out += paragraph(p, runs);
            first = false;
        }
    }
    return out;
}

// Writes a figure and its caption, with words in place of a picture that cannot be shown. Only
// sources under "media/" are looked up; nothing is fetched from elsewhere.
QString WordRenderer::renderFigure(const ExportBlock& block)
{
    const int number = block.number;
    const QString elementID = DocumentExporter::elementAnchor(block);
    const QString alt = cited(block.caption);
    const QString& source = block.text;

    std::optional<HostFigure> host;
    QString fileName;
    if (source.startsWith(u"media/"_s)) {
        // The part after "media/" is the key in both hostFigures and media.
        fileName = source.mid(6);
        if (m_inputs.hostFigures.contains(fileName))
            host = m_inputs.hostFigures.value(fileName);
    }
    // The picture's alternative text: the host's own, else the caption, else the label with the
    // number, such as "Figure 3", so that it is not left blank.
    QString description = host && !host->alt.isEmpty() ? host->alt : alt;
    if (description.isEmpty())
        description = m_inputs.labels.inTextName(ReferenceKind::figure) + u' ' + QString::number(number);

    QString content;
    if (source.startsWith(u"media/"_s) && m_inputs.media.contains(fileName)) {
        std::optional<QSizeF> size;
        // The host's size counts only if both sides are above 0 and at most 5000 mm. Otherwise the
        // picture keeps the size its own resolution gives, and either way it is narrowed to the
        // column.
        if (host && host->widthMM > 0 && host->heightMM > 0 && host->widthMM <= 5000 && host->heightMM <= 5000)
            size = QSizeF(host->widthMM * pointsPerMillimetre, host->heightMM * pointsPerMillimetre);
        if (const auto picture = WordPictures::imagePicture(m_inputs.media.value(fileName), size, m_inputs.columnWidth))
            content = pictureRun(*picture, description);
    }
    // Reached when the source lies elsewhere, the file is absent or its bytes cannot be decoded.
    // An empty source gets the placeholder label, another one the "not found" label with its file
    // name.
    if (content.isEmpty()) {
        const auto& labels = exportLabels(m_inputs.labels.language);
        const QString missing
            = source.isEmpty() ? labels.figurePlaceholder : labels.imageNotFound + u": "_s + lastPathComponent(source);
        content = WordML::textRun(missing, {.italic = true});
    }
    const QString figure = paragraph(styled(u"Figure"_s), content);
    // A caption above is also told to stay with the next paragraph, so that a page break cannot
    // part it from its figure.
    const bool above = m_inputs.labels.presentation.figureCaption.above;
    const QString caption = captionParagraph(ReferenceKind::figure, number, alt, elementID, above);
    return above ? caption + figure : figure + caption;
}

// Builds a caption such as "Figure 3. Title" with the number as a Word sequence field. The
// bookmark encloses label and number but not the title, and its name comes from the element ID
// that cross-references use as well.
QString WordRenderer::captionParagraph(
    ReferenceKind kind, int number, const QString& text, const QString& elementID, bool keepsWithNext)
{
    const CaptionStyle& captionStyle = kind == ReferenceKind::figure ? m_inputs.labels.presentation.figureCaption
                                                                     : m_inputs.labels.presentation.tableCaption;
    const QString label = m_inputs.labels.inTextName(kind);
    QString sequence;
    // The sequence's name in the field must be one word, so spaces and punctuation are dropped:
    // "Fig." counts as "Fig". A label with no letter or digit falls back to "Figure".
    for (const QChar c : label) {
        if (c.isLetterOrNumber())
            sequence += c;
    }
    if (sequence.isEmpty())
        sequence = u"Figure"_s;
    const WordML::RunFormat bold{.bold = true};
    // The number is stored as the field's result, so the caption reads correctly before Word
    // updates its fields.
    QString lead = WordML::textRun(label + u' ', bold)
        + WordML::field(u"SEQ "_s + sequence + u" \\* ARABIC"_s, QString::number(number), bold);
    // Punctuation separates the number from a title on the same line; a stacked or missing title
    // needs none.
    if (!captionStyle.stacked && !text.isEmpty())
        lead += WordML::textRun(captionStyle.punctuation, bold);
    const QString name = bookmarkName(elementID);
    QString runs = WordML::bookmark(m_nextBookmarkID++, name, lead);
    if (!text.isEmpty()) {
        // Stacked titles start a new line within the same paragraph, which keeps label and title
        // under one style.
        if (captionStyle.stacked)
            runs += u"<w:r><w:br/></w:r>"_s
                + captionTitleRuns(kind, QString(), text, {.italic = captionStyle.italicTitle});
        else
            runs += captionTitleRuns(kind, u" "_s, text, {});
    }
    WordML::ParagraphProperties p = styled(u"Caption"_s);
    p.keepsWithNext = keepsWithNext;
    // Tables take the alignment that the Caption style sets.
    if (kind == ReferenceKind::figure)
        p.alignment = u"center"_s;
    return paragraph(p, runs);
}

// The prefix and the title as runs. A table's caption comes from its caption
// marker, whose text is Markdown.
QString WordRenderer::captionTitleRuns(
    ReferenceKind kind, const QString& prefix, const QString& title, const WordML::RunFormat& format)
{
    if (kind == ReferenceKind::table) {
        // The prefix stays out of the parsed text and becomes a run of its own. If parsing yields
        // nothing, the title is written below like a figure's, without Markdown formatting.
        if (const std::optional<markdown::Document> parsed = InlineCaption::parse(title, m_parseOptions)) {
            const QString lead = prefix.isEmpty() ? QString() : WordML::textRun(prefix, format);
            return lead + renderChildren(InlineCaption::paragraph(*parsed), format, std::nullopt);
        }
    }
    return renderPieces(InlineTokens::splitUnparsed(prefix + title), format, std::nullopt);
}

// Sets an equation as a table of one row: an empty cell, the formula and the number in brackets.
// The outer cells are equally wide, so the formula is centred on the line and not on the space the
// number leaves.
QString WordRenderer::renderEquation(const ExportBlock& block)
{
    const QString& latex = block.text;
    const QString caption = cited(block.caption);
    const int number = block.number;

    const auto picture = WordPictures::mathPicture(latex, true, 12);
    // LaTeX that cannot be typeset is shown as its source in code format.
    const QString middle = picture ? pictureRun(*picture, latex) : WordML::textRun(latex, {.code = true});
    QString numberContent = WordML::textRun(u"("_s + QString::number(number) + u")"_s);
    // Only an equation with an ID can be referred to; the link then leads to its number.
    if (!block.id.isEmpty())
        numberContent = WordML::bookmark(m_nextBookmarkID++, bookmarkName(block.id), numberContent);

    const int width = textWidthTwips();
    const int side = width * 3 / 20;
    // The middle takes what integer division leaves over, so the three always add up: 9001 twips
    // give 1350, 6301 and 1350.
    const int centre = width - 2 * side;
    auto cell = [this](int cellWidth, const QString& alignment, const QString& content) {
        WordML::ParagraphProperties p = styled(u"Equation"_s);
        p.alignment = alignment;
        return u"<w:tc><w:tcPr><w:tcW w:w=\""_s + QString::number(cellWidth)
            + u"\" w:type=\"dxa\"/><w:vAlign w:val=\"center\"/></w:tcPr>"_s + paragraph(p, content) + u"</w:tc>"_s;
    };
    // The fixed layout keeps Word from fitting the columns to their content, which would move the
    // formula off centre. In the grid, the first arg fills both places marked %1 and the second
    // fills %2.
    QString out = u"<w:tbl><w:tblPr><w:tblW w:w=\""_s + QString::number(width)
        + u"\" w:type=\"dxa\"/><w:tblLayout w:type=\"fixed\"/><w:tblLook w:val=\"0000\" w:firstRow=\"0\" "
          u"w:lastRow=\"0\" w:firstColumn=\"0\" w:lastColumn=\"0\" w:noHBand=\"1\" w:noVBand=\"1\"/>"
          u"</w:tblPr><w:tblGrid>"_s
        + QStringLiteral("<w:gridCol w:w=\"%1\"/><w:gridCol w:w=\"%2\"/><w:gridCol w:w=\"%1\"/>").arg(side).arg(centre)
        + u"</w:tblGrid><w:tr><w:trPr><w:cantSplit/></w:trPr>"_s + cell(side, u"left"_s, {})
        + cell(centre, u"center"_s, middle) + cell(side, u"right"_s, numberContent) + u"</w:tr></w:tbl>"_s;
    if (!caption.isEmpty()) {
        WordML::ParagraphProperties p = styled(u"Caption"_s);
        p.alignment = u"center"_s;
        out += paragraph(p, renderPieces(InlineTokens::splitUnparsed(caption), {}, std::nullopt));
    }
    return out;
}

// Writes a table with rules above and below and under its header, and its caption before or after
// it. Cells are gathered first because the column widths depend on every row.
QString WordRenderer::renderTable(const ExportBlock& block)
{
    const Node node = block.node;
    const int number = block.number;
    const QString elementID = DocumentExporter::elementAnchor(block);
    const QString captionText = cited(block.caption);
    const bool above = m_inputs.labels.presentation.tableCaption.above;
    const QString caption = captionParagraph(ReferenceKind::table, number, captionText, elementID, above);

    // Read without a check: a block of kind table must carry a table node.
    const auto table = node.as<markdown::Table>();
    const auto alignments = table->alignments();
    std::vector<std::vector<Node>> rows; // the header row first
    std::vector<bool> isHeader;
    for (Node row : node.children()) {
        std::vector<Node> cells;
        for (Node cellNode : row.children())
            cells.push_back(cellNode);
        const auto tableRow = row.as<markdown::TableRow>();
        isHeader.push_back(tableRow && tableRow->isHeader());
        rows.push_back(std::move(cells));
    }
    // Rows may differ in length; the longest sets the grid. Starting at 1 keeps a table without
    // cells from having no column at all.
    size_t columns = 1;
    for (const auto& row : rows)
        columns = std::max(columns, row.size());

    // Widths are measured on the text with its citations written out, which can be much longer or
    // shorter than their keys.
    std::vector<std::vector<QString>> texts;
    for (const auto& row : rows) {
        texts.emplace_back();
        for (Node cell : row)
            texts.back().push_back(cited(plain(cell)));
    }
    // Must hold a width for each column of the longest row, because the cell loop below indexes it
    // by column.
    const std::vector<int> widths = tableColumnWidths(texts, textWidthTwips());
    // The sum of the columns, so that the table's stated width agrees with its grid.
    const int tableWidth = std::accumulate(widths.begin(), widths.end(), 0);

    // Border sizes are in eighths of a point: 8 is a rule of one point, and the 6 under the header
    // three quarters.
    const QString rule = u"w:val=\"single\" w:sz=\"8\" w:space=\"0\" w:color=\"auto\""_s;
    QString out = u"<w:tbl><w:tblPr><w:tblW w:w=\""_s + QString::number(tableWidth) + u"\" w:type=\"dxa\"/>"_s
        + u"<w:tblBorders><w:top "_s + rule + u"/><w:bottom "_s + rule
        + u"/></w:tblBorders><w:tblLayout w:type=\"fixed\"/><w:tblLook w:val=\"04A0\" w:firstRow=\"1\" "
          u"w:lastRow=\"0\" w:firstColumn=\"0\" w:lastColumn=\"0\" w:noHBand=\"1\" w:noVBand=\"1\"/>"
          u"</w:tblPr><w:tblGrid>"_s;
    for (int w : widths)
        out += u"<w:gridCol w:w=\""_s + QString::number(w) + u"\"/>"_s;
    out += u"</w:tblGrid>"_s;
    for (size_t r = 0; r < rows.size(); ++r) {
        const bool header = isHeader[r];
        // tblHeader repeats the header row on each page the table reaches; cantSplit keeps a row
        // from breaking across pages.
        out += header ? u"<w:tr><w:trPr><w:cantSplit/><w:tblHeader/></w:trPr>"_s
                      : u"<w:tr><w:trPr><w:cantSplit/></w:trPr>"_s;
        for (size_t c = 0; c < columns; ++c) {
            WordML::ParagraphProperties p;
            p.style = u"TableText"_s;
            // Columns beyond the alignments given, like those set to none, keep the alignment of
            // the TableText style.
            if (c < alignments.size()) {
                switch (alignments[c]) {
                case markdown::Table::Alignment::left:
                    p.alignment = u"left"_s;
                    break;
                case markdown::Table::Alignment::center:
                    p.alignment = u"center"_s;
                    break;
                case markdown::Table::Alignment::right:
                    p.alignment = u"right"_s;
                    break;
                case markdown::Table::Alignment::none:
                    break;
                }
            }
            // Short rows are filled with empty cells to match the grid. Such a cell still gets a
            // paragraph below, as Word requires one in every cell.
            const QString content
                = c < rows[r].size() ? renderChildren(rows[r][c], {.bold = header}, std::nullopt) : QString();
            out += u"<w:tc><w:tcPr><w:tcW w:w=\""_s + QString::number(widths[c]) + u"\" w:type=\"dxa\"/>"_s;
            if (header)
                out += u"<w:tcBorders><w:bottom w:val=\"single\" w:sz=\"6\" w:space=\"0\" w:color=\"auto\"/></w:tcBorders>"_s;
            out += u"</w:tcPr>"_s + paragraph(p, content) + u"</w:tc>"_s;
        }
        out += u"</w:tr>"_s;
    }
    out += u"</w:tbl>"_s;
    return above ? caption + out : out + caption;
}

QString WordRenderer::renderChildren(Node parent, const WordML::RunFormat& format, const std::optional<QString>& style)
{
    return renderInlines(parent.firstChild(), {}, format, style);
}

// Renders siblings from first up to but not including stop; a null stop means to the end. The
// format is taken by value because <u> and </u> change it for the siblings that follow, so
// underlining left open ends with its parent.
QString WordRenderer::renderInlines(
    Node first, Node stop, WordML::RunFormat format, const std::optional<QString>& style)
{
    QString out;
    for (Node node = first; node && node != stop; node = node.next()) {
        if (node.kind() == NodeKind::text) {
            // Text and the soft line breaks in it as one, so that a formula
            // wrapped onto the next line is one formula.
            QString text = toQString(node.literal());
            // Moves node along with what it joins, so the outer loop goes on after it. "a $x +", a
            // soft break and "y$ b" become one string, in which the formula is whole.
            for (Node next = node.next(); next && next != stop && isTextOrSoftBreak(next); next = next.next()) {
                text += next.kind() == NodeKind::text ? toQString(next.literal()) : u"\n"_s;
                node = next;
            }
            out += renderText(text, format, style);
            continue;
        }
        if (node.kind() == NodeKind::htmlInline) {
            const QString raw = verbatim(node.literal());
            const QString lower = raw.toLower();
            if (lower == u"<u>") {
                format.underline = true;
                continue;
            }
            if (lower == u"</u>") {
                format.underline = false;
                continue;
            }
            // Other tags are shown as written, less any comments in them.
            out += WordML::textRun(QString(raw).remove(commentPattern()), format, style);
            continue;
        }
        out += renderInline(node, format, style);
    }
    return out;
}

QString WordRenderer::renderInline(Node node, const WordML::RunFormat& format, const std::optional<QString>& style)
{
    const DepthGuard guard(m_depth);
    // The counter is the one renderBlock uses, so block and inline nesting add up against a single
    // limit.
    if (m_depth > maximumDepth)
        return WordML::textRun(plain(node), format, style);
    WordML::RunFormat inner = format;
    switch (node.kind()) {
    case NodeKind::text:
        return renderText(toQString(node.literal()), format, style);
    case NodeKind::strong:
        inner.bold = true;
        return renderChildren(node, inner, style);
    case NodeKind::emphasis:
        inner.italic = true;
        return renderChildren(node, inner, style);
    case NodeKind::strikethrough:
        inner.strikethrough = true;
        return renderChildren(node, inner, style);
    case NodeKind::code:
        inner.code = true;
        // Written straight as a run and not through renderText, so dollar signs or citation keys
        // in code stay as they are.
        return WordML::textRun(verbatim(node.literal()), inner, style);
    case NodeKind::link:
        return renderLink(node, format, style);
    case NodeKind::image:
        return renderInlineImage(node);
    case NodeKind::lineBreak:
        return u"<w:r><w:br/></w:r>"_s;
    case NodeKind::softBreak:
        // Only breaks that do not follow text arrive here, such as one after emphasis;
        // renderInlines has joined the others to their text.
        return WordML::textRun(u" "_s, format, style);
    default:
        // Kinds without a rule of their own still give their content.
        return renderChildren(node, format, style);
    }
}

QString WordRenderer::renderText(
    const QString& text, const WordML::RunFormat& format, const std::optional<QString>& style)
{
    // The heading number is added after the citations are resolved, so it is not searched for them
    // itself. Clearing it keeps it out of later texts.
    const QString written = m_lead + cited(text);
    m_lead.clear();
    return renderPieces(InlineTokens::split(written), format, style);
}

QString WordRenderer::renderPieces(
    const QList<InlineTokens::Piece>& pieces, const WordML::RunFormat& format, const std::optional<QString>& style)
{
    QString out;
    for (const InlineTokens::Piece& piece : pieces) {
        switch (piece.kind) {
        case InlineTokens::Kind::text:
            out += WordML::textRun(piece.value, format, style);
            break;
        case InlineTokens::Kind::math:
            // Inline style at 12 points; the picture's descent is what pictureRun uses to set the
            // formula on the baseline.
            if (const auto picture = WordPictures::mathPicture(piece.value, false, 12)) {
                out += pictureRun(*picture, piece.value);
            } else {
                // A formula that cannot be drawn returns to its source, dollar signs included, in
                // code format.
                WordML::RunFormat code = format;
                code.code = true;
                out += WordML::textRun(u"$"_s + piece.value + u"$"_s, code, style);
            }
            break;
        case InlineTokens::Kind::crossReference:
            out += crossReferenceRun(piece.value, format, style);
            break;
        }
    }
    return out;
}

// Writes a reference as name and number, linked to its target when the number is known. An unknown
// target gives a question mark, as in "Figure ?", without a link.
QString WordRenderer::crossReferenceRun(
    const QString& id, const WordML::RunFormat& format, const std::optional<QString>& style)
{
    // Supplements are tested first, as they are numbered by their place in the inputs and not by
    // the body; they are named without a link.
    if (Supplement::isAnchor(id)) {
        const auto number = ordinal(m_inputs.supplements, id);
        return WordML::textRun(m_inputs.labels.supplementLabel(number, noBreakSpace), format, style);
    }
    const auto kind = referenceKindFromElementID(id);
    // An ID whose prefix names no known kind is introduced by the language's general word for a
    // reference.
    const QString name = kind ? m_inputs.labels.kindName(*kind) : exportLabels(m_inputs.labels.language).reference;
    if (const auto it = m_referenceNumbers.constFind(id); it != m_referenceNumbers.constEnd()) {
        // The ID is the key its caption's or equation's bookmark uses, so the link holds whichever
        // of the two is rendered first.
        return u"<w:hyperlink w:anchor=\""_s + WordML::escape(bookmarkName(id)) + u"\" w:history=\"1\">"_s
            + WordML::textRun(name + noBreakSpace + QString::number(*it), format, style) + u"</w:hyperlink>"_s;
    }
    return WordML::textRun(name + noBreakSpace + u'?', format, style);
}

// Links within the document go to a bookmark and links with an allowed scheme to a relationship.
// For anything else, such as a relative path, only the link's content is written, in the
// surrounding style.
QString WordRenderer::renderLink(Node node, const WordML::RunFormat& format, const std::optional<QString>& style)
{
    const QString destination = unicode::trimmingSpacesAndTabs(verbatim(node.as<markdown::Link>()->url()));
    const std::optional<QString> hyperlink = u"Hyperlink"_s;
    if (destination.startsWith(u'#')) {
        // Without its "#", the destination is the same key that headings and captions hand to
        // bookmarkName.
        return u"<w:hyperlink w:anchor=\""_s + WordML::escape(bookmarkName(destination.mid(1)))
            + u"\" w:history=\"1\">"_s + renderChildren(node, format, hyperlink) + u"</w:hyperlink>"_s;
    }
    const QUrl url(destination, QUrl::StrictMode);
    static const QStringList allowed = {u"http"_s, u"https"_s, u"mailto"_s, u"tel"_s, u"ftp"_s};
    if (url.isValid() && allowed.contains(url.scheme().toLower())) {
        // A destination used several times shares one relationship, remembered in the package.
        QString id = m_package.hyperlinkIDs.value(destination);
        if (id.isEmpty()) {
            id = m_package.addRelationship(u"hyperlink"_s, destination, true);
            m_package.hyperlinkIDs.insert(destination, id);
        }
        return u"<w:hyperlink r:id=\""_s + id + u"\" w:history=\"1\">"_s + renderChildren(node, format, hyperlink)
            + u"</w:hyperlink>"_s;
    }
    return renderChildren(node, format, style);
}

// Places an image that stands within text at the size of its own resolution, narrowed to the
// column. If it is not among the media or cannot be decoded, its alternative text takes its place.
QString WordRenderer::renderInlineImage(Node node)
{
    const QString alt = plain(node);
    const QString source = verbatim(node.as<markdown::Image>()->url());
    if (source.startsWith(u"media/"_s) && m_inputs.media.contains(source.mid(6))) {
        if (const auto picture
            = WordPictures::imagePicture(m_inputs.media.value(source.mid(6)), std::nullopt, m_inputs.columnWidth))
            return pictureRun(*picture, alt);
    }
    return WordML::textRun(alt);
}

// Writes an inline drawing that refers to the picture by relationship; the package takes the
// bytes.
QString WordRenderer::pictureRun(const WordPicture& picture, const QString& description)
{
    const QString relationship = m_package.pictureRelationshipID(picture);
    // Drawing IDs must differ throughout the document, so the counter lives in the package.
    const int id = m_package.nextDrawingID++;
    // Drawing sizes are in English Metric Units, 12700 to the point: 72 points are 914400, one
    // inch.
    const QString cx = QString::number(WordML::whole(picture.widthPoints * 12700));
    const QString cy = QString::number(WordML::whole(picture.heightPoints * 12700));
    const QString fileName = u"image"_s + QString::number(id) + u'.' + picture.fileExtension;
    const QString descr = WordML::escape(description);
    const QString drawing = QString::number(id);
    QString out = u"<w:r>"_s;
    // w:position counts half points and a negative value lowers the run: a descent of 3 points
    // gives -6. Pictures with no descent, such as figures, get no such property.
    if (const long lowering = WordML::whole(picture.descentPoints * 2); lowering >= 1)
        out += u"<w:rPr><w:position w:val=\"-"_s + QString::number(lowering) + u"\"/></w:rPr>"_s;
    // The size appears twice, as the space kept in the line and as the shape's own extent; both
    // must agree or the picture would be distorted or misplaced.
    out += u"<w:drawing><wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\"><wp:extent cx=\""_s + cx
        + u"\" cy=\""_s + cy + u"\"/><wp:effectExtent l=\"0\" t=\"0\" r=\"0\" b=\"0\"/><wp:docPr id=\""_s + drawing
        + u"\" name=\"Picture "_s + drawing + u"\" descr=\""_s + descr
        + u"\"/><wp:cNvGraphicFramePr><a:graphicFrameLocks noChangeAspect=\"1\"/></wp:cNvGraphicFramePr>"
          u"<a:graphic><a:graphicData uri=\""_s
        + WordML::nsPic + u"\"><pic:pic><pic:nvPicPr><pic:cNvPr id=\""_s + drawing + u"\" name=\""_s
        + WordML::escape(fileName) + u"\" descr=\""_s + descr
        + u"\"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip r:embed=\""_s + relationship
        + u"\"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/>"
          u"<a:ext cx=\""_s
        + cx + u"\" cy=\""_s + cy
        + u"\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr></pic:pic></a:graphicData>"
          u"</a:graphic></wp:inline></w:drawing></w:r>"_s;
    return out;
}

} // namespace lumivarka::docx
