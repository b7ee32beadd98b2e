#include "richtext/internal/Writer.h"

#include "manuscript/AbstractSections.h"
#include "platform/Unicode.h"
#include "richtext/AbstractTextAttachment.h"
#include "richtext/FigureTextAttachment.h"
#include "richtext/MarkdownRichText.h"
#include "richtext/ReadSource.h"
#include "richtext/TextAttributes.h"

#include <QHash>
#include <QTextDocument>

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace lumivarka::internal {

namespace {

enum class BlockKind { body, heading, bullet, ordered, quote };

struct LineKind {
    BlockKind kind = BlockKind::body;
    qint64 headingLevel = 0;
};

LineKind lineKindOf(const QTextBlockFormat& format)
{
    if (const std::optional<qint64> level = intAttribute(format, TextAttribute::paperHeadingLevel);
        level && *level >= 1)
        return LineKind{BlockKind::heading, std::min<qint64>(*level, 6)};
    if (const std::optional<qint64> list = intAttribute(format, TextAttribute::paperListKind)) {
        if (*list == 1)
            return LineKind{BlockKind::bullet, 0};
        if (*list == 2)
            return LineKind{BlockKind::ordered, 0};
    }
    if (hasAttribute(format, TextAttribute::paperQuote))
        return LineKind{BlockKind::quote, 0};
    return LineKind{};
}

InlineStyle effectiveStyle(InlineStyle style)
{
    // No other bits are written.
    return style
        & InlineStyle::of({InlineStyle::bold(), InlineStyle::italic(), InlineStyle::code(), InlineStyle::underline()});
}

bool isEdgeSpace(QChar c)
{
    return isBlankOrTab(c) || unicode::isWhitespaceOrNewline(c.unicode());
}

class LineWriter {
public:
    LineWriter(const WriterSource& source, bool recording, WriterState& state)
        : m_source(source)
        , m_recording(recording)
        , m_state(state)
    {
    }

    LineBuffer markdownLine(const WriterLine& line);

private:
    // The runs of [start, end) as pieces: presentation-only text and
    // elements that write nothing left out, neighbouring text of one written
    // style merged (its pieces would otherwise write markers the parser
    // cannot pair, such as "*a**b*").
    QList<Piece> pieces(qsizetype start, qsizetype end) const;
    // Keeps `text` for `piece` in the store, the view on it returned.
    QStringView store(QString text, Piece& piece) const
    {
        piece.stored = qint32(m_store.size());
        m_store.append(std::move(text));
        return m_store.constLast();
    }
    LineBuffer writeContent(QList<Piece> content, const LineKind& kind, qsizetype location) const;
    void escapeContent(LineBuffer& buffer, BlockKind kind, qsizetype location) const;
    void escapingBlockStart(LineBuffer& buffer, qsizetype location) const;
    void endList()
    {
        m_state.ordered = false;
        m_state.number = 0;
        m_state.delimiter = u'.';
    }

    // The kind and written style of a run's format.
    struct RunKind {
        std::optional<PieceKind> kind;
        InlineStyle style;
    };
    RunKind runKind(const WriterRun& run) const;

    const WriterSource& m_source;
    bool m_recording;
    WriterState& m_state;
    // The characters of the current line's pieces that are not the source's
    // own (Piece::stored).
    mutable QList<QString> m_store;
    // By format index, for runs without an attachment: of a text of many
    // chips, the text between them is mostly of one format, whose
    // properties are then looked up once.
    mutable QHash<int, RunKind> m_runKinds;
};

LineWriter::RunKind LineWriter::runKind(const WriterRun& run) const
{
    const bool cached = run.formatIndex >= 0 && run.attachment == nullptr;
    if (cached) {
        const auto found = m_runKinds.constFind(run.formatIndex);
        if (found != m_runKinds.constEnd())
            return *found;
    }
    RunKind result;
    result.kind = pieceKind(run.format, run.attachment.get());
    if (result.kind == PieceKind::text)
        result.style = effectiveStyle(inlineStyle(run.format));
    if (cached)
        m_runKinds.insert(run.formatIndex, result);
    return result;
}

QList<Piece> LineWriter::pieces(qsizetype start, qsizetype end) const
{
    QList<Piece> result;
    bool gap = false;
    const auto firstRun = std::upper_bound(m_source.runs.cbegin(), m_source.runs.cend(), start,
        [](qsizetype value, const WriterRun& run) { return value < run.start + run.length; });
    // A line of many chips has a piece per run: room for them all at once
    // spares copying the pieces as the list grows.
    const auto endRun = std::lower_bound(
        firstRun, m_source.runs.cend(), end, [](const WriterRun& run, qsizetype value) { return run.start < value; });
    result.reserve(endRun - firstRun);
    for (auto it = firstRun; it != m_source.runs.cend() && it->start < end; ++it) {
        const WriterRun& run = *it;
        const qsizetype from = std::max(run.start, start);
        const qsizetype to = std::min(run.start + run.length, end);
        if (from >= to)
            continue;
        const RunKind known = runKind(run);
        const std::optional<PieceKind> kind = known.kind;
        if (!kind) {
            gap = true;
            continue;
        }
        if (*kind == PieceKind::source) {
            // Kept source is written as it stands, lines and all; neighbouring
            // runs of it (differing only in how they look) are one block.
            QString written = QStringView(m_source.text).mid(from, to - from).toString();
            written.replace(QChar::LineSeparator, u'\n');
            if (!result.isEmpty() && result.constLast().kind == PieceKind::source && !gap) {
                Piece& last = result.last();
                QString& stored = m_store[last.stored];
                stored += written;
                last.text = stored;
                last.end = to;
            } else {
                Piece piece;
                piece.kind = PieceKind::source;
                piece.start = from;
                piece.end = to;
                piece.text = store(std::move(written), piece);
                result.append(piece);
            }
        } else if (*kind == PieceKind::text) {
            const InlineStyle style = known.style;
            const QStringView text = QStringView(m_source.text).mid(from, to - from);
            if (!result.isEmpty() && result.constLast().kind == PieceKind::text && result.constLast().style == style) {
                Piece& last = result.last();
                if (last.stored < 0)
                    store(last.text.toString(), last);
                QString& stored = m_store[last.stored];
                stored += text;
                last.text = stored;
                last.hasGap = last.hasGap || gap || last.end != from;
                last.end = to;
            } else {
                Piece piece;
                piece.kind = PieceKind::text;
                piece.start = from;
                piece.end = to;
                piece.text = text;
                piece.style = style;
                result.append(piece);
            }
        } else {
            Piece piece;
            piece.kind = *kind;
            piece.start = from;
            piece.end = to;
            piece.run = &run;
            if (isBlockPiece(*kind)) {
                QString markdown = blockElementMarkdown(piece);
                if (markdown.isEmpty()) {
                    gap = true;
                    continue;
                }
                piece.text = store(std::move(markdown), piece);
            }
            result.append(piece);
        }
        gap = false;
    }
    return result;
}

namespace {

// Joins a block's fragments in one line, with a separator wherever the parser
// would misread two of them side by side.
class LineJoiner final : public FragmentSink {
public:
    explicit LineJoiner(LineBuffer& buffer)
        : m_buffer(buffer)
    {
    }

    void take(Fragment& fragment) override
    {
        if (m_hasPrevious && needsSeparator(m_previous, fragment.written))
            m_buffer.appendMarker(pieceSeparator(), fragment.start);
        m_buffer.append(
            fragment.written.markdown, fragment.start, fragment.end - fragment.start, fragment.written.plain);
        m_previous = std::move(fragment.written);
        m_hasPrevious = true;
    }

private:
    LineBuffer& m_buffer;
    WrittenPiece m_previous;
    bool m_hasPrevious = false;
};

} // namespace

LineBuffer LineWriter::writeContent(QList<Piece> content, const LineKind& kind, qsizetype location) const
{
    LineBuffer buffer(m_recording);
    // One piece (a paragraph of plain text) is taken as it is written;
    // several are written into room for about all of them: their text, a
    // little more for its escaping, and the few characters of a chip. Room
    // beyond what is written is never touched.
    if (content.size() > 1) {
        qsizetype units = 0;
        for (const Piece& piece : std::as_const(content))
            units += piece.kind == PieceKind::text ? piece.text.size() + piece.text.size() / 8 : 16;
        buffer.reserve(content.size() + content.size() / 4, units);
    }
    LineJoiner joiner(buffer);
    writeInlineFragments(std::move(content), kind.kind == BlockKind::body, joiner);
    escapeContent(buffer, kind.kind, location);
    return buffer;
}

void LineWriter::escapeContent(LineBuffer& buffer, BlockKind kind, qsizetype location) const
{
    const QString& markdown = buffer.markdown();
    if (markdown.isEmpty())
        return;
    // The parser strips blanks and tabs at both ends of a block, a line that
    // begins with four of them (or a tab) would be code, and the reader trims
    // all white space off the text around an abstract: the outermost one at
    // the start is written as a character reference.
    if (isEdgeSpace(markdown.front()))
        buffer.replace(0, 1, MarkdownEscaping::numericEntity(markdown.front().unicode()));
    else if (kind != BlockKind::heading)
        escapingBlockStart(buffer, location);
    // Blanks at the end stay blanks, kept by an empty comment after them:
    // a blank written as a reference would be written again as a blank once
    // text follows it, and two copies of the paper that both type after it
    // would each put a blank of their own in its place, one too many when
    // they merge. The comment goes as the text after it comes, and both
    // copies taking it away leave one blank. Other white space, and any
    // around an abstract, is written as references, every one of the run.
    qsizetype blanksStart = markdown.size();
    while (blanksStart > 0 && isEdgeSpace(markdown[blanksStart - 1]))
        --blanksStart;
    if (blanksStart < markdown.size()) {
        const bool blanks
            = std::all_of(markdown.cbegin() + blanksStart, markdown.cend(), [](QChar c) { return c == u' '; });
        if (blanks && !m_state.afterAbstract) {
            buffer.insert(markdown.size(), pieceSeparator(), location);
        } else {
            for (qsizetype end = markdown.size(); end > blanksStart; --end)
                buffer.replace(end - 1, 1, MarkdownEscaping::numericEntity(markdown[end - 1].unicode()));
        }
    }
    if (kind == BlockKind::heading && markdown.endsWith(u'#')) {
        // A closing sequence of number signs would be dropped.
        qsizetype run = markdown.size();
        while (run > 0 && markdown[run - 1] == u'#')
            --run;
        if (run == 0 || isBlankOrTab(markdown[run - 1]))
            buffer.insert(run, u"\\", location);
    }
    if (kind == BlockKind::heading && DocumentExporter::isAbstractHeadingTitle(markdown)) {
        // Every abstract is written with its marker, so a heading that names
        // one would open an abstract of its own when read; a closing sequence
        // hides it from the abstract scan and from nobody else.
        buffer.insert(markdown.size(), u" #", location);
    }
}

void LineWriter::escapingBlockStart(LineBuffer& buffer, qsizetype location) const
{
    const QString& markdown = buffer.markdown();
    const QChar first = markdown.front();
    if (markdown.startsWith(u"```"_s)) {
        buffer.insert(0, emptyUnderline(), location);
        return;
    }
    // A thematic break ("---", "- - -") would vanish; every hyphen escaped
    // also keeps smart punctuation from making dashes of them.
    if (first == u'-') {
        // The text's own escaping has put a backslash before the second and
        // later hyphen of a run already.
        qsizetype hyphens = 0;
        bool onlyHyphensAndBlanks = true;
        for (qsizetype i = 0; i < markdown.size(); ++i) {
            const QChar c = markdown[i];
            if (c == u'-')
                ++hyphens;
            else if (!isBlankOrTab(c) && !(c == u'\\' && i + 1 < markdown.size() && markdown[i + 1] == u'-'))
                onlyHyphensAndBlanks = false;
        }
        if (onlyHyphensAndBlanks && hyphens >= 3) {
            for (qsizetype i = markdown.size() - 1; i >= 0; --i) {
                if (markdown[i] == u'-' && (i == 0 || markdown[i - 1] != u'\\'))
                    buffer.insert(i, u"\\", location);
            }
            return;
        }
    }
    if (first == u'#' || first == u'>') {
        buffer.insert(0, u"\\", location);
        return;
    }
    if ((first == u'-' || first == u'+') && (markdown.size() == 1 || isBlankOrTab(markdown[1]))) {
        buffer.insert(0, u"\\", location);
        return;
    }
    qsizetype digits = 0;
    while (digits < markdown.size() && digits < 10 && markdown[digits] >= u'0' && markdown[digits] <= u'9')
        ++digits;
    if (digits >= 1 && digits <= 9 && digits < markdown.size() && (markdown[digits] == u'.' || markdown[digits] == u')')
        && (digits + 1 == markdown.size() || isBlankOrTab(markdown[digits + 1])))
        buffer.insert(digits, u"\\", location);
}

// The number of an ordered item's visible marker: its leading numeric
// characters as a decimal integer; 1 when there are none or they are no
// decimal integer the Markdown can carry (not ASCII, more than nine digits).
qint64 markerNumber(QStringView marker)
{
    qsizetype count = 0;
    bool ascii = true;
    while (count < marker.size() && marker[count].isNumber()) {
        ascii = ascii && marker[count] >= u'0' && marker[count] <= u'9';
        ++count;
    }
    if (count == 0 || count > 9 || !ascii)
        return 1;
    return marker.first(count).toLongLong();
}

LineBuffer LineWriter::markdownLine(const WriterLine& line)
{
    m_store.clear(); // the previous line's pieces are written
    LineBuffer result(m_recording);
    const WriterParagraph& paragraph = m_source.paragraphs[line.paragraph];
    const LineKind kind = lineKindOf(paragraph.format);
    QList<Piece> all = pieces(line.start, line.end);
    if (all.isEmpty())
        return result; // nothing is written, not even a block prefix
    qsizetype contentStart = line.start;

    // A list item begins with its visible marker, up to and including the
    // first tab of the written text, which the Markdown marker replaces. Only
    // the paragraph's first line has one.
    qint64 number = 1;
    bool marksListStart = false;
    if (kind.kind == BlockKind::bullet || kind.kind == BlockKind::ordered) {
        const bool hasMarker = paragraph.startsAtParagraph && line.start == paragraph.start;
        QString markerText;
        qsizetype tab = -1;
        for (const Piece& piece : std::as_const(all)) {
            if (piece.kind != PieceKind::text)
                continue;
            const qsizetype index = piece.text.indexOf(u'\t');
            if (!hasMarker || index < 0) {
                markerText += piece.text;
                continue;
            }
            markerText += piece.text.first(index);
            // With left-out characters inside the piece its text is no
            // longer its range; the tab is found in the source then.
            tab = piece.hasGap ? m_source.text.indexOf(u'\t', piece.start) : piece.start + index;
            break;
        }
        if (tab >= 0) {
            contentStart = tab + 1;
            auto run = std::upper_bound(m_source.runs.cbegin(), m_source.runs.cend(), line.start,
                [](qsizetype value, const WriterRun& r) { return value < r.start + r.length; });
            for (; run != m_source.runs.cend() && run->start < contentStart; ++run) {
                if (hasAttribute(run->format, TextAttribute::paperListStart))
                    marksListStart = true;
            }
            all = pieces(contentStart, line.end);
        }
        number = markerNumber(markerText);
        if (!hasMarker && kind.kind == BlockKind::ordered && m_state.ordered)
            number = m_state.number + 1;
    }

    // Block elements stand alone; text around one is a block of its own. A
    // group is a range of `all`: a line of many chips is not copied piece by
    // piece.
    struct Group {
        qsizetype begin = 0;
        qsizetype end = 0;
    };
    QList<Group> groups;
    for (qsizetype i = 0; i < all.size(); ++i) {
        if (isBlockPiece(all[i].kind) || groups.isEmpty() || isBlockPiece(all[groups.constLast().begin].kind))
            groups.append(Group{i, i});
        groups.last().end = i + 1;
    }
    if (groups.isEmpty())
        groups.append(Group{}); // a list item, heading or quote whose text is only its marker

    bool firstText = true;
    for (const Group& group : std::as_const(groups)) {
        LineBuffer block(m_recording);
        const bool emptyGroup = group.begin == group.end;
        const qsizetype location = emptyGroup ? contentStart : all[group.begin].start;
        const bool element = !emptyGroup && isBlockPiece(all[group.begin].kind);
        const bool abstract = !emptyGroup && all[group.begin].kind == PieceKind::abstract;
        if (element) {
            const Piece& piece = all[group.begin];
            // Handed over, not shared with the store: the line's Markdown
            // then has no other holder and can be handed on in turn. The
            // piece's text still views it.
            block.append(std::exchange(m_store[piece.stored], QString()), piece.start, piece.end - piece.start, false);
            endList();
        } else {
            LineKind groupKind = kind;
            if (!firstText && (kind.kind == BlockKind::bullet || kind.kind == BlockKind::ordered))
                groupKind = LineKind{};
            // Each piece belongs to one group only: a line that is one group
            // hands its pieces over, not copied (nothing reads `all` again).
            QList<Piece> content;
            if (group.begin == 0 && group.end == all.size()) {
                content = std::exchange(all, {});
            } else {
                content.reserve(group.end - group.begin);
                for (qsizetype i = group.begin; i < group.end; ++i)
                    content.append(all[i]);
            }
            block = writeContent(std::move(content), groupKind, location);
            // The Markdown marker stands for the line's start, and for a list
            // item for the visible marker it replaces, so that a caret after
            // that marker comes back after it.
            const qsizetype markerLocation = firstText ? line.start : location;
            const qsizetype markerLength = firstText ? contentStart - line.start : 0;
            switch (groupKind.kind) {
            case BlockKind::heading:
                block.prefix(QString(groupKind.headingLevel, u'#') + u' ', markerLocation);
                break;
            case BlockKind::quote:
                block.prefix(u"> "_s, markerLocation);
                break;
            case BlockKind::bullet:
                block.prefix(u"- "_s, markerLocation, markerLength);
                break;
            case BlockKind::ordered: {
                const bool continues = m_state.ordered && !marksListStart && number == m_state.number + 1;
                QChar delimiter = u'.';
                if (m_state.ordered)
                    delimiter = continues ? m_state.delimiter : (m_state.delimiter == u'.' ? u')' : u'.');
                block.prefix(QString::number(number) + delimiter + u' ', markerLocation, markerLength);
                m_state.ordered = true;
                m_state.number = number;
                m_state.delimiter = delimiter;
                break;
            }
            case BlockKind::body:
                break;
            }
            if (groupKind.kind != BlockKind::ordered && !block.isEmpty())
                endList();
            firstText = false;
        }
        if (block.isEmpty())
            continue;
        const bool heading = !abstract && !element && kind.kind == BlockKind::heading;
        if (m_state.afterAbstract && !abstract && !heading) {
            // An abstract's text runs to the next heading: anything else after
            // it would be read as part of it. An empty heading, which reads
            // as nothing, ends it.
            block.prefix(u"#\n\n"_s, location);
        }
        m_state.afterAbstract = abstract;
        if (result.isEmpty())
            result = std::move(block);
        else
            result.appendLine(block, u"\n\n", location);
    }
    return result;
}

} // namespace

bool isBlockPiece(PieceKind kind)
{
    switch (kind) {
    case PieceKind::abstract:
    case PieceKind::table:
    case PieceKind::codeCell:
    case PieceKind::displayEquation:
    case PieceKind::figure:
    case PieceKind::source:
        return true;
    default:
        return false;
    }
}

namespace {

// Whether the format holds `key` as a string. Asked for every piece of every
// line: one search of the properties, and an absent key (most are) comes
// back as an invalid value, which copies nothing.
bool holdsString(const QTextFormat& format, TextAttribute key)
{
    return format.property(propertyID(key)).typeId() == QMetaType::QString;
}

bool isOfKind(const TextAttachment* attachment, AttachmentKind kind)
{
    return attachment != nullptr && attachment->kind() == kind;
}

} // namespace

std::optional<PieceKind> pieceKind(const QTextCharFormat& format, const TextAttachment* attachment)
{
    if (hasAttribute(format, TextAttribute::paperPresentationOnly))
        return std::nullopt;
    if (isOfKind(attachment, AttachmentKind::abstract) || hasAttribute(format, TextAttribute::paperAbstractContent))
        return PieceKind::abstract;
    if (hasAttribute(format, TextAttribute::paperTableData))
        return PieceKind::table;
    if (holdsString(format, TextAttribute::paperCodeLanguage))
        return PieceKind::codeCell;
    if (holdsString(format, TextAttribute::paperMathLatex)) {
        return hasAttribute(format, TextAttribute::paperEquationNumber) ? PieceKind::displayEquation
                                                                        : PieceKind::inlineMath;
    }
    if (holdsString(format, TextAttribute::paperImagePath)) {
        const bool figure
            = isOfKind(attachment, AttachmentKind::figure) || hasAttribute(format, TextAttribute::paperFigureNumber);
        return figure ? PieceKind::figure : PieceKind::picture;
    }
    if (holdsString(format, TextAttribute::paperReferenceID))
        return PieceKind::crossReference;
    if (holdsString(format, TextAttribute::paperCitationKey))
        return PieceKind::citation;
    if (holdsString(format, TextAttribute::paperValueExpression))
        return PieceKind::value;
    if (attachment == nullptr && holdsString(format, TextAttribute::paperMarkdownSource))
        return PieceKind::source;
    // An attachment without element data has nothing to write.
    if (attachment != nullptr || isAttachmentFormat(format))
        return std::nullopt;
    return PieceKind::text;
}

namespace {

// Gives a list item written in the dialect's form the marker its item was
// read with (ReadSource::listMarker), the dialect's number kept: another
// bullet or delimiter would start another list. False, changing nothing,
// when the line is no such item written on one line.
bool keepReadMarker(LineBuffer& buffer, const WriterLine& line, const WriterParagraph& paragraph, QStringView marker)
{
    if (marker.isEmpty() || !paragraph.startsAtParagraph || line.start != paragraph.start)
        return false;
    const QString& markdown = buffer.markdown();
    if (markdown.contains(u'\n'))
        return false;
    const auto isDigit = [](QChar c) { return c >= u'0' && c <= u'9'; };
    qsizetype indent = 0;
    while (indent < marker.size() && marker[indent] == u' ')
        ++indent;
    qsizetype digits = indent;
    while (digits < marker.size() && isDigit(marker[digits]))
        ++digits;
    const bool ordered = digits > indent;
    if (lineKindOf(paragraph.format).kind != (ordered ? BlockKind::ordered : BlockKind::bullet))
        return false;
    if (!ordered) {
        if (!markdown.startsWith(u"- "_s))
            return false;
        buffer.replace(0, 2, marker);
        return true;
    }
    qsizetype number = 0;
    while (number < markdown.size() && isDigit(markdown[number]))
        ++number;
    if (number == 0 || number + 1 >= markdown.size() || (markdown[number] != u'.' && markdown[number] != u')')
        || markdown[number + 1] != u' ')
        return false;
    QString kept = marker.first(indent).toString();
    kept += QStringView(markdown).first(number);
    kept += marker.sliced(digits);
    buffer.replace(0, number + 2, kept);
    return true;
}

// What of what followed a manuscript's last block goes at the end of the
// text once other text follows that block: its closing blank lines.
QString finalBreakOf(const QString& trailing)
{
    qsizetype at = trailing.size();
    while (at > 0 && unicode::isWhitespaceOrNewline(trailing[at - 1].unicode()))
        --at;
    return trailing.sliced(at);
}

} // namespace

WrittenDocument writeMarkdown(const WriterSource& source, bool recording)
{
    WriterState state;
    return writeMarkdown(source, recording, state);
}

WrittenDocument writeMarkdown(const WriterSource& source, bool recording, WriterState& state,
    QList<ParagraphMark>* marks, const WriteOptions& options)
{
    WrittenDocument document;
    const QList<WriterLine> lines = options.lines != nullptr ? *options.lines : source.lines();
    const qsizetype endLine = options.endLine < 0 ? lines.size() : std::min(options.endLine, lines.size());
    LineWriter writer(source, recording, state);
    qsizetype offset = 0; // scalars of the Markdown so far
    // Scalar offsets are only asked for with the offset map or the marks.
    const bool counting = recording || marks != nullptr;
    if (marks != nullptr)
        marks->reserve(source.paragraphs.size());
    const auto appendSeparator = [&](QStringView separator, qsizetype at) {
        document.markdown += separator;
        const qsizetype scalars = counting ? unicode::scalarCount(separator) : 0;
        if (recording) {
            PaperOffsetMap::Segment segment;
            segment.attributedUTF16 = PaperOffsetMap::Range{std::max<qsizetype>(at - 1, 0), 1};
            segment.markdownScalar = PaperOffsetMap::Bounds{offset, offset + scalars};
            segment.attributedScalarLength = 1;
            segment.attributedUTF16Length = 1;
            document.offsetMap.segments.append(segment);
        }
        offset += scalars;
    };
    const auto appendSegments = [&](const QList<LineSegment>& segments) {
        for (const LineSegment& segment : segments) {
            PaperOffsetMap::Segment mapped;
            mapped.attributedUTF16 = segment.attributedUTF16;
            mapped.markdownScalar = PaperOffsetMap::Bounds{
                offset + segment.localMarkdownScalar.lower, offset + segment.localMarkdownScalar.upper};
            mapped.isPlainText = segment.isPlainText;
            mapped.attributedScalarLength = segment.attributedScalarLength;
            mapped.attributedUTF16Length = segment.attributedUTF16.length;
            document.offsetMap.segments.append(mapped);
        }
    };
    const auto appendLine = [&](const LineBuffer& written) {
        document.markdown += written.markdown();
        if (recording)
            appendSegments(written.lineSegments(source.text));
        if (counting)
            offset += unicode::scalarCount(written.markdown());
    };
    // The same for a line no longer needed: one far longer than what is
    // written before it (a captured table) takes that in front, in room it
    // has there, rather than being copied behind it.
    const auto takeLine = [&](LineBuffer&& written) {
        const QString& line = written.markdown();
        if (!line.isDetached() || line.data_ptr().freeSpaceAtBegin() < document.markdown.size()
            || line.size() <= document.markdown.size()) {
            appendLine(written);
            return;
        }
        if (recording)
            appendSegments(written.lineSegments(source.text));
        if (counting)
            offset += unicode::scalarCount(line);
        QString taken = written.takeMarkdown();
        taken.prepend(document.markdown);
        document.markdown = std::move(taken);
    };
    // What follows the last line: nothing of the text stands for it.
    const auto appendEnd = [&](QStringView text, qsizetype at) {
        document.markdown += text;
        const qsizetype scalars = counting ? unicode::scalarCount(text) : 0;
        if (recording) {
            PaperOffsetMap::Segment segment;
            segment.attributedUTF16 = PaperOffsetMap::Range{at, 0};
            segment.markdownScalar = PaperOffsetMap::Bounds{offset, offset + scalars};
            document.offsetMap.segments.append(segment);
        }
        offset += scalars;
    };
    const auto groupID = [&](qsizetype paragraph) { return readsource::idOf(source.paragraphs[paragraph].format); };

    bool first = !options.leadingSeparator;
    for (qsizetype i = options.firstLine; i < endLine;) {
        const WriterLine& line = lines[i];
        while (marks != nullptr && marks->size() <= line.paragraph)
            marks->append(ParagraphMark{document.markdown.size(), offset, state});
        const WriterParagraph& paragraph = source.paragraphs[line.paragraph];
        const int id = readsource::idOf(paragraph.format);
        // A read block is written whole or not at all: from its first
        // paragraph's start on.
        const bool opensGroup = id != 0 && paragraph.startsAtParagraph && line.start == paragraph.start
            && (line.paragraph == 0 || groupID(line.paragraph - 1) != id);
        if (!opensGroup) {
            LineBuffer written = writer.markdownLine(line);
            if (!first)
                appendSeparator(u"\n\n", line.start);
            first = false;
            takeLine(std::move(written));
            state.keptSource = 0;
            state.editedSource = 0;
            state.tightList = 0;
            ++i;
            continue;
        }
        // The block's lines in the dialect's own form, then the choice.
        qsizetype end = i + 1;
        while (end < endLine && groupID(lines[end].paragraph) == id)
            ++end;
        QList<LineBuffer> written;
        written.reserve(end - i);
        qsizetype units = 2 * (end - i - 1);
        for (qsizetype k = i; k < end; ++k) {
            written.append(writer.markdownLine(lines[k]));
            units += written.constLast().markdown().size();
        }
        const qsizetype count = end - i;
        // The Markdown of lines [from, to) of the block, joined as written.
        const auto joined = [&](qsizetype from, qsizetype to) {
            if (to - from == 1)
                return written[from].markdown();
            QString text;
            text.reserve(units);
            for (qsizetype k = from; k < to; ++k) {
                if (k > from)
                    text += u"\n\n";
                text += written[k].markdown();
            }
            return text;
        };
        const QString canonical = joined(0, count);
        const ReadSource read = readsource::of(paragraph.format);
        const auto matches = [&](qsizetype length, qsizetype from, qsizetype to) {
            return length == read.canonicalLength && read.canonicalHash == readsource::fingerprint(joined(from, to));
        };
        // The lines [sourceFrom, sourceTo) written as they were read: all of
        // them when nothing changed; else those before or after a paragraph
        // added at the block's end or start (Return there makes a paragraph
        // of the same block), when they are what was read.
        qsizetype sourceFrom = 0;
        qsizetype sourceTo = 0;
        if (options.learn != nullptr) {
            options.learn->insert(
                id, CanonicalForm{canonical.size(), readsource::fingerprint(canonical), read.markdown == canonical});
        } else if (read.canonicalLength >= 0) {
            if (read.canonicalLength == canonical.size() && read.canonicalHash == readsource::fingerprint(canonical)) {
                sourceTo = count;
            } else if (count > 1) {
                qsizetype length = -2;
                for (qsizetype k = 0; k + 1 < count && sourceTo == 0 && length <= read.canonicalLength; ++k) {
                    length += 2 + written[k].markdown().size();
                    if (matches(length, 0, k + 1))
                        sourceTo = k + 1;
                }
                length = -2;
                for (qsizetype k = count - 1; k > 0 && sourceTo == 0 && length <= read.canonicalLength; --k) {
                    length += 2 + written[k].markdown().size();
                    if (matches(length, k, count)) {
                        sourceFrom = k;
                        sourceTo = count;
                    }
                }
            }
        }
        // The items of a list read keep its markers where they are written
        // anew, and its items follow one another as they were read: an
        // edited item of a tight list leaves it tight.
        QList<bool> items;
        if (!read.listMarker.isEmpty() && options.learn == nullptr) {
            items.resize(count, false);
            for (qsizetype k = 0; k < count; ++k) {
                items[k] = sourceTo > sourceFrom && k >= sourceFrom && k < sourceTo
                    ? sourceTo - sourceFrom == 1
                    : keepReadMarker(
                        written[k], lines[i + k], source.paragraphs[lines[i + k].paragraph], read.listMarker);
            }
        }
        const auto separator = [&](qsizetype k) {
            const bool tight = read.tightList != 0 && state.tightList == read.tightList && !items.isEmpty() && items[k];
            return tight ? QStringView(u"\n") : QStringView(u"\n\n");
        };
        const auto wrote = [&](qsizetype k) { state.tightList = !items.isEmpty() && items[k] ? read.tightList : 0; };
        if (!first) {
            // The blank lines between two blocks read one after the other
            // stay, around an edited block too; without a blank line among
            // them (a tight list's items) only between blocks written as
            // they were read, which they are sure to part as before.
            const bool asRead = sourceTo > 0 && sourceFrom == 0;
            const bool blankLine = read.gap.count(u'\n') >= 2;
            const bool adjacent = read.predecessor > 0
                && ((asRead && state.keptSource == read.predecessor)
                    || (blankLine && (state.keptSource == read.predecessor || state.editedSource == read.predecessor)));
            appendSeparator(adjacent ? QStringView(read.gap) : separator(0), line.start);
        } else if (sourceTo > 0 && sourceFrom == 0 && read.predecessor == ReadSource::textStart && line.paragraph == 0
            && line.start == 0) {
            appendSeparator(read.gap, line.start);
        }
        first = false;
        for (qsizetype k = 0; k < count;) {
            if (k > 0)
                appendSeparator(separator(k), lines[i + k].start);
            if (k != sourceFrom || sourceTo == 0) {
                appendLine(written[k]);
                wrote(k);
                ++k;
                continue;
            }
            if (sourceTo - sourceFrom == count ? read.markdown == canonical
                                               : read.markdown == joined(sourceFrom, sourceTo)) {
                for (; k < sourceTo; ++k) {
                    if (k > sourceFrom)
                        appendSeparator(separator(k), lines[i + k].start);
                    appendLine(written[k]);
                    wrote(k);
                }
                continue;
            }
            document.markdown += read.markdown;
            if (recording) {
                LineBuffer all = written[sourceFrom];
                for (qsizetype m = sourceFrom + 1; m < sourceTo; ++m)
                    all.appendLine(written[m], u"\n\n", lines[i + m].start);
                appendSegments(all.segmentsOver(read.markdown, source.text));
            }
            if (counting)
                offset += unicode::scalarCount(read.markdown);
            wrote(sourceFrom);
            k = sourceTo;
        }
        if (!read.trailing.isEmpty()) {
            if (end == lines.size() && source.reachesEnd) {
                appendEnd(read.trailing, lines[end - 1].end);
                state.finalBreak.clear();
            } else {
                state.finalBreak = finalBreakOf(read.trailing);
            }
        }
        state.keptSource = sourceTo == count ? id : 0;
        state.editedSource = sourceTo == count ? 0 : id;
        i = end;
    }
    // The manuscript's final line break, its last block no longer last.
    if (source.reachesEnd && endLine == lines.size() && !state.finalBreak.isEmpty()) {
        appendEnd(state.finalBreak, lines.isEmpty() ? 0 : lines.constLast().end);
        state.finalBreak.clear();
    }
    while (marks != nullptr && marks->size() < source.paragraphs.size())
        marks->append(ParagraphMark{document.markdown.size(), offset, state});
    if (counting)
        document.scalars = offset;
    return document;
}

} // namespace lumivarka::internal

namespace lumivarka::MarkdownRichText {

QString markdown(const QTextDocument& document)
{
    const internal::WriterSource source
        = internal::WriterSource::fromDocument(document, 0, std::max(document.characterCount() - 1, 0));
    return internal::writeMarkdown(source, false).markdown;
}

QString markdown(const QTextDocument& document, int from, int to)
{
    return internal::writeMarkdown(internal::WriterSource::fromDocument(document, from, to), false).markdown;
}

QString markdown(const StyledText& text)
{
    return internal::writeMarkdown(internal::WriterSource::fromStyledText(text), false).markdown;
}

MarkdownWithOffsetMap markdownWithOffsetMap(const QTextDocument& document)
{
    const internal::WriterSource source
        = internal::WriterSource::fromDocument(document, 0, std::max(document.characterCount() - 1, 0));
    internal::WrittenDocument written = internal::writeMarkdown(source, true);
    return MarkdownWithOffsetMap{std::move(written.markdown), std::move(written.offsetMap)};
}

} // namespace lumivarka::MarkdownRichText
