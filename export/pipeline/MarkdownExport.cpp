#include "export/pipeline/MarkdownExport.h"

#include "export/pipeline/CitationExport.h"
#include "export/pipeline/CrossReferences.h"
#include "export/pipeline/DocumentExporter.h"
#include "export/pipeline/ExportDocument.h"
#include "export/pipeline/TitlePageBlock.h"
#include "manuscript/ExportSafety.h"
#include "manuscript/ProtectedSpans.h"
#include "markdown/Document.h"
#include "markdown/QtText.h"
#include "model/MarkdownEscaping.h"
#include "model/SupplementExport.h"
#include "platform/Unicode.h"
#include "references/InTextCitations.h"

#include <algorithm>
#include <array>
#include <optional>

using namespace Qt::StringLiterals;

namespace lumivarka::DocumentExporter {

namespace {

void collectElements(const QList<ExportBlock>& blocks, std::array<QList<const ExportBlock*>, 3>& out)
{
    for (const ExportBlock& block : blocks) {
        switch (block.kind) {
        case ExportBlock::Kind::figure:
            out[caseIndex(ReferenceKind::figure)].append(&block);
            break;
        case ExportBlock::Kind::table:
            out[caseIndex(ReferenceKind::table)].append(&block);
            break;
        case ExportBlock::Kind::equation:
            out[caseIndex(ReferenceKind::equation)].append(&block);
            break;
        default:
            collectElements(block.children, out);
        }
    }
}

// The quote markers and indentation that put a line beside the block's first
// line: "> " stays, a list marker becomes as many spaces.
QString linePrefix(QStringView line, int column)
{
    QString prefix = line.first(std::clamp<qsizetype>(column - 1, 0, line.size())).toString();
    for (QChar& c : prefix) {
        if (c != u'>' && c != u'\t')
            c = u' ';
    }
    return prefix;
}

struct Edit {
    qsizetype from; // first line replaced, 0-based
    qsizetype count; // lines replaced; 0 inserts before `from`
    QStringList lines;
    qsizetype element; // the first line of the element it belongs to
};

// The caption a reader of the file sees, as the other formats print it:
// "**Table 1:** Sites", or stacked, "**Table 1**" over the caption.
QStringList captionLines(const CaptionStyle& style, const QString& lead, const QString& caption, const QString& prefix)
{
    if (caption.isEmpty())
        return {prefix + u"**"_s + lead + u"**"_s};
    if (style.stacked)
        return {prefix + u"**"_s + lead + u"**\\"_s, prefix + (style.italicTitle ? u'*' + caption + u'*' : caption)};
    return {prefix + u"**"_s + lead + style.punctuation + u"** "_s + caption};
}

// An element of the prepared text and where it stands: its lines (a
// figure's are its paragraph's) and the column its first line begins at.
struct PlacedElement {
    ReferenceKind kind = ReferenceKind::figure;
    int number = 0;
    QString text; // equations: the LaTeX
    QString caption;
    markdown::SourceRange range;
};

void place(const std::array<QList<const ExportBlock*>, 3>& numbered,
    const std::array<QList<const ExportBlock*>, 3>& located, QList<PlacedElement>& out, qsizetype lineOffset = 0,
    const std::array<int, 3>& numberOffsets = {})
{
    for (const ReferenceKind kind : {ReferenceKind::figure, ReferenceKind::table, ReferenceKind::equation}) {
        const QList<const ExportBlock*>& elements = numbered[caseIndex(kind)];
        const QList<const ExportBlock*>& places = located[caseIndex(kind)];
        // Both read the same blocks; should they ever part, the file stays as
        // prepared rather than captioning the wrong element.
        if (elements.size() != places.size())
            continue;
        for (qsizetype i = 0; i < elements.size(); ++i) {
            const markdown::Node node = kind == ReferenceKind::figure ? places[i]->node.parent() : places[i]->node;
            markdown::SourceRange range = node.sourceRange();
            if (range.isKnown()) {
                range.start.line += int(lineOffset);
                range.end.line += int(lineOffset);
            }
            out.append({kind, elements[i]->number + numberOffsets[caseIndex(kind)], elements[i]->text,
                elements[i]->caption, range});
        }
    }
}

// The elements of `prepared` from a parse of it with spans protected, as
// every export reads; the lines from source positions. One parse gives both
// while the pre-pass keeps every line where it was; where it joins lines (a
// formula across lines), the positions come from a parse of the text as it
// stands.
QList<PlacedElement> parsedElements(const QString& prepared)
{
    const QByteArray protectedText = internal::protectInlineMathUtf8(prepared);
    const bool aligned = parseLinesAlign(prepared, protectedText);
    const auto parse = aligned
        ? markdown::Document::parse(std::string_view(protectedText.constData(), std::size_t(protectedText.size())),
            {.sourcePositions = true, .smartPunctuation = false})
        : markdown::Document::parse(prepared.toStdString(), {.sourcePositions = true, .smartPunctuation = false});
    if (!parse)
        return {};
    const ExportDocument placed = ExportDocument::read(*parse);
    const ExportDocument reading = aligned ? ExportDocument() : ExportDocument::read(prepared);
    std::array<QList<const ExportBlock*>, 3> numbered;
    std::array<QList<const ExportBlock*>, 3> located;
    collectElements(aligned ? placed.blocks() : reading.blocks(), numbered);
    collectElements(placed.blocks(), located);
    QList<PlacedElement> elements;
    place(numbered, located, elements);
    return elements;
}

// The prepared text as a reader of the Markdown file needs it: the numbers
// and captions the text refers to stand in the text, not only in markers and
// image descriptions. Figures and tables get a caption paragraph where their
// caption goes; a display equation becomes display math tagged with its
// number, its caption a paragraph under it.
QString withReadableElements(
    const QString& prepared, const QList<PlacedElement>& elements, const PaperSettings& settings)
{
    const DocumentLabels labels = documentLabels(settings);
    const QStringList lines = prepared.split(u'\n');
    QList<Edit> edits;
    for (const PlacedElement& element : elements) {
        const ReferenceKind kind = element.kind;
        const markdown::SourceRange& range = element.range;
        if (!range.isKnown() || range.start.line > lines.size())
            continue;
        const qsizetype first = range.start.line - 1;
        const qsizetype last = std::clamp<qsizetype>(range.end.line - 1, first, lines.size() - 1);
        const QString prefix = linePrefix(lines[first], range.start.column);
        const QString blank = unicode::trimmingSpacesAndTabs(prefix);
        const bool blankAfter = last + 1 >= lines.size()
            || !unicode::trimmingSpacesAndTabs(QString(lines[last + 1]).remove(u'>')).isEmpty();
        const QString lead = labels.inTextName(kind) + u' ' + QString::number(element.number);
        if (kind == ReferenceKind::equation && exportSafety::unsafeMathCommand(element.text)) {
            // Kept as code, as the HTML export keeps it, for a viewer
            // that typesets math not to follow its links and styles.
            QStringList after{blank, prefix + u'(' + QString::number(element.number) + u')'};
            if (!element.caption.isEmpty())
                after << blank << prefix + MarkdownEscaping::escaped(element.caption);
            if (blankAfter)
                after << blank;
            edits.append({last + 1, 0, after, first});
            continue;
        }
        if (kind == ReferenceKind::equation) {
            QString latex = element.text;
            if (!latex.contains(u"\\tag"_s))
                latex += u" \\tag{"_s + QString::number(element.number) + u'}';
            QStringList math{prefix + u"$$"_s, prefix + latex, prefix + u"$$"_s};
            if (!element.caption.isEmpty())
                math << blank << prefix + MarkdownEscaping::escaped(element.caption);
            if (blankAfter)
                math << blank;
            edits.append({first, last - first + 1, math, first});
            continue;
        }
        const CaptionStyle& style
            = kind == ReferenceKind::table ? labels.presentation.tableCaption : labels.presentation.figureCaption;
        // A table caption is Markdown as written; a figure's is the image's text.
        const QString caption
            = kind == ReferenceKind::table ? element.caption : MarkdownEscaping::escaped(element.caption);
        QStringList paragraph = captionLines(style, lead, caption, prefix);
        if (style.above) {
            edits.append({first, 0, QStringList{blank} + paragraph + QStringList{blank}, first});
        } else {
            if (blankAfter)
                paragraph << blank;
            edits.append({last + 1, 0, QStringList{blank} + paragraph, first});
        }
    }
    // From the end, so that earlier line numbers stay where they were. At one
    // line a replacement goes first, and of two insertions the later
    // element's, so that the earlier one's lands above it.
    std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) {
        if (a.from != b.from)
            return a.from > b.from;
        if ((a.count > 0) != (b.count > 0))
            return a.count > 0;
        return a.element > b.element;
    });
    QStringList out = lines;
    for (const Edit& edit : edits) {
        out.remove(edit.from, edit.count);
        for (qsizetype i = 0; i < edit.lines.size(); ++i)
            out.insert(edit.from + i, edit.lines[i]);
    }
    return out.join(u'\n');
}

} // namespace

QString readableMarkdown(const QString& prepared, const PaperSettings& settings)
{
    return withReadableElements(prepared, parsedElements(prepared), settings);
}

namespace {

// The elements of the prepared text found in the preparation's own reading,
// so that the text is not parsed again: the body's in the reading's parse,
// with the words the preparation wrote into their code and markers; the
// front's and back's (an abstract's figure, say) in parses of those short
// texts; a figure's caption, which the file gives as written, without
// typographic quotes, in a parse of its paragraph's lines.
QString readablePrepared(QStringView manuscript, const PaperSettings& settings, const PrepareOptions& options)
{
    const std::optional<PreparedText> parts = prepareWithReading(manuscript, settings, options);
    if (!parts)
        return readableMarkdown(prepare(manuscript, settings, options), settings);
    QStringList pieces;
    for (const QString& piece : {parts->front, parts->body, parts->back}) {
        if (!piece.isEmpty())
            pieces.append(piece);
    }
    const QString prepared = pieces.join(u"\n\n"_s) + u'\n';
    // Where something does not line up, the text is read again.
    const auto reread = [&] { return readableMarkdown(prepared, settings); };
    if (!parseLinesAlign(prepared, internal::protectInlineMathUtf8(prepared)))
        return reread();
    const Reading& reading = parts->reading;
    // The body is trimmed: whole blank lines before it go, but blanks before
    // its first words would move the columns of its first line.
    const QString& body = reading.body;
    qsizetype lead = 0;
    while (lead < body.size() && body[lead].isSpace())
        ++lead;
    if (lead < body.size() && lead > 0 && body[lead - 1] != u'\n')
        return reread();
    const int leadingLines = int(QStringView(body).first(lead).count(u'\n'));
    const int bodyStart = parts->front.isEmpty() ? 0 : int(parts->front.count(u'\n')) + 2;
    const int backStart = parts->body.isEmpty() ? bodyStart : bodyStart + int(parts->body.count(u'\n')) + 2;
    // A line of the reading's text (from 1) as a line of the prepared text;
    // 0 for an abstract's.
    const auto preparedLine = [&](int textLine) {
        int skipped = 0;
        for (const LineRange& range : reading.abstractLines) {
            if (textLine - 1 >= range.lowerBound && textLine - 1 < range.upperBound)
                return 0;
            if (range.upperBound <= textLine - 1)
                skipped += int(range.upperBound - range.lowerBound);
        }
        return bodyStart + textLine - skipped - leadingLines;
    };

    const auto parsedPiece = [](const QString& text) {
        const QByteArray protectedText = internal::protectInlineMathUtf8(text);
        return markdown::Document::parse(std::string_view(protectedText.constData(), std::size_t(protectedText.size())),
            {.sourcePositions = true, .smartPunctuation = false});
    };
    const auto front = parsedPiece(parts->front);
    const auto back = parsedPiece(parts->back);
    if (!front || !back)
        return reread();
    const ExportDocument frontDocument = ExportDocument::read(*front);
    const ExportDocument backDocument = ExportDocument::read(*back);
    const auto inBody = [&reading](markdown::Node block) { return reading.isBody(block); };
    const ExportDocument bodyDocument = ExportDocument::read(*reading.parse, inBody);
    std::array<QList<const ExportBlock*>, 3> frontElements;
    std::array<QList<const ExportBlock*>, 3> bodyElements;
    std::array<QList<const ExportBlock*>, 3> backElements;
    collectElements(frontDocument.blocks(), frontElements);
    collectElements(bodyDocument.blocks(), bodyElements);
    collectElements(backDocument.blocks(), backElements);

    const CitationFormatter::RunRenderer renderer
        = [&settings](const QList<CitationFormatter::RunItem>& items) { return renderCitationRun(items, settings); };
    const auto written = [&](const QString& text) {
        const QString cited = CitationFormatter::formatCitations(text, reading.keys, settings.references, renderer);
        return options.resolveCrossReferences
            ? resolveCrossReferences(cited, parts->numbers, settings, options.linkSupplementFiles)
            : cited;
    };
    const QStringList lines = prepared.split(u'\n');
    QList<PlacedElement> elements;
    for (const ReferenceKind kind : {ReferenceKind::figure, ReferenceKind::table, ReferenceKind::equation}) {
        const int index = caseIndex(kind);
        std::array<QList<const ExportBlock*>, 3> frontOnly;
        frontOnly[index] = frontElements[index];
        place(frontOnly, frontOnly, elements);
        const int before = int(frontElements[index].size());
        for (const ExportBlock* element : bodyElements[index]) {
            const markdown::Node node = kind == ReferenceKind::figure ? element->node.parent() : element->node;
            markdown::SourceRange range = node.sourceRange();
            if (!range.isKnown())
                return reread();
            range.start.line = preparedLine(range.start.line);
            range.end.line = preparedLine(range.end.line);
            if (range.start.line <= 0 || range.end.line < range.start.line || range.end.line > lines.size())
                return reread();
            PlacedElement placed{kind, before + element->number, element->text, element->caption, range};
            if (kind == ReferenceKind::equation) {
                const auto code = node.as<markdown::CodeBlock>();
                const EquationParts equation
                    = splitEquation(written(internal::restorePayloads(markdown::toQString(code->code()))));
                placed.text = equation.latex;
                placed.caption = equation.caption;
            } else if (kind == ReferenceKind::table) {
                placed.caption = unicode::trimmingSpacesAndTabs(written(element->caption));
            } else {
                const QString paragraph
                    = lines.mid(range.start.line - 1, range.end.line - range.start.line + 1).join(u'\n');
                const auto parsed = parsedPiece(paragraph);
                if (!parsed)
                    return reread();
                const ExportDocument figureDocument = ExportDocument::read(*parsed);
                std::array<QList<const ExportBlock*>, 3> found;
                collectElements(figureDocument.blocks(), found);
                if (found[index].size() != 1 || !found[caseIndex(ReferenceKind::table)].isEmpty()
                    || !found[caseIndex(ReferenceKind::equation)].isEmpty())
                    return reread();
                placed.text = found[index].first()->text;
                placed.caption = found[index].first()->caption;
            }
            elements.append(placed);
        }
        std::array<QList<const ExportBlock*>, 3> backOnly;
        backOnly[index] = backElements[index];
        std::array<int, 3> offsets{};
        offsets[index] = before + int(bodyElements[index].size());
        place(backOnly, backOnly, elements, backStart, offsets);
    }
    return withReadableElements(prepared, elements, settings);
}

// The folder around a paper text already written, so that an export prepares
// the manuscript once.
QMap<QString, QByteArray> folderOf(const QString& paper, const PaperSettings& settings,
    const QMap<QString, QByteArray>& media, const QMap<QString, QByteArray>& supplementFiles)
{
    QMap<QString, QByteArray> files;
    files.insert(u"Paper.md"_s, paper.toUtf8());
    for (auto it = media.cbegin(); it != media.cend(); ++it) {
        if (exportSafety::isExportableMediaName(it.key()))
            files.insert(u"media/"_s + it.key(), it.value());
    }
    files.insert(SupplementExport::exportFiles(settings, supplementFiles));
    return files;
}

} // namespace

QMap<QString, QByteArray> markdownFolder(QStringView manuscript, const PaperSettings& settings,
    const QMap<QString, QByteArray>& media, const QMap<QString, QByteArray>& supplementFiles)
{
    PrepareOptions options;
    options.excludedAbstractLanguages = std::set<DocumentLanguage>{};
    options.linkSupplementFiles = !settings.supplements.isEmpty();
    return folderOf(logoImageLine(settings.titlePage) + readablePrepared(manuscript, settings, options), settings,
        media, supplementFiles);
}

ExportResult exportMarkdown(const ExportInputs& inputs)
{
    PrepareOptions options;
    options.excludedAbstractLanguages = std::set<DocumentLanguage>{};
    const QString prepared = readablePrepared(inputs.manuscript, inputs.settings, options);
    if (exportSafety::exportableMedia(inputs.media).isEmpty() && inputs.settings.supplements.isEmpty())
        return ExportPayload::fromText(prepared, ExportContentType::plainText);
    // The folder's paper links its supplement files where the preview, made
    // for a single file, does not; without supplements the two are one text.
    const QMap<QString, QByteArray> files = inputs.settings.supplements.isEmpty()
        ? folderOf(
            logoImageLine(inputs.settings.titlePage) + prepared, inputs.settings, inputs.media, inputs.supplementFiles)
        : markdownFolder(inputs.manuscript, inputs.settings, inputs.media, inputs.supplementFiles);
    return ExportPayload::fromFolder(files, prepared);
}

} // namespace lumivarka::DocumentExporter
