#include "richtext/internal/Reader.h"

#include "manuscript/AbstractSections.h"
#include "manuscript/ElementID.h"
#include "manuscript/ProtectedSpans.h"
#include "markdown/QtText.h"
#include "model/ComputeLanguage.h"
#include "model/TableMarkers.h"
#include "platform/Unicode.h"
#include "richtext/AbstractTextAttachment.h"
#include "richtext/CodeBlockTextAttachment.h"
#include "richtext/FigureImages.h"
#include "richtext/FigureTextAttachment.h"
#include "richtext/ListKind.h"
#include "richtext/MarkdownRichText.h"
#include "richtext/MathChip.h"
#include "richtext/ReadPiece.h"
#include "richtext/ReadSource.h"
#include "richtext/StaticCodeBlock.h"
#include "richtext/StaticFigure.h"
#include "richtext/TableBlock.h"
#include "richtext/TextAttributes.h"
#include "richtext/internal/ProtectedLines.h"
#include "richtext/internal/Writer.h"
#include "theme/PlatformColors.h"

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QSet>
#include <QTextDocument>
#include <QThreadPool>
#include <QVarLengthArray>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <tuple>
#include <utility>

using namespace Qt::StringLiterals;

namespace lumivarka::internal {

namespace {

using markdown::Node;
using markdown::NodeKind;

// Deeper nests of unknown containers than this are not rendered; the parser
// makes none, but the walk must not be able to run out of stack.
constexpr int maximumBlockDepth = 64;

// The passes over a text read in steps: units of work between two looks at
// the clock. The fuzz build takes small ones, so that a short text crosses
// the borders of the stretches.
#ifdef LUMIVARKA_FUZZ_SMALL_STEPS
constexpr qsizetype linesPerStretch = 2;
constexpr qsizetype runsPerTurn = 3;
#else
constexpr qsizetype linesPerStretch = 256;
constexpr qsizetype runsPerTurn = 4096;
#endif

QString fromUtf8(std::string_view text)
{
    return markdown::toQString(text);
}

QString withoutOneTrailingNewline(const QString& text)
{
    return text.endsWith(u'\n') ? text.first(text.size() - 1) : text;
}

// The lines without the blank lines before and after them. Unlike trimming,
// this keeps the indentation of the first line: four spaces there make an
// indented code block, which must stay one.
QStringView withoutBlankLinesAround(QStringView text)
{
    const auto isBlank = [](QStringView line) { return unicode::trimmedWhitespaceAndNewlines(line).isEmpty(); };
    qsizetype start = 0;
    for (;;) {
        const qsizetype lineEnd = text.indexOf(u'\n', start);
        if (!isBlank(text.sliced(start, (lineEnd < 0 ? text.size() : lineEnd) - start)))
            break;
        if (lineEnd < 0)
            return {};
        start = lineEnd + 1;
    }
    qsizetype end = text.size();
    for (;;) {
        const qsizetype lineStart = text.lastIndexOf(u'\n', end - 1) + 1;
        if (lineStart <= start || !isBlank(text.sliced(lineStart, end - lineStart)))
            break;
        end = lineStart - 1;
    }
    return text.sliced(start, end - start);
}

bool isBlankTextNode(Node node)
{
    if (node.kind() != NodeKind::text)
        return false;
    const std::string_view literal = node.literal();
    bool ascii = true;
    for (const char c : literal) {
        if (c == ' ' || c == '\t')
            continue;
        if (static_cast<unsigned char>(c) < 0x80)
            return false; // any other ASCII character is content
        ascii = false;
    }
    return ascii || unicode::trimmedSpacesAndTabs(fromUtf8(literal)).isEmpty();
}

bool isSkippableInParagraph(Node node)
{
    return isBlankTextNode(node) || node.kind() == NodeKind::softBreak || node.kind() == NodeKind::lineBreak;
}

// Whether a comment is one of the markers the writer puts before elements.
bool isMarkerComment(const QString& comment)
{
    if (TableSource::fromComment(comment) || FigureSource::fromComment(comment) || captionComment(comment)
        || DocumentExporter::abstractMarkerLanguage(comment))
        return true;
    const std::optional<QString> id = elementIDFromComment(comment);
    return id && referenceKindFromElementID(*id);
}

// Whether an HTML block holds more than the markers the writer puts before
// elements, which reading takes in: other HTML, or comments that are notes.
bool holdsMoreThanComments(Node htmlBlock)
{
    const QString html = restorePayloads(fromUtf8(htmlBlock.literal()));
    qsizetype position = 0;
    for (;;) {
        const qsizetype open = html.indexOf(u"<!--"_s, position);
        const QStringView between = QStringView(html).sliced(position, (open < 0 ? html.size() : open) - position);
        if (!unicode::trimmedWhitespaceAndNewlines(between).isEmpty())
            return true;
        if (open < 0)
            return false;
        const qsizetype close = html.indexOf(u"-->"_s, open + 4);
        if (close < 0 || !isMarkerComment(html.mid(open, close + 3 - open)))
            return true;
        position = close + 3;
    }
}

// Whether a top-level block holds Markdown that the editor has no element
// for and that reading would drop: raw HTML (beyond the underline tags and
// comments the writer makes), links, strikethrough, thematic breaks. Such a
// block is kept as it stands. Images are figures and pictures, read as such.
bool holdsForeignMarkdown(Node block)
{
    QVarLengthArray<Node, 32> pending{block};
    while (!pending.isEmpty()) {
        const Node node = pending.back();
        pending.removeLast();
        switch (node.kind()) {
        case NodeKind::htmlBlock:
            if (holdsMoreThanComments(node))
                return true;
            break;
        case NodeKind::htmlInline: {
            // The writer's own: underline and the comment it puts between
            // two pieces; another comment is a note of its writer, kept.
            const QString tag = fromUtf8(node.literal()).toLower();
            if (tag != u"<u>"_s && tag != u"</u>"_s && tag != pieceSeparator())
                return true;
            break;
        }
        // A line break has no form in the dialect, whose every line is a block.
        case NodeKind::lineBreak:
        case NodeKind::thematicBreak:
        case NodeKind::link:
        case NodeKind::strikethrough:
        case NodeKind::other:
            return true;
        case NodeKind::image:
            // The dialect's pictures have no title: writing one back would drop it.
            if (const auto image = node.as<markdown::Image>(); image && !image->title().empty())
                return true;
            break;
        case NodeKind::table:
            break;
        default:
            for (const Node child : node.children())
                pending.append(child);
            break;
        }
    }
    return false;
}

// Whether the character at `index` is escaped by an odd run of backslashes.
bool isEscaped(QStringView text, qsizetype index)
{
    qsizetype backslashes = 0;
    while (index - backslashes > 0 && text[index - backslashes - 1] == u'\\')
        ++backslashes;
    return backslashes % 2 == 1;
}

// Whether a block of text, as the pre-pass leaves it (formulas and chips
// made payloads), holds Markdown of other tools that the dialect reads as
// something else and writing would escape: math between double dollars
// (a payload with a dollar beside it), footnotes, LaTeX commands outside
// formulas, bracketed citations other than the dialect's one key (those
// are payloads by now): groups, locators, prefixes, without the author, an
// in-text citation's bracketed locator (@smith2020 [p. 33]), and the fences
// of a div (:::), whose lines writing would join into one.
// Writing would escape their brackets, which leaves other tools an in-text
// citation.
bool holdsForeignText(QString source)
{
    // Code spans hold what they hold literally: blanked out, with their
    // backtick runs, so that nothing inside them is taken for Markdown.
    for (qsizetype i = source.indexOf(u'`'); i >= 0 && i < source.size(); i = source.indexOf(u'`', i)) {
        qsizetype run = 1;
        while (i + run < source.size() && source[i + run] == u'`')
            ++run;
        if (isEscaped(source, i)) {
            i += run;
            continue;
        }
        qsizetype close = i + run;
        for (;;) {
            close = source.indexOf(QString(run, u'`'), close);
            if (close < 0 || close + run >= source.size() || source[close + run] != u'`')
                break;
            while (close < source.size() && source[close] == u'`')
                ++close;
        }
        if (close < 0) {
            i += run;
            continue;
        }
        for (const qsizetype end = close + run; i < end; ++i)
            source[i] = u' ';
    }

    // Line-based forms too, which writing would join into one line: a
    // definition list's ": " lines, an alert's "[!NOTE]" line, and link
    // reference definitions (also after quote and list markers), which
    // the parser takes out of the block.
    static const QRegularExpression pattern(
        uR"re(\$\x{FFF9}|\x{FFFA}\$|\$\$|\[\^|\[(?:[^\]\[]*[\s;])?-?@|\\[A-Za-z]+\{|(?<![\w@])@\w[\w:.#$%&+?<>~/-]*\s?\[|(?m:^ {0,3}:::)|(?m:^ {0,3}:[ \t])|(?m:^[ \t]*>[ \t]*\[![A-Za-z]+\])|(?m:^(?:[ \t]*(?:>|[-+*]|\d{1,9}[.)]))*[ \t]*\[[^\]\n]+\]:))re"_s);
    QRegularExpressionMatchIterator matches = pattern.globalMatch(source);
    while (matches.hasNext()) {
        if (!isEscaped(source, matches.next().capturedStart()))
            return true;
    }
    return false;
}

// The first line of a top-level block in the text parsed, counting from 1;
// 0 when the parser placed it nowhere. A table starts at its header row:
// the parser gives it the start of the paragraph lines before that row,
// which it splits off as a paragraph placed nowhere, and its header row the
// same start; the rows after the delimiter row are placed right.
int firstLineOf(Node block)
{
    const markdown::SourceRange range = block.sourceRange();
    if (!range.isKnown())
        return 0;
    if (block.kind() != NodeKind::table || block.firstChild().isNull())
        return range.start.line;
    const Node body = block.firstChild().next();
    const int header
        = !body.isNull() && body.sourceRange().isKnown() ? body.sourceRange().start.line - 2 : range.end.line - 1;
    return std::max(range.start.line, header);
}

// The last line of a top-level block in the text parsed, counting from 1.
int lastLineOf(Node block)
{
    const markdown::SourceRange range = block.sourceRange();
    if (block.kind() == NodeKind::htmlBlock) {
        // Its end is reported a line short; its literal holds its lines.
        const std::string_view literal = block.literal();
        const int lines = int(std::count(literal.begin(), literal.end(), '\n'));
        return range.start.line + std::max(lines, 1) - 1;
    }
    return range.end.column == 0 ? range.end.line - 1 : range.end.line;
}

// Front matter: a "---" line opening the text and the lines up to a line
// "---" or "..." that closes it, with at least one line between; empty
// when the text opens otherwise. Lines end in "\n" only.
QStringView frontMatter(QStringView text)
{
    const auto isFence = [](QStringView line, bool closing) {
        const QStringView trimmed = unicode::trimmedSpacesAndTabs(line);
        return line.startsWith(u"---"_s) ? trimmed == u"---"_s
                                         : closing && line.startsWith(u"..."_s) && trimmed == u"..."_s;
    };
    qsizetype lineEnd = text.indexOf(u'\n');
    if (lineEnd < 0 || text.contains(u'\r') || !isFence(text.first(lineEnd), false))
        return {};
    qsizetype lines = 0;
    for (qsizetype start = lineEnd + 1; start < text.size(); start = lineEnd + 1) {
        lineEnd = text.indexOf(u'\n', start);
        const qsizetype end = lineEnd < 0 ? text.size() : lineEnd;
        const QStringView line = text.sliced(start, end - start);
        if (isFence(line, true))
            return lines > 0 ? text.first(end) : QStringView();
        // A blank line right after the opening one: a rule, not front matter.
        if (lines == 0 && unicode::trimmedSpacesAndTabs(line).isEmpty())
            return {};
        ++lines;
        if (lineEnd < 0)
            break;
    }
    return {};
}

// Whether the reader may find an abstract in `text` (a manuscript after its
// front matter): one marked by its marker line, or an abstract heading
// before any other text. An unmarked abstract heading after text stays where
// it is, read as a heading; for a text of only such, the scan (a parse of
// the text) is spared.
bool mayHoldAbstract(QStringView text)
{
    bool body = false;
    for (const QStringView line : text.tokenize(u'\n')) {
        const QStringView trimmed = unicode::trimmedSpacesAndTabs(line);
        if (trimmed.isEmpty())
            continue;
        if (trimmed.startsWith(u"<!--") && DocumentExporter::abstractMarkerLanguage(trimmed))
            return true;
        if (!body && trimmed.startsWith(u'#')) {
            const std::optional<QString> heading = DocumentExporter::headingText(trimmed);
            if (heading && DocumentExporter::isAbstractHeadingTitle(*heading))
                return true;
        }
        body = true;
    }
    return false;
}

// The marker a list item's lines open with: up to three blanks, a bullet or
// a number and its delimiter, and the blanks after it; empty when they open
// otherwise.
QStringView itemMarker(QStringView item)
{
    qsizetype at = 0;
    while (at < item.size() && at < 3 && item[at] == u' ')
        ++at;
    const qsizetype digits = at;
    while (at < item.size() && at - digits < 9 && item[at] >= u'0' && item[at] <= u'9')
        ++at;
    if (at > digits ? at >= item.size() || (item[at] != u'.' && item[at] != u')')
                    : at >= item.size() || (item[at] != u'-' && item[at] != u'+' && item[at] != u'*'))
        return {};
    ++at;
    const qsizetype marker = at;
    while (at < item.size() && (item[at] == u' ' || item[at] == u'\t'))
        ++at;
    return at > marker && at < item.size() ? item.first(at) : QStringView();
}

// The paragraphs of `text`, each without its separator.
QList<StyledText> paragraphsOf(const StyledText& text)
{
    QList<StyledText> paragraphs(1);
    const QString& characters = text.text();
    qsizetype position = 0;
    for (const StyledRun& run : text.runs()) {
        const qsizetype end = position + run.length;
        if (run.attachment != nullptr) {
            paragraphs.last().appendAttachment(run.attachment, run.format, run.paragraph);
            position = end;
            continue;
        }
        while (position < end) {
            qsizetype at = position;
            while (at < end && StyledText::paragraphSeparatorLength(characters, at) == 0)
                ++at;
            if (at > position)
                paragraphs.last().append(
                    QStringView(characters).sliced(position, at - position), run.format, run.paragraph);
            if (at >= end) {
                position = end;
                break;
            }
            position = at + StyledText::paragraphSeparatorLength(characters, at);
            paragraphs.append(StyledText());
        }
    }
    return paragraphs;
}

} // namespace

// The abstract sections of a manuscript, scanned over as little of it as
// gives the same sections: the scan parses what it reads, and reading the
// whole paper twice made opening it half as fast again. An abstract opens
// only at a heading line with an abstract's title and ends at the next
// heading, and whether a line opens a block at the top level depends on the
// lines before it alone; so the lines up to the first heading-like line
// after the last abstract-like one are enough, unless that line turns out
// to be no heading (in code, say) and the section runs to the cut, when
// the whole text is scanned. A paper without an abstract-like line has no
// abstract to find.
DocumentExporter::AbstractScan scanAbstracts(QStringView markdown, DocumentLanguage language)
{
    qsizetype lastAbstractLine = -1;
    qsizetype endingLine = -1; // of the prefix: the first heading-like line after it
    qsizetype endingOffset = -1; // the end of that line
    qsizetype line = 0;
    qsizetype lineStart = 0;
    while (lineStart <= markdown.size()) {
        qsizetype lineEnd = markdown.indexOf(u'\n', lineStart);
        if (lineEnd < 0)
            lineEnd = markdown.size();
        const QStringView text = markdown.sliced(lineStart, lineEnd - lineStart);
        // Only a line whose first character after blanks is "#" can be a heading.
        qsizetype first = 0;
        while (first < text.size() && (text[first] == u' ' || text[first] == u'\t'))
            ++first;
        if (first < text.size() && text[first] == u'#') {
            if (const std::optional<QString> heading = DocumentExporter::headingText(text)) {
                if (DocumentExporter::isAbstractHeadingTitle(*heading)) {
                    lastAbstractLine = line;
                    endingLine = -1;
                } else if (lastAbstractLine >= 0 && endingLine < 0) {
                    endingLine = line;
                    endingOffset = lineEnd;
                }
            }
        }
        lineStart = lineEnd + 1;
        ++line;
    }
    if (lastAbstractLine < 0)
        return {};
    if (endingLine >= 0) {
        DocumentExporter::AbstractScan scan
            = DocumentExporter::scanAbstractSections(markdown.first(endingOffset), language);
        if (scan.summaries.isEmpty() || scan.summaries.constLast().lineRange.upperBound <= endingLine)
            return scan;
    }
    return DocumentExporter::scanAbstractSections(markdown, language);
}

const Reader::ListFormats& Reader::listFormats(bool ordered)
{
    std::optional<ListFormats>& formats = m_listFormats[ordered ? 1 : 0];
    if (!formats) {
        const TextStyle marker = m_theme.listItemAttributes();
        ListFormats made;
        made.marker.setFont(marker.font, QTextCharFormat::FontPropertiesSpecifiedOnly);
        made.marker.setForeground(marker.foregroundColor);
        made.paragraph = marker.paragraphStyle.toBlockFormat();
        setAttribute(
            made.paragraph, TextAttribute::paperListKind, rawValue(ordered ? ListKind::ordered : ListKind::bullet));
        formats = std::move(made);
    }
    return *formats;
}

Reader::QuoteFormats& Reader::quoteFormats()
{
    if (!m_quoteFormats) {
        QuoteFormats made;
        made.color = m_theme.quoteColor();
        ParagraphStyle style = m_theme.quoteParagraphStyle();
        made.paragraph = style.toBlockFormat();
        setAttribute(made.paragraph, TextAttribute::paperQuote, qint64{1});
        style.alignment = ParagraphStyle::Alignment::right;
        made.attribution = style.toBlockFormat();
        setAttribute(made.attribution, TextAttribute::paperQuote, qint64{1});
        m_quoteFormats = std::move(made);
    }
    return *m_quoteFormats;
}

struct Reader::ChunkWalk {
    qsizetype offset = 0; // of the chunk in the manuscript
    QStringView markdown;
    // The chunk as the pre-pass left it (formulas made payloads), and the
    // manuscript lines of its lines; both only while the source is kept.
    QByteArray utf8;
    std::optional<ProtectedLines> manuscriptLines;
    std::optional<markdown::Document> parsed;
    Node block; // the next block to render
    QList<qsizetype> protectedLineStarts{0};
    QList<qsizetype> lineStarts{0};
    int nextLine = 1;
    int lastLine = 0;

    bool keepsSource() const { return manuscriptLines.has_value(); }

    qsizetype renderedCharacters() const
    {
        if (!keepsSource())
            return 0;
        return lineStarts.value(std::clamp<qsizetype>(nextLine - 1, 0, lineStarts.size() - 1));
    }

    // Lines `first` to `last` (from 1) as the pre-pass left them.
    QString protectedLines(int first, int last) const
    {
        first = std::max(first, 1);
        last = std::min(last, int(protectedLineStarts.size()));
        if (last < first)
            return QString();
        const qsizetype start = protectedLineStarts[first - 1];
        const qsizetype end = last < protectedLineStarts.size() ? protectedLineStarts[last] - 1 : utf8.size();
        return QString::fromUtf8(utf8.mid(start, end - start));
    }

    // The manuscript's lines that parsed lines `first` to `last` (from 1)
    // stand on, less blank lines around.
    QStringView sourceLines(int first, int last) const
    {
        first = std::max(first, 1);
        last = std::min(last, int(protectedLineStarts.size()));
        if (last < first)
            return QStringView();
        std::tie(first, last) = manuscriptLines->manuscriptLines(first, last);
        last = std::min(last, int(lineStarts.size()));
        if (last < first)
            return QStringView();
        const qsizetype start = lineStarts[first - 1];
        const qsizetype end = last < lineStarts.size() ? lineStarts[last] - 1 : markdown.size();
        return withoutBlankLinesAround(markdown.sliced(start, end - start));
    }

    // The last line of a block that starts at `first`: a container closed by
    // the end of the text may be given no end, and runs to the next block.
    int lastLineFrom(Node from, int first) const
    {
        const Node next = from.next();
        const int nextFirst = next.isNull() ? 0 : firstLineOf(next);
        const int beforeNext = nextFirst > 0 ? nextFirst - 1 : lastLine;
        const int last = std::min(lastLineOf(from), beforeNext);
        return last < first ? beforeNext : last;
    }

    bool isForeign(Node candidate, int first, int last) const
    {
        // Code the dialect has no cell for keeps its fence, language and
        // lines; read, it would be code spans.
        if (candidate.kind() == NodeKind::codeBlock) {
            const auto code = candidate.as<markdown::CodeBlock>();
            if (!computeLanguageFromFenceInfo(restorePayloads(fromUtf8(code->info()))))
                return true;
        }
        const bool holdsText = candidate.kind() == NodeKind::paragraph || candidate.kind() == NodeKind::heading
            || candidate.kind() == NodeKind::list || candidate.kind() == NodeKind::blockQuote
            || candidate.kind() == NodeKind::table;
        return holdsForeignMarkdown(candidate) || (holdsText && holdsForeignText(protectedLines(first, last)));
    }
};

struct Reader::BackgroundParse {
    // The manuscript, whose characters `chunk` views: this copy keeps them
    // for as long as the parse runs, the reader gone or not.
    QString manuscript;
    QStringView chunk;
    qsizetype offset = 0;
    bool keepsLines = false;

    enum class Stage { waiting, parsing, done };
    std::mutex mutex;
    std::condition_variable parsed;
    Stage stage = Stage::waiting;
    std::unique_ptr<ChunkWalk> walk;

    // On a worker thread: the parse, unless the reader took it back.
    void run()
    {
        {
            const std::lock_guard lock(mutex);
            if (stage != Stage::waiting)
                return;
            stage = Stage::parsing;
        }
        std::unique_ptr<ChunkWalk> made = parseChunk(chunk, offset, keepsLines);
        {
            const std::lock_guard lock(mutex);
            walk = std::move(made);
            stage = Stage::done;
        }
        parsed.notify_all();
    }

    // Whether take() would not wait, waiting for a parse under way until
    // `deadline` at most. One no thread has started yet (every thread of
    // the pool busy) is not waited for: take() makes it.
    bool waitUntil(const QDeadlineTimer& deadline)
    {
        std::unique_lock lock(mutex);
        if (deadline.isForever())
            parsed.wait(lock, [this] { return stage != Stage::parsing; });
        else
            parsed.wait_for(lock, std::max(deadline.remainingTimeAsDuration(), std::chrono::nanoseconds(0)),
                [this] { return stage != Stage::parsing; });
        return stage != Stage::parsing;
    }

    // The parse, made here when no thread has started it.
    std::unique_ptr<ChunkWalk> take()
    {
        {
            std::unique_lock lock(mutex);
            if (stage != Stage::waiting) {
                parsed.wait(lock, [this] { return stage == Stage::done; });
                return std::move(walk);
            }
            stage = Stage::done;
        }
        return parseChunk(chunk, offset, keepsLines);
    }
};

// learnReadSources() going on from where its last call stopped.
struct Reader::Learning {
    enum class Stage { source, write, keep, mark, done };
    Stage stage = Stage::source;
    // The next line written, or run looked at, of the stage.
    qsizetype next = 0;
    // write: the text read, its lines, the writer's state after the
    // stretches written and the forms learned.
    WriterSource source;
    QList<WriterLine> lines;
    WriterState state;
    QHash<int, CanonicalForm> learned;
    // keep: which read blocks keep their record, and the writer's markers.
    QHash<int, bool> kept;
    QSet<int> markerBlocks;
    int previous = 0;
    // mark: a paragraph's runs share its format, marked once.
    QTextBlockFormat unmarked;
    QTextBlockFormat marked;
    bool any = false;
};

struct Reader::Finishing {
    StyledText text;
    bool chipsResolved = false;
    Learning learning;
};

// After ChunkWalk: the members' destructors need it whole.
Reader::Reader(const PaperTheme& theme, const QList<Reference>& references, const QMap<QString, QByteArray>& media,
    const ComputeCache& computeCache, const QList<Supplement>& supplements)
    : m_theme(theme)
    , m_references(references)
    , m_media(media)
    , m_computeCache(computeCache)
    , m_supplements(supplements)
    , m_textColor(PlatformColors::textColor())
    , m_bodyFont(theme.bodyFont())
    , m_bodyParagraph(theme.paragraphStyle(0, true).toBlockFormat())
    , m_centredParagraph(PaperTheme::centeredTitleParagraphStyle().toBlockFormat())
{
    m_bodyFontFormat.setFont(m_bodyFont, QTextCharFormat::FontPropertiesSpecifiedOnly);
    m_referencesByKey.reserve(m_references.size());
    for (const Reference& reference : m_references) {
        if (!m_referencesByKey.contains(reference.key))
            m_referencesByKey.insert(reference.key, &reference);
    }
    m_bodyTextFormat = m_bodyFontFormat;
    m_bodyTextFormat.setForeground(m_theme.bodyColor());
}

Reader::~Reader() = default;

StyledText Reader::read(const QString& markdown)
{
    begin(markdown);
    while (readBlock()) { }
    return finish();
}

StyledText Reader::read(const QList<MarkdownRichText::ReadPiece>& pieces)
{
    begin(QString());
    m_segments.clear();
    for (const MarkdownRichText::ReadPiece& piece : pieces) {
        if (!piece.blocks.isEmpty()) {
            for (const Node block : piece.blocks)
                appendBlock(block, m_result);
            m_lastSourceID = 0;
            continue;
        }
        if (piece.markdown.isEmpty())
            continue;
        startChunk(Segment{0, QStringView(piece.markdown), std::nullopt});
        while (m_walk != nullptr && walkBlock()) { }
        m_walk.reset();
        // Places in the pieces are not places in one manuscript.
        m_lastSourceID = 0;
    }
    return finish();
}

void Reader::begin(const QString& markdown)
{
    m_markdown = markdown;
    m_segments.clear();
    m_nextSegment = 0;
    m_walk.reset();
    m_result = StyledText();
    m_finishing.reset();
    m_lastSourceEnd = -1;
    m_lastSourceID = 0;
    m_pendingSourceStart = -1;
    m_marksSources = false;
    m_trailing = QString();
    // A manuscript has a run every hundred characters or so; a larger guess
    // only costs fresh memory, which is slow to touch.
    m_result.reserve(markdown.size(), markdown.size() / 64);
    const QStringView whole(m_markdown);
    // Front matter (YAML between "---" lines at the very top, as other
    // tools write it) is kept as it stands; parsed, it would be a rule and
    // a heading.
    qsizetype frontLines = 0;
    qsizetype bodyStart = 0;
    if (interactive()) {
        if (const QStringView front = frontMatter(whole); !front.isEmpty()) {
            m_segments.append(Segment{0, front, std::nullopt, {}, true});
            frontLines = front.count(u'\n') + 1;
            bodyStart = front.size();
        }
    }
    if (interactive() && mayHoldAbstract(whole.sliced(bodyStart))) {
        DocumentExporter::AbstractScan scan = scanAbstracts(whole, m_theme.labels.language);
        // The body is read from the manuscript itself; its copy goes at once.
        scan.body = QString();
        // Lines by their start offsets; chunks are views of the text.
        QList<qsizetype> lineStarts{0};
        if (!scan.summaries.isEmpty()) {
            lineStarts.reserve(markdown.size() / 32);
            for (qsizetype i = markdown.indexOf(u'\n'); i >= 0; i = markdown.indexOf(u'\n', i + 1))
                lineStarts.append(i + 1);
        }
        const qsizetype lineCount = lineStarts.size();
        const auto isBlankLine = [&](qsizetype line) {
            const qsizetype start = lineStarts[line];
            const qsizetype end = line + 1 < lineCount ? lineStarts[line + 1] - 1 : whole.size();
            return unicode::trimmedWhitespaceAndNewlines(whole.sliced(start, end - start)).isEmpty();
        };
        // An abstract heading without its marker after text of the paper is
        // a heading another tool wrote where it wanted it: it stays there,
        // read as a heading, and nothing moves.
        {
            qsizetype scanned = frontLines;
            bool body = false;
            for (qsizetype i = 0; i < scan.summaries.size();) {
                const LineRange range = scan.summaries[i].lineRange;
                for (qsizetype line = scanned; line < std::min(range.lowerBound, lineCount) && !body; ++line)
                    body = !isBlankLine(line);
                scanned = std::max(scanned, range.upperBound);
                if (!scan.summaries[i].isTagged && body) {
                    scan.summaries.removeAt(i);
                    if (i < scan.sections.size())
                        scan.sections.removeAt(i);
                    continue;
                }
                ++i;
            }
        }
        if (!scan.summaries.isEmpty()) {
            const auto addLines = [&](qsizetype from, qsizetype to) {
                if (to <= from)
                    return;
                const qsizetype start = lineStarts[from];
                const qsizetype end = to < lineCount ? lineStarts[to] - 1 : whole.size();
                const QStringView chunk
                    = withoutBlankLinesAround(whole.mid(start, std::max<qsizetype>(end - start, 0)));
                if (!chunk.isEmpty())
                    m_segments.append(Segment{chunk.data() - whole.data(), chunk, std::nullopt});
            };
            qsizetype cursor = std::min(frontLines, lineCount);
            for (qsizetype i = 0; i < scan.summaries.size(); ++i) {
                const AbstractSectionSummary& summary = scan.summaries[i];
                const qsizetype first = std::clamp(summary.lineRange.lowerBound, cursor, lineCount);
                addLines(cursor, first);
                const QStringList body = i < scan.sections.size() ? scan.sections[i].textLines : QStringList();
                const qsizetype offset = lineStarts[std::min(first, lineCount - 1)];
                const qsizetype last = std::clamp(summary.lineRange.upperBound, first, lineCount);
                const qsizetype sourceEnd = last < lineCount ? lineStarts[last] - 1 : whole.size();
                const QStringView source
                    = withoutBlankLinesAround(whole.mid(offset, std::max<qsizetype>(sourceEnd - offset, 0)));
                m_segments.append(Segment{offset, {},
                    std::pair{rawValue(summary.language), unicode::trimmingWhitespaceAndNewlines(body.join(u'\n'))},
                    source});
                cursor = std::clamp(summary.lineRange.upperBound, cursor, lineCount);
            }
            addLines(cursor, lineCount);
            return;
        }
    }
    const QStringView rest = withoutBlankLinesAround(whole.sliced(bodyStart));
    if (bodyStart == 0)
        m_segments.append(Segment{0, whole, std::nullopt});
    else if (!rest.isEmpty())
        m_segments.append(Segment{rest.data() - whole.data(), rest, std::nullopt});
}

double Reader::progress() const
{
    if (m_walk == nullptr && m_nextSegment >= m_segments.size())
        return 1;
    const qsizetype done
        = m_walk != nullptr ? m_walk->offset + m_walk->renderedCharacters() : m_segments[m_nextSegment].offset;
    return std::clamp(double(done) / double(std::max<qsizetype>(m_markdown.size(), 1)), 0.0, 1.0);
}

bool Reader::readBlock()
{
    for (;;) {
        if (m_walk != nullptr) {
            if (walkBlock())
                return true;
            m_walk.reset();
        }
        if (m_nextSegment >= m_segments.size())
            return false;
        const Segment& segment = m_segments[m_nextSegment++];
        if (segment.abstract) {
            appendRead(abstractElement(segment.abstract->first, segment.abstract->second), segment.source);
            return true;
        }
        if (segment.kept) {
            StyledText kept;
            appendKeptSource(segment.chunk, kept);
            appendRead(std::move(kept), segment.chunk);
            return true;
        }
        startChunk(segment);
    }
}

StyledText Reader::finish()
{
    beginFinish();
    while (!finishStep(QDeadlineTimer(QDeadlineTimer::Forever))) { }
    return takeFinished();
}

void Reader::beginFinish()
{
    m_finishing = std::make_unique<Finishing>();
    m_finishing->text = std::exchange(m_result, StyledText());
    m_walk.reset();
    m_segments.clear();
    // What follows the last block (its line break, blocks that read as
    // nothing) is written after it while it stays the last.
    if (m_lastSourceID != 0 && m_lastSourceEnd >= 0)
        m_trailing = QStringView(m_markdown).sliced(m_lastSourceEnd).toString();
    m_markdown = QString();
}

bool Reader::finishStep(const QDeadlineTimer& deadline)
{
    Finishing& finishing = *m_finishing;
    if (!finishing.chipsResolved) {
        resolveInlineValues(finishing.text);
        resolveCrossReferences(finishing.text);
        appendTrailingParagraph(finishing.text);
        finishing.chipsResolved = true;
        if (!m_marksSources)
            finishing.learning.stage = Learning::Stage::done;
        return finishing.learning.stage == Learning::Stage::done;
    }
    return learnReadSources(finishing.text, finishing.learning, deadline);
}

StyledText Reader::takeFinished()
{
    StyledText text = std::move(m_finishing->text);
    m_finishing.reset();
    return text;
}

double Reader::finishProgress() const
{
    if (m_finishing == nullptr || !m_finishing->chipsResolved)
        return 0;
    const Learning& learning = m_finishing->learning;
    const auto share = [](qsizetype done, qsizetype all) { return all > 0 ? double(done) / double(all) : 1.0; };
    // The writing of the text takes most of the time.
    switch (learning.stage) {
    case Learning::Stage::source:
        return 0.1;
    case Learning::Stage::write:
        return 0.1 + 0.7 * share(learning.next, learning.lines.size());
    case Learning::Stage::keep:
        return 0.8 + 0.1 * share(learning.next, m_finishing->text.runs().size());
    case Learning::Stage::mark:
        return 0.9 + 0.1 * share(learning.next, m_finishing->text.runs().size());
    case Learning::Stage::done:
        break;
    }
    return 1;
}

std::unique_ptr<Reader::ChunkWalk> Reader::parseChunk(QStringView chunk, qsizetype offset, bool keepsLines)
{
    auto walk = std::make_unique<ChunkWalk>();
    walk->offset = offset;
    walk->markdown = chunk;
    // The editor keeps Markdown it has no element for by the lines it stands
    // on, found from the parsed lines when every line ends in "\n".
    walk->utf8 = protectInlineMathUtf8(chunk);
    if (keepsLines && !chunk.contains(u'\r'))
        walk->manuscriptLines = ProtectedLines::map(chunk, walk->utf8);
    markdown::ParseOptions options;
    options.sourcePositions = walk->keepsSource();
    auto parsed
        = markdown::Document::parse(std::string_view(walk->utf8.constData(), std::size_t(walk->utf8.size())), options);
    if (!parsed)
        return walk;
    walk->parsed = std::move(*parsed);
    walk->block = walk->parsed->root().firstChild();
    if (!walk->keepsSource()) {
        // The protected bytes go before rendering starts: a long
        // manuscript's reading stays smaller.
        walk->utf8 = QByteArray();
    } else {
        const QByteArray& utf8 = walk->utf8;
        for (qsizetype i = utf8.indexOf('\n'); i >= 0; i = utf8.indexOf('\n', i + 1))
            walk->protectedLineStarts.append(i + 1);
        for (qsizetype i = chunk.indexOf(u'\n'); i >= 0; i = chunk.indexOf(u'\n', i + 1))
            walk->lineStarts.append(i + 1);
        walk->lastLine = int(walk->protectedLineStarts.size());
    }
    return walk;
}

void Reader::startChunk(const Segment& segment)
{
    std::unique_ptr<ChunkWalk> walk
        = segment.parse != nullptr ? segment.parse->take() : parseChunk(segment.chunk, segment.offset, interactive());
    if (!walk->parsed) {
        // Only a text of hundreds of megabytes is refused; keep it as text.
        if (!m_result.isEmpty())
            appendSeparator(m_result);
        styledRun(segment.chunk, 0, true, InlineStyle{}, m_result);
        return;
    }
    m_walk = std::move(walk);
}

void Reader::parseInBackground()
{
    for (Segment& segment : m_segments) {
        if (segment.abstract || segment.kept || segment.parse != nullptr)
            continue;
        auto parse = std::make_shared<BackgroundParse>();
        parse->manuscript = m_markdown;
        parse->chunk = segment.chunk;
        parse->offset = segment.offset;
        parse->keepsLines = interactive();
        segment.parse = parse;
        QThreadPool::globalInstance()->start([parse] { parse->run(); });
    }
}

bool Reader::readyBy(const QDeadlineTimer& deadline)
{
    if (m_walk != nullptr && !m_walk->block.isNull())
        return true;
    if (m_nextSegment >= m_segments.size())
        return true;
    const Segment& next = m_segments[m_nextSegment];
    return next.parse == nullptr || next.parse->waitUntil(deadline);
}

bool Reader::walkBlock()
{
    ChunkWalk& walk = *m_walk;
    // Lines no block stands on hold what the parser reads and leaves out of
    // the tree: link reference definitions. They are kept as they stand.
    const auto keepSkipped = [&](int before) {
        const QStringView skipped = walk.sourceLines(walk.nextLine, before - 1);
        if (!skipped.isEmpty()) {
            StyledText kept;
            appendKeptSource(skipped, kept);
            appendRead(std::move(kept), skipped);
        }
    };
    Node block = walk.block;
    if (block.isNull()) {
        if (walk.keepsSource())
            keepSkipped(walk.lastLine + 1);
        return false;
    }
    if (!walk.keepsSource()) {
        appendBlock(block, m_result);
        m_lastSourceID = 0;
        walk.block = block.next();
        return true;
    }
    const Node next = block.next();
    const int nextFirst = next.isNull() ? 0 : firstLineOf(next);
    int first = firstLineOf(block);
    int last = 0;
    bool foreign = false;
    bool placed = true;
    if (first > 0) {
        keepSkipped(first);
        last = walk.lastLineFrom(block, first);
        foreign = walk.isForeign(block, first, last);
    } else if (nextFirst > walk.nextLine) {
        // Placed nowhere: the paragraph lines before a table's header
        // row, right before the table. The two are kept as one, so that
        // no blank line comes between them.
        first = walk.nextLine;
        last = nextFirst - 1;
        foreign = walk.isForeign(block, first, last);
        if (next.kind() == NodeKind::table) {
            const int tableLast = walk.lastLineFrom(next, nextFirst);
            if (foreign || walk.isForeign(next, nextFirst, tableLast)) {
                foreign = true;
                last = tableLast;
                block = next;
            }
        }
    } else {
        placed = false;
    }
    walk.block = block.next();
    if (!placed) {
        appendBlock(block, m_result);
        m_lastSourceID = 0;
        return true;
    }
    walk.nextLine = std::max(walk.nextLine, last + 1);
    const QStringView source = walk.sourceLines(first, last);
    StyledText rendered;
    if (foreign && !source.isEmpty())
        appendKeptSource(source, rendered);
    else
        appendBlock(block, rendered);
    // The items of a list are read one by one: an edit of one item writes
    // that item again, not the whole list.
    if (!foreign && block.kind() == NodeKind::list) {
        if (std::optional<QList<QStringView>> items = itemSources(block)) {
            QList<StyledText> paragraphs = paragraphsOf(rendered);
            const bool oneEach = paragraphs.size() == items->size()
                && std::none_of(
                    paragraphs.cbegin(), paragraphs.cend(), [](const StyledText& p) { return p.isEmpty(); });
            if (oneEach) {
                const int tightList = block.as<markdown::List>()->isTight() ? readsource::newID() : 0;
                for (qsizetype i = 0; i < paragraphs.size(); ++i)
                    appendRead(std::move(paragraphs[i]), (*items)[i], itemMarker((*items)[i]), tightList);
                return true;
            }
        }
    }
    appendRead(std::move(rendered), source);
    return true;
}

std::optional<QList<QStringView>> Reader::itemSources(Node list) const
{
    const ChunkWalk& walk = *m_walk;
    QList<QStringView> sources;
    // Items of one paragraph each: one paragraph of the text apiece.
    for (Node item = list.firstChild(); !item.isNull(); item = item.next()) {
        const Node child = item.firstChild();
        if (child.isNull() || child.kind() != NodeKind::paragraph || !child.next().isNull())
            return std::nullopt;
        const int first = firstLineOf(item);
        if (first <= 0)
            return std::nullopt;
        const QStringView source = walk.sourceLines(first, walk.lastLineFrom(item, first));
        if (source.isEmpty() || (!sources.isEmpty() && source.data() < sources.constLast().data()))
            return std::nullopt;
        sources.append(source);
    }
    return sources;
}

void Reader::appendRead(StyledText&& block, QStringView source, QStringView listMarker, int tightList)
{
    const qsizetype from = source.isEmpty() ? -1 : source.data() - m_markdown.constData();
    if (from < 0 || from + source.size() > m_markdown.size()) {
        // Not from the manuscript: nothing to keep.
        if (!block.isEmpty()) {
            if (!m_result.isEmpty())
                appendSeparator(m_result);
            m_result.append(std::move(block));
            m_lastSourceID = 0;
        }
        return;
    }
    const qsizetype to = from + source.size();
    if (block.isEmpty()) {
        // Markers waiting for their element, an empty heading: their lines
        // go with the next block.
        if (m_pendingSourceStart < 0)
            m_pendingSourceStart = from;
        return;
    }
    const qsizetype start = m_pendingSourceStart >= 0 ? m_pendingSourceStart : from;
    m_pendingSourceStart = -1;
    ReadSource read;
    read.id = readsource::newID();
    if (m_lastSourceID != 0 && m_lastSourceEnd >= 0 && m_lastSourceEnd <= start) {
        const QStringView gap = QStringView(m_markdown).sliced(m_lastSourceEnd, start - m_lastSourceEnd);
        if (unicode::trimmedWhitespaceAndNewlines(gap).isEmpty()) {
            read.predecessor = m_lastSourceID;
            read.gap = gap.toString();
        }
    } else if (m_result.isEmpty() && m_lastSourceEnd < 0) {
        // The first block: the blank lines before it open the text.
        const QStringView leading = QStringView(m_markdown).first(start);
        if (!leading.isEmpty() && unicode::trimmedWhitespaceAndNewlines(leading).isEmpty()) {
            read.predecessor = ReadSource::textStart;
            read.gap = leading.toString();
        }
    }
    read.markdown = m_markdown.mid(start, to - start);
    // Markers waiting for their element stand before the item's own.
    if (start == from) {
        read.listMarker = listMarker.toString();
        read.tightList = tightList;
    }
    // Runs of one paragraph share its format: each is marked once.
    QTextBlockFormat unmarked;
    QTextBlockFormat marked;
    bool any = false;
    block.forEachRun([&](StyledRun& run) {
        if (any && run.paragraph == unmarked) {
            run.paragraph = marked;
            return;
        }
        unmarked = run.paragraph;
        readsource::set(run.paragraph, read);
        marked = run.paragraph;
        any = true;
    });
    if (!m_result.isEmpty())
        appendSeparator(m_result);
    m_result.append(std::move(block));
    m_lastSourceID = read.id;
    m_lastSourceEnd = to;
    m_marksSources = true;
}

bool Reader::learnReadSources(StyledText& text, Learning& learning, const QDeadlineTimer& deadline) const
{
    using Stage = Learning::Stage;
    // Without a deadline, all at once: the text written whole.
    const qsizetype stretchLines = deadline.isForever() ? std::numeric_limits<qsizetype>::max() / 2 : linesPerStretch;
    const qsizetype runsAtOnce = deadline.isForever() ? std::numeric_limits<qsizetype>::max() / 2 : runsPerTurn;
    const QList<StyledRun>& runs = text.runs();
    do {
        switch (learning.stage) {
        case Stage::source:
            learning.source = WriterSource::fromStyledText(text);
            learning.lines = learning.source.lines();
            learning.next = 0;
            learning.stage = Stage::write;
            break;
        case Stage::write: {
            // The whole text written, a stretch at a time: every read block
            // in the dialect's own form, that form learned.
            const QList<WriterLine>& lines = learning.lines;
            const auto idOfLine = [&](qsizetype line) {
                return readsource::idOf(learning.source.paragraphs[lines[line].paragraph].format);
            };
            qsizetype end = std::min(learning.next + stretchLines, lines.size());
            for (; end < lines.size(); ++end) {
                const int id = idOfLine(end);
                if (id == 0 || id != idOfLine(end - 1))
                    break;
            }
            WriteOptions options;
            options.learn = &learning.learned;
            options.lines = &lines;
            options.firstLine = learning.next;
            options.endLine = end;
            options.leadingSeparator = learning.next > 0;
            writeMarkdown(learning.source, false, learning.state, nullptr, options);
            learning.next = end;
            if (end >= lines.size()) {
                learning.source = WriterSource();
                learning.lines = QList<WriterLine>();
                learning.kept.reserve(learning.learned.size());
                learning.next = 0;
                learning.stage = Stage::keep;
            }
            break;
        }
        case Stage::keep: {
            // A block read in the form the writer gives it needs no record:
            // its Markdown is the same either way. Dropping those keeps the
            // paragraph formats of a text this program wrote as few as they
            // were without records, and an edit there as cheap. A record
            // stays for a block read otherwise, one with other blank lines
            // before it (and the block before it, whose being written as read
            // lets those lines stand), and the last one when something
            // followed it.
            const qsizetype end = std::min(learning.next + runsAtOnce, runs.size());
            for (qsizetype index = learning.next; index < end; ++index) {
                const StyledRun& run = runs[index];
                const int id = readsource::idOf(run.paragraph);
                if (id == 0 || id == learning.previous)
                    continue;
                learning.previous = id;
                if (learning.kept.contains(id))
                    continue;
                const ReadSource read = readsource::of(run.paragraph);
                const auto found = learning.learned.constFind(id);
                const bool otherGap = read.predecessor == ReadSource::textStart
                    ? !read.gap.isEmpty()
                    : read.predecessor != 0 && read.gap != u"\n\n"_s;
                // The markers before elements are the writer's alone: one the
                // reader refused (a table bound to code) is not written back.
                const bool ownMarkers = read.markdown.contains(u"<!--"_s) && read.markdown.contains(u"lumivarka-"_s);
                const bool keep = !ownMarkers
                    && (found == learning.learned.constEnd() || !found->asRead || otherGap
                        || (id == m_lastSourceID && !m_trailing.isEmpty()));
                learning.kept.insert(id, keep);
                if (ownMarkers)
                    learning.markerBlocks.insert(id);
                // The block before keeps its record so that these lines can
                // stand, unless it is one of the writer's own markers, which
                // is written anew whatever was read: these lines then go as
                // well, or every save would write them otherwise.
                if (otherGap && read.predecessor > 0 && !learning.markerBlocks.contains(read.predecessor))
                    learning.kept.insert(read.predecessor, true);
            }
            learning.next = end;
            if (end >= runs.size()) {
                learning.next = 0;
                learning.stage = Stage::mark;
            }
            break;
        }
        case Stage::mark: {
            const qsizetype end = std::min(learning.next + runsAtOnce, runs.size());
            text.forEachRun(
                [&](StyledRun& run) {
                    const int id = readsource::idOf(run.paragraph);
                    if (id == 0)
                        return;
                    if (learning.any && run.paragraph == learning.unmarked) {
                        run.paragraph = learning.marked;
                        return;
                    }
                    learning.unmarked = run.paragraph;
                    if (!learning.kept.value(id, true)) {
                        readsource::clear(run.paragraph);
                    } else {
                        if (const auto found = learning.learned.constFind(id); found != learning.learned.constEnd())
                            readsource::setCanonical(run.paragraph, found->length, found->hash);
                        if (id == m_lastSourceID && !m_trailing.isEmpty())
                            run.paragraph.setProperty(readsource::trailingProperty, m_trailing);
                    }
                    learning.marked = run.paragraph;
                    learning.any = true;
                },
                learning.next, end);
            learning.next = end;
            if (end >= runs.size())
                learning.stage = Stage::done;
            break;
        }
        case Stage::done:
            return true;
        }
    } while (!deadline.hasExpired());
    return learning.stage == Stage::done;
}

void Reader::appendKeptSource(QStringView source, StyledText& out)
{
    const QString kept = source.toString();
    QString shown = kept;
    shown.replace(u'\n', QChar::LineSeparator);
    StyledText paragraph;
    styledRun(shown, 0, true, InlineStyle{}, paragraph);
    paragraph.forEachRun([&](StyledRun& run) { setAttribute(run.format, TextAttribute::paperMarkdownSource, kept); });
    if (!out.isEmpty())
        appendSeparator(out);
    out.append(std::move(paragraph));
}

void Reader::appendBlock(Node block, StyledText& out)
{
    // Headings and paragraphs, most of a manuscript, are rendered straight
    // into the text; the separator goes again when they come out empty.
    if (block.kind() == NodeKind::heading || block.kind() == NodeKind::paragraph) {
        const qsizetype lengthBefore = out.length();
        if (!out.isEmpty())
            appendSeparator(out);
        const qsizetype lengthWithSeparator = out.length();
        if (block.kind() == NodeKind::heading)
            renderInlines(block.firstChild(), block.as<markdown::Heading>()->level(), false, InlineStyle{}, out);
        else
            renderParagraph(block, out);
        if (out.length() == lengthWithSeparator)
            out.truncate(lengthBefore);
        return;
    }
    StyledText rendered = renderBlock(block, 0);
    if (rendered.isEmpty())
        return;
    if (!out.isEmpty())
        appendSeparator(out);
    out.append(std::move(rendered));
}

void Reader::appendSeparator(StyledText& out) const
{
    const StyledRun* last = out.lastRun();
    if (last == nullptr) {
        out.append(u"\n", QTextCharFormat());
        return;
    }
    const QTextBlockFormat paragraph = last->paragraph;
    // Only element characters carry element attributes in the reader's text.
    out.append(u"\n", last->attachment != nullptr ? withoutElementAttributes(last->format) : last->format, paragraph);
}

StyledText Reader::renderBlock(Node node, int depth)
{
    switch (node.kind()) {
    case NodeKind::heading: {
        const int level = node.as<markdown::Heading>()->level();
        StyledText heading;
        renderInlines(node.firstChild(), level, false, InlineStyle{}, heading);
        return heading;
    }
    case NodeKind::paragraph: {
        StyledText paragraph;
        renderParagraph(node, paragraph);
        return paragraph;
    }
    case NodeKind::codeBlock:
        return renderCodeBlock(node);
    case NodeKind::htmlBlock:
        readMarkers(node);
        return {};
    case NodeKind::table: {
        const qint64 number = ++m_numbering.table;
        const std::optional<TableSource> source = std::exchange(m_numbering.pendingTableSource, std::nullopt);
        const std::optional<QString> caption = std::exchange(m_numbering.pendingTableCaption, std::nullopt);
        const std::optional<QString> elementID = std::exchange(m_numbering.pendingElementID, std::nullopt);
        return tableBlock(node, number, source, caption, elementID, m_theme);
    }
    case NodeKind::list:
    case NodeKind::blockQuote: {
        StyledText output;
        renderNested(node, output, depth);
        return output;
    }
    default:
        break;
    }
    StyledText joined;
    if (depth >= maximumBlockDepth)
        return joined;
    QTextCharFormat separatorFormat;
    separatorFormat.setFont(m_bodyFont, QTextCharFormat::FontPropertiesSpecifiedOnly);
    for (const Node child : node.children()) {
        StyledText rendered = renderBlock(child, depth + 1);
        if (rendered.isEmpty())
            continue;
        if (!joined.isEmpty())
            joined.append(u"\n", separatorFormat);
        joined.append(std::move(rendered));
    }
    return joined;
}

// Image-led: the first content of the paragraph that is not blank is an
// image; that image, else a null node.
Node Reader::imageLead(Node paragraph)
{
    for (const Node child : paragraph.children()) {
        if (isSkippableInParagraph(child))
            continue;
        return child.kind() == NodeKind::image ? child : Node();
    }
    return {};
}

void Reader::renderParagraph(Node paragraph, StyledText& out)
{
    Node image;
    bool lone = true;
    for (const Node child : paragraph.children()) {
        if (isSkippableInParagraph(child))
            continue;
        if (child.kind() == NodeKind::image && image.isNull()) {
            image = child;
            continue;
        }
        lone = false;
        break;
    }
    const Node lead = imageLead(paragraph);
    if (lead.isNull()) {
        renderInlines(paragraph.firstChild(), 0, true, InlineStyle{}, out);
        return;
    }

    const qint64 number = ++m_numbering.figure;
    const std::optional<FigureSource> source = std::exchange(m_numbering.pendingFigureSource, std::nullopt);
    const std::optional<QString> elementID = std::exchange(m_numbering.pendingElementID, std::nullopt);
    out.append(renderFigure(lead, number, source, elementID));
    if (lone && image == lead)
        return;

    Node rest = lead.next();
    while (!rest.isNull() && isSkippableInParagraph(rest))
        rest = rest.next();
    if (rest.isNull())
        return;
    out.append(u"\n", m_bodyTextFormat, bodyParagraph());
    renderInlines(rest, 0, true, InlineStyle{}, out);
}

StyledText Reader::renderFigure(
    Node image, qint64 number, const std::optional<FigureSource>& source, const std::optional<QString>& elementID)
{
    const auto view = image.as<markdown::Image>();
    const QString path = restorePayloads(fromUtf8(view->url()));
    const QString alt = restorePayloads(markdown::toQString(view->altText()));
    const QString fileName = lastPathComponent(path);
    const auto bytes = m_media.constFind(fileName);
    const bool hasBytes = bytes != m_media.constEnd();

    if (!interactive())
        return makeStaticFigure(
            path, alt, m_theme, hasBytes ? std::optional<QByteArray>(*bytes) : std::nullopt, number, source, elementID);

    auto attachment = std::make_shared<FigureTextAttachment>();
    attachment->figurePath = path;
    attachment->figureAlt = alt;
    attachment->figureNumber = number;
    attachment->referenceLabel = m_theme.labels.inTextName(ReferenceKind::figure);
    attachment->captionStyle = m_theme.labels.presentation.figureCaption;
    attachment->elementID = elementID;
    attachment->source = source;
    attachment->wantsInitialFocus = false;
    if (hasBytes)
        attachment->figureImage = cachedFigureImage(path, *bytes);

    QTextCharFormat format = m_bodyFontFormat;
    setFigureAttributes(format, path, alt, number, source, elementID);
    return StyledText::attachmentCharacter(std::move(attachment), format, m_centredParagraph);
}

StyledText Reader::renderCodeBlock(Node node)
{
    const auto block = node.as<markdown::CodeBlock>();
    const QString info = restorePayloads(fromUtf8(block->info()));
    const QString text = restorePayloads(fromUtf8(block->code()));
    const std::optional<ComputeLanguage> language = computeLanguageFromFenceInfo(info);
    const QString source = withoutOneTrailingNewline(text);
    const QTextBlockFormat& centred = m_centredParagraph;
    const QString equationLabel = m_theme.labels.kindName(ReferenceKind::equation);

    if (!language) {
        StyledText code;
        styledRun(source, 0, true, InlineStyle::code(), code);
        return code;
    }

    if (*language == ComputeLanguage::latex) {
        const qint64 number = ++m_numbering.equation;
        const std::optional<QString> elementID = std::exchange(m_numbering.pendingElementID, std::nullopt);
        if (!interactive()) {
            const MarkdownRichText::EquationParts parts = MarkdownRichText::splitEquationCaption(text);
            return makeBlockMathChip(parts.latex, parts.caption.value_or(QString()), number, elementID, m_theme);
        }
        auto attachment = std::make_shared<CodeBlockTextAttachment>();
        attachment->source = source;
        attachment->language = ComputeLanguage::latex;
        attachment->equationNumber = number;
        attachment->equationLabel = equationLabel;
        attachment->elementID = elementID;
        QTextCharFormat format = m_bodyFontFormat;
        setAttribute(format, TextAttribute::paperCodeLanguage, u"latex"_s);
        setAttribute(format, TextAttribute::paperCodeSource, source);
        setAttribute(format, TextAttribute::paperEquationNumber, number);
        if (elementID)
            setAttribute(format, TextAttribute::paperElementID, *elementID);
        return StyledText::attachmentCharacter(std::move(attachment), format, centred);
    }

    const std::optional<QString> file = MarkdownRichText::linkedFileName(info);
    // An id line written before a cell belongs to that cell; left pending it
    // would be read as the id of the next figure, equation or table.
    const std::optional<QString> elementID = std::exchange(m_numbering.pendingElementID, std::nullopt);
    if (!interactive()) {
        StyledText card = makeStaticCodeBlock(source, *language, file, m_theme);
        if (elementID)
            card.forEachRun(
                [&](StyledRun& run) { setAttribute(run.format, TextAttribute::paperElementID, *elementID); });
        return card;
    }
    auto attachment = std::make_shared<CodeBlockTextAttachment>();
    attachment->source = source;
    attachment->language = *language;
    attachment->equationLabel = equationLabel;
    attachment->elementID = elementID;
    attachment->linkedFileName = file;
    QTextCharFormat format = m_bodyFontFormat;
    setAttribute(format, TextAttribute::paperCodeLanguage, rawValue(*language));
    setAttribute(format, TextAttribute::paperCodeSource, source);
    if (file)
        setAttribute(format, TextAttribute::paperCodeFile, *file);
    if (elementID)
        setAttribute(format, TextAttribute::paperElementID, *elementID);
    return StyledText::attachmentCharacter(std::move(attachment), format, centred);
}

void Reader::readMarkers(Node htmlBlock)
{
    const QString html = restorePayloads(fromUtf8(htmlBlock.literal()));
    qsizetype position = 0;
    for (;;) {
        const qsizetype open = html.indexOf(u"<!--"_s, position);
        if (open < 0)
            return;
        const qsizetype close = html.indexOf(u"-->"_s, open + 4);
        if (close < 0)
            return;
        const QString comment = html.mid(open, close + 3 - open);
        position = close + 3;
        if (std::optional<TableSource> source = TableSource::fromComment(comment)) {
            m_numbering.pendingTableSource = std::move(source);
            continue;
        }
        if (std::optional<FigureSource> source = FigureSource::fromComment(comment)) {
            m_numbering.pendingFigureSource = std::move(source);
            continue;
        }
        if (std::optional<QString> id = elementIDFromComment(comment); id && referenceKindFromElementID(*id)) {
            m_numbering.pendingElementID = std::move(id);
            continue;
        }
        if (std::optional<QString> caption = captionComment(comment))
            m_numbering.pendingTableCaption = std::move(caption);
    }
}

void Reader::renderNested(Node block, StyledText& output, int depth)
{
    // The dialect has no nesting: whatever a list item or a quote holds
    // comes out at one level, so that every word of it stays. A list nested
    // in an item follows the item as items of its own; other blocks of an
    // item follow it as they would at the top; nested quotes add their
    // paragraphs at one level; other blocks in a quote are not quoted.
    // Walked with an explicit stack, so no nesting depth exhausts the call
    // stack.
    enum class FrameKind { list, itemBlocks, quote };
    struct Frame {
        FrameKind kind = FrameKind::quote;
        Node next; // the next child to render
        bool ordered = false;
        qint64 start = 1;
        qint64 number = 1;
        bool first = true; // no item of the list emitted yet
        qsizetype itemEnd = 0; // the output's length after the last item emitted
    };
    QList<Frame> stack;
    const auto push = [&](Node container) {
        Frame frame;
        frame.next = container.firstChild();
        if (container.kind() == NodeKind::list) {
            const auto list = container.as<markdown::List>();
            frame.kind = FrameKind::list;
            frame.ordered = list->listType() != markdown::ListType::bullet;
            frame.start = frame.ordered && list->start() != 0 ? list->start() : 1;
            frame.number = frame.start;
        }
        stack.append(frame);
    };
    const auto appendRendered = [&](Node node) {
        StyledText rendered = renderBlock(node, depth + 1);
        if (rendered.isEmpty())
            return;
        if (!output.isEmpty())
            appendSeparator(output);
        output.append(std::move(rendered));
    };
    const auto isContainer
        = [](Node node) { return node.kind() == NodeKind::list || node.kind() == NodeKind::blockQuote; };

    push(block);
    while (!stack.isEmpty()) {
        Frame& frame = stack.last();
        const Node node = frame.next;
        if (node.isNull()) {
            stack.removeLast();
            continue;
        }
        frame.next = node.next();
        switch (frame.kind) {
        case FrameKind::list: {
            // An item after blocks that came out of the item before it
            // starts a list of its own when written, which numbers on from
            // its marker: it says so now, so that reading what is written
            // gives the same text.
            const bool interrupted = !frame.first && output.length() != frame.itemEnd;
            const bool marksStart = frame.first ? frame.start > 1 : interrupted && frame.number > 1;
            if (renderListItem(node, frame.ordered, frame.number, marksStart, output)) {
                frame.first = false;
                frame.itemEnd = output.length();
                if (frame.ordered)
                    ++frame.number;
            }
            bool holdsOtherBlocks = false;
            for (const Node child : node.children())
                holdsOtherBlocks = holdsOtherBlocks || child.kind() != NodeKind::paragraph;
            if (holdsOtherBlocks) {
                m_simplified = true;
                Frame blocks;
                blocks.kind = FrameKind::itemBlocks;
                blocks.next = node.firstChild();
                stack.append(blocks); // `frame` is not used past this point
            }
            break;
        }
        case FrameKind::itemBlocks:
            if (node.kind() == NodeKind::paragraph)
                break; // read with the item
            if (isContainer(node))
                push(node);
            else
                appendRendered(node);
            break;
        case FrameKind::quote:
            // In print a figure in a quote (a box of its own) keeps its
            // number and caption; the editor reads it as quoted text.
            if (node.kind() == NodeKind::paragraph && (interactive() || imageLead(node).isNull())) {
                renderQuoteParagraph(node, output);
                break;
            }
            m_simplified = true;
            if (isContainer(node))
                push(node);
            else
                appendRendered(node);
            break;
        }
    }
}

bool Reader::renderListItem(Node item, bool ordered, qint64 number, bool marksStart, StyledText& out)
{
    const ListFormats& formats = listFormats(ordered);
    const QTextBlockFormat& paragraph = formats.paragraph;

    // The item goes in after its marker; an item without text is taken out
    // again.
    const qsizetype lengthBefore = out.length();
    if (!out.isEmpty())
        appendSeparator(out);
    QTextCharFormat markerFormat = formats.marker;
    if (ordered && marksStart)
        setAttribute(markerFormat, TextAttribute::paperListStart, number);
    out.append(ordered ? QString::number(number) + u".\t"_s : u"\u2022\t"_s, markerFormat, paragraph);
    const qsizetype contentRuns = out.runs().size();
    const qsizetype contentLength = out.length();
    // The paragraphs of an item are one list paragraph, a blank between
    // them, so that no two words run together.
    int paragraphs = 0;
    for (const Node child : item.children()) {
        if (child.kind() != NodeKind::paragraph)
            continue;
        const qsizetype beforeBlank = out.length();
        const bool joins = beforeBlank > contentLength;
        if (joins)
            styledRun(u" ", 0, true, InlineStyle{}, out);
        const qsizetype afterBlank = out.length();
        renderInlines(child.firstChild(), 0, true, InlineStyle{}, out);
        if (out.length() == afterBlank) {
            out.truncate(beforeBlank);
            continue;
        }
        ++paragraphs;
    }
    if (paragraphs > 1)
        m_simplified = true;
    if (out.length() == contentLength) {
        out.truncate(lengthBefore);
        return false;
    }
    out.forEachRun([&](StyledRun& run) { run.paragraph = paragraph; }, contentRuns);
    return true;
}

void Reader::renderQuoteParagraph(Node node, StyledText& output)
{
    QuoteFormats& formats = quoteFormats();
    const QColor& quoteColor = formats.color;
    StyledText text;
    renderInlines(node.firstChild(), 0, true, InlineStyle{}, text);
    if (text.isEmpty())
        return;
    bool attribution = false;
    if (!interactive()) {
        const QStringView trimmed = unicode::trimmedSpacesAndTabs(text.text());
        attribution = trimmed.startsWith(u'\u2014') || trimmed.startsWith(u"-- "_s);
    }
    const QTextBlockFormat& paragraph = attribution ? formats.attribution : formats.paragraph;
    text.forEachRun([&](StyledRun& run) {
        run.paragraph = paragraph;
        if (attribution) {
            if (run.format.hasProperty(QTextFormat::FontPointSize)) {
                QFont font = run.format.font();
                if (font.pointSizeF() > 1)
                    font.setPointSizeF(font.pointSizeF() - 1);
                run.format.setFont(font, QTextCharFormat::FontPropertiesSpecifiedOnly);
            }
            if (run.attachment == nullptr)
                run.format.setForeground(quoteColor);
            return;
        }
        if (run.attachment != nullptr)
            return;
        // Quotes hold few kinds of runs: each is recoloured once.
        for (const auto& [plain, coloured] : std::as_const(formats.recoloured)) {
            if (plain == run.format) {
                run.format = coloured;
                return;
            }
        }
        QTextCharFormat coloured = run.format;
        coloured.setForeground(quoteColor);
        if (formats.recoloured.size() < 16)
            formats.recoloured.append({run.format, coloured});
        run.format = std::move(coloured);
    });
    if (!output.isEmpty())
        appendSeparator(output);
    output.append(std::move(text));
}

StyledText Reader::abstractElement(const QString& languageRaw, const QString& text)
{
    auto attachment = std::make_shared<AbstractTextAttachment>();
    attachment->languageRaw = languageRaw;
    attachment->contentMarkdown = text;
    attachment->labels = m_theme.labels;
    attachment->theme = m_theme;
    attachment->references = m_references;
    attachment->media = m_media;
    attachment->computeCache = m_computeCache;
    attachment->supplements = m_supplements;
    attachment->wantsInitialFocus = false;
    QTextCharFormat format = m_bodyFontFormat;
    setAttribute(format, TextAttribute::paperAbstractLanguage, languageRaw);
    setAttribute(format, TextAttribute::paperAbstractContent, text);
    ParagraphStyle style;
    style.paragraphSpacingBefore = 16;
    style.paragraphSpacing = 16;
    return StyledText::attachmentCharacter(std::move(attachment), format, style.toBlockFormat());
}

} // namespace lumivarka::internal

namespace lumivarka::MarkdownRichText {

ReadResult read(const QString& markdown, const PaperTheme& theme, const QList<Reference>& references,
    const QMap<QString, QByteArray>& media, const ComputeCache& computeCache, const QList<Supplement>& supplements)
{
    internal::Reader reader(theme, references, media, computeCache, supplements);
    ReadResult result;
    result.text = reader.read(markdown);
    result.simplified = reader.simplified();
    return result;
}

struct StagedRead::Inputs {
    PaperTheme theme;
    QList<Reference> references;
    QMap<QString, QByteArray> media;
    ComputeCache computeCache;
    QList<Supplement> supplements;
};

StagedRead::StagedRead(const QString& markdown, const PaperTheme& theme, const QList<Reference>& references,
    const QMap<QString, QByteArray>& media, const ComputeCache& computeCache, const QList<Supplement>& supplements)
    : m_inputs(std::make_unique<Inputs>(Inputs{theme, references, media, computeCache, supplements}))
    , m_reader(std::make_unique<internal::Reader>(
          m_inputs->theme, m_inputs->references, m_inputs->media, m_inputs->computeCache, m_inputs->supplements))
{
    m_reader->begin(markdown);
    m_reader->parseInBackground();
}

StagedRead::~StagedRead() = default;

bool StagedRead::readUntil(const QDeadlineTimer& deadline)
{
    do {
        if (!m_reader->readyBy(deadline))
            return false;
        if (!m_reader->readBlock())
            return true;
    } while (!deadline.hasExpired());
    return false;
}

double StagedRead::progress() const
{
    return m_reader->progress();
}

bool StagedRead::finishUntil(const QDeadlineTimer& deadline)
{
    if (!m_finishing) {
        while (m_reader->readBlock()) { }
        m_reader->beginFinish();
        m_finishing = true;
    }
    if (m_finished)
        return true;
    m_finished = m_reader->finishStep(deadline);
    return m_finished;
}

double StagedRead::finishProgress() const
{
    return m_finished ? 1.0 : m_reader->finishProgress();
}

ReadResult StagedRead::finish()
{
    while (!finishUntil(QDeadlineTimer(QDeadlineTimer::Forever))) { }
    ReadResult result;
    result.text = m_reader->takeFinished();
    result.simplified = m_reader->simplified();
    return result;
}

StyledText styledText(const QString& markdown, const PaperTheme& theme, const QList<Reference>& references,
    const QMap<QString, QByteArray>& media, const ComputeCache& computeCache, const QList<Supplement>& supplements)
{
    return read(markdown, theme, references, media, computeCache, supplements).text;
}

std::unique_ptr<QTextDocument> attributedString(const QString& markdown, const PaperTheme& theme,
    const QList<Reference>& references, const QMap<QString, QByteArray>& media, const ComputeCache& computeCache,
    const QList<Supplement>& supplements)
{
    return styledText(markdown, theme, references, media, computeCache, supplements).toDocument();
}

std::unique_ptr<QTextDocument> attributedString(const QList<ReadPiece>& pieces, const PaperTheme& theme,
    const QList<Reference>& references, const QMap<QString, QByteArray>& media, const ComputeCache& computeCache,
    const QList<Supplement>& supplements)
{
    internal::Reader reader(theme, references, media, computeCache, supplements);
    return reader.read(pieces).toDocument();
}

EquationParts splitEquationCaption(const QString& blockText)
{
    const QString text = blockText.endsWith(u'\n') ? blockText.first(blockText.size() - 1) : blockText;
    QStringList lines = text.split(u'\n');
    const QString first = unicode::trimmingSpacesAndTabs(lines.constFirst()).toLower();
    if (first.startsWith(u"% caption:"_s)) {
        const QString trimmedLine = unicode::trimmingSpacesAndTabs(lines.constFirst());
        const QString caption = unicode::trimmingSpacesAndTabs(trimmedLine.mid(10));
        lines.removeFirst();
        return EquationParts{unicode::trimmingWhitespaceAndNewlines(lines.join(u'\n')), caption};
    }
    return EquationParts{unicode::trimmingWhitespaceAndNewlines(text), std::nullopt};
}

std::optional<QString> linkedFileName(const QString& info)
{
    static const QRegularExpression pattern(uR"re((?:^|\s)file=(?:"((?:[^"\\]|\\.)*)"|(\S+)))re"_s);
    const QRegularExpressionMatch match = pattern.match(info);
    if (!match.hasMatch())
        return std::nullopt;
    if (match.capturedStart(1) >= 0) {
        const QString quoted = match.captured(1);
        QString name;
        for (qsizetype i = 0; i < quoted.size(); ++i) {
            if (quoted[i] == u'\\' && i + 1 < quoted.size())
                ++i;
            name += quoted[i];
        }
        return name;
    }
    return match.captured(2);
}

} // namespace lumivarka::MarkdownRichText
