#pragma once

// The Markdown writer behind MarkdownRichText::markdown(). The source of the
// styled text is in WriterSource.cpp, the segment bookkeeping of one line in
// WriterLineBuffer.cpp, lines and block kinds in Writer.cpp, the nesting of
// emphasis over a block's pieces in WriterSpans.cpp, single pieces in
// WriterInlines.cpp and block elements in WriterElements.cpp.
//
// The writer must produce Markdown that the reader turns back into the same
// styled text. Beyond the canonical forms, it therefore escapes whatever the
// parser would otherwise read as something else: a line that would open a
// code block, an HTML block, a list, a quote, a heading or a thematic break;
// inline HTML, entities and strikethrough; white space the parser would strip;
// emphasis markers the parser could not pair.

#include "model/MarkdownEscaping.h"
#include "richtext/InlineStyle.h"
#include "richtext/MarkdownOffsetMap.h"
#include "richtext/StyledText.h"
#include "richtext/TextAttachment.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>
#include <QTextBlockFormat>
#include <QTextCharFormat>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

class QTextDocument;

namespace lumivarka::internal {

inline bool isBlankOrTab(QChar c)
{
    return c == u' ' || c == u'\t';
}

// ---- The styled text to write (WriterSource.cpp) ----

// One run: characters of one character format; an attachment character is
// always a run of its own.
struct WriterRun {
    qsizetype start = 0;
    qsizetype length = 0;
    QTextCharFormat format;
    std::shared_ptr<TextAttachment> attachment;
    // The document's index of the format, by which runs of one format are
    // told apart without comparing their properties; -1 when unknown.
    int formatIndex = -1;
};

} // namespace lumivarka::internal

// Strings, formats and shared pointers: a run may be moved in memory.
Q_DECLARE_TYPEINFO(lumivarka::internal::WriterRun, Q_RELOCATABLE_TYPE);

namespace lumivarka::internal {

// One paragraph of the source: its characters without the terminator.
struct WriterParagraph {
    qsizetype start = 0;
    qsizetype end = 0;
    QTextBlockFormat format;
    // False when the written range begins inside the paragraph: its visible
    // list marker, if any, is not part of the range.
    bool startsAtParagraph = true;
};

// A line: the characters between two line terminators.
struct WriterLine {
    qsizetype start = 0;
    qsizetype end = 0;
    qsizetype paragraph = 0; // index into WriterSource::paragraphs
};

struct WriterSource {
    QString text; // paragraphs joined by their terminators ("\n" for a document)
    QList<WriterRun> runs;
    QList<WriterParagraph> paragraphs;
    // Whether the text runs to the end of the document: only there does what
    // followed a manuscript's last block (its final line break) go.
    bool reachesEnd = true;

    // The characters [from, to) of a document, positions relative to `from`.
    static WriterSource fromDocument(const QTextDocument& document, qsizetype from, qsizetype to);
    static WriterSource fromStyledText(const StyledText& text);
    // What fromDocument() gives for the whole of a document filled in from
    // `text` and not edited since: the empty paragraph after a final
    // terminator is the document's last block, which it leaves out.
    static WriterSource fromFilledText(const StyledText& text);

    // The lines of the text as the platform enumerates them: terminators are
    // "\n", "\r", "\r\n", U+0085, U+2028 and U+2029; a terminator at the very
    // end opens no further line; an empty text has no line. A U+2028 in kept
    // source text (paperMarkdownSource) is a line of that source, no line here.
    QList<WriterLine> lines() const;
};

// ---- One line's Markdown and its segments (WriterLineBuffer.cpp) ----

// The writer's per-line record of the offset map: offsets of the line's own
// Markdown, in Unicode scalars.
struct LineSegment {
    PaperOffsetMap::Range attributedUTF16;
    PaperOffsetMap::Bounds localMarkdownScalar;
    bool isPlainText = false;
    qsizetype attributedScalarLength = 0;

    friend bool operator==(const LineSegment&, const LineSegment&) = default;
};

class LineBuffer {
public:
    explicit LineBuffer(bool recording)
        : m_recording(recording)
    {
    }

    const QString& markdown() const { return m_markdown; }
    // The Markdown, leaving this buffer's empty: a line that is a block
    // element's megabytes is handed on rather than copied.
    QString takeMarkdown() { return std::exchange(m_markdown, QString()); }
    bool isEmpty() const { return m_markdown.isEmpty(); }
    bool isRecording() const { return m_recording; }
    // Room for about `segments` appended pieces of `units` UTF-16 units in
    // all: a line of a long paragraph is then written into one buffer.
    void reserve(qsizetype segments, qsizetype units)
    {
        m_markdown.reserve(units);
        if (m_recording)
            m_segments.reserve(segments);
    }

    // Markdown written for the attributed range [location, location + length).
    // Plain: the Markdown is, character for character, the attributed text.
    void append(QStringView markdown, qsizetype location, qsizetype length, bool plain);
    // The same; the first piece of a buffer with no room reserved is shared,
    // not copied.
    void append(const QString& markdown, qsizetype location, qsizetype length, bool plain);
    // Markdown that stands for no character (a separator between two pieces),
    // at the attributed `location`.
    void appendMarker(QStringView markdown, qsizetype location);
    // Inserts `text` at the Markdown offset `at` (UTF-16 units of this line).
    // Inside a plain segment the segment is split around a zero-length one;
    // inside another it grows; between segments a zero-length one is added.
    void insert(qsizetype at, QStringView text, qsizetype fallbackLocation);
    // Replaces `length` units at `at`, which written one attributed character
    // each, by `text` (an entity for a character the parser would drop).
    void replace(qsizetype at, qsizetype length, QStringView text);
    // Puts a block prefix before the line, standing for the `length`
    // characters at `location` (none, or a list item's visible marker).
    void prefix(QStringView marker, qsizetype location, qsizetype length = 0);
    // Appends another line's Markdown after `separator`.
    void appendLine(const LineBuffer& other, QStringView separator, qsizetype location);

    // The segments with scalar offsets; `attributedText` is the source text
    // the attributed ranges address.
    QList<LineSegment> lineSegments(QStringView attributedText) const;
    // The same laid over `written`, other Markdown of the same content (the
    // text a block was read from): a plain segment found there, in order,
    // keeps its place; the Markdown between two found ones stands for
    // whatever lies between them.
    QList<LineSegment> segmentsOver(QStringView written, QStringView attributedText) const;

private:
    struct Pending {
        qsizetype location = 0;
        qsizetype length = 0;
        qsizetype lower = 0; // UTF-16 units of m_markdown
        qsizetype upper = 0;
        bool plain = false;
    };
    void shiftFrom(qsizetype index, qsizetype delta);

    bool m_recording;
    QString m_markdown;
    QList<Pending> m_segments;
};

// ---- Pieces of a line ----

enum class PieceKind : std::uint8_t {
    text,
    abstract,
    table,
    codeCell,
    displayEquation,
    inlineMath,
    figure,
    picture, // an inline picture: an image that is no figure element
    crossReference,
    citation,
    value,
    // Text kept as the manuscript held it (paperMarkdownSource): a block of
    // its own, written unescaped, its line separators as line ends.
    source,
};

// Elements that make a Markdown block of their own.
bool isBlockPiece(PieceKind kind);

struct Piece {
    PieceKind kind = PieceKind::text;
    bool hasGap = false; // a left-out character lies inside [start, end)
    // The index of the characters in the line writer's store when they are
    // not the source's own (see `text`); -1 when they are.
    qint32 stored = -1;
    qsizetype start = 0; // attributed range, source positions
    qsizetype end = 0;
    // text: the characters written (presentation-only ones left out) and the
    // style; other kinds: the run, with its format and attachment. The
    // characters are the source's own, or the store's when pieces were joined
    // (and for a block element, its Markdown): the source outlives the
    // pieces, and a line of many chips copies neither characters nor formats,
    // one small record per chip.
    QStringView text;
    InlineStyle style;
    const WriterRun* run = nullptr;
};

} // namespace lumivarka::internal

Q_DECLARE_TYPEINFO(lumivarka::internal::Piece, Q_RELOCATABLE_TYPE);

namespace lumivarka::internal {

// The Markdown of one piece as it will be joined to its neighbours: what its
// edges are tells the line writer when two pieces need a separator.
struct WrittenPiece {
    QString markdown;
    bool plain = false;
    // Emphasis markers at the very start / end, and the characters just
    // inside them.
    bool opensEmphasis = false;
    bool closesEmphasis = false;
    char32_t innerFirst = 0;
    char32_t innerLast = 0;
    // Math, citations and cross-references, which the reader replaces by a
    // payload before parsing: to the parser their ends are no punctuation.
    bool shielded = false;
};

// The kind of a run's format and attachment; nothing for characters that
// write nothing (presentation-only text, attachments without element data).
std::optional<PieceKind> pieceKind(const QTextCharFormat& format, const TextAttachment* attachment);

// ---- Inline Markdown (WriterInlines.cpp) ----

// What stands around a text run; the escaping itself is MarkdownEscaping's.
using TextContext = MarkdownEscaping::Options;

// The styled Markdown of a text run: emphasis, code span and underline.
WrittenPiece styledMarkdown(QStringView text, InlineStyle style, const TextContext& context = {});
QString emphasisOpening(InlineStyle style);
QString emphasisClosing(InlineStyle style);
// Markdown that goes just inside emphasis markers, with white space at that
// end (which would keep the markers from pairing) as a character reference.
QString guardedLeading(const QString& markdown);
QString guardedTrailing(const QString& markdown);
// The scalar at a UTF-16 index, and the one that ends at one.
char32_t scalarAt(QStringView text, qsizetype index);
char32_t scalarBefore(QStringView text, qsizetype end);
// A code span holding `text` exactly.
QString codeSpan(QStringView text);
qsizetype longestBacktickRun(QStringView text);
// Inline math between dollar signs; LaTeX that cannot stand there (empty,
// holding a dollar sign or a line break) is rewritten to LaTeX of the same
// meaning that can.
QString inlineMathMarkdown(QStringView latex);
QString inlineValueMarkdown(const QTextCharFormat& format);
// "![" ALT "](" PATH ")" with ALT and PATH escaped so that both read back
// exactly.
QString imageMarkdown(QStringView alt, QStringView path);
QString imageDestination(QStringView path);

// The Markdown of an inline element piece.
WrittenPiece inlineElementMarkdown(const Piece& piece);

// cmark-gfm's character classes for emphasis: Unicode white space and
// punctuation as its delimiter rules see them.
bool isMarkdownWhitespace(char32_t c);
bool isMarkdownPunctuation(char32_t c);

// ---- A block's inline content (WriterSpans.cpp) ----

// Markdown written for the attributed range [start, end).
struct Fragment {
    WrittenPiece written;
    qsizetype start = 0;
    qsizetype end = 0;
};

} // namespace lumivarka::internal

Q_DECLARE_TYPEINFO(lumivarka::internal::Fragment, Q_RELOCATABLE_TYPE);

namespace lumivarka::internal {

// Takes a block's fragments one by one, in order; a fragment handed over
// may be moved from.
class FragmentSink {
public:
    virtual ~FragmentSink() = default;
    virtual void take(Fragment& fragment) = 0;

protected:
    FragmentSink() = default;
    FragmentSink(const FragmentSink&) = default;
    FragmentSink& operator=(const FragmentSink&) = default;
};

// The Markdown of a block's pieces in order, bold and italic nested in spans
// that run over everything inside them: chips, code, underline and the
// blanks between (written apart, "*see **this** now*" would lose the italic
// of its blanks, and "**see [@key] here**" the bold of the blanks around the
// chip). A body paragraph is one where a line may open with a figure or a
// link definition. The fragments go to `sink` in order.
//
// A block without bold or italic text has no span to nest: each fragment is
// handed over as soon as it is made, and a line of many chips keeps no list
// of them.
void writeInlineFragments(QList<Piece> content, bool bodyParagraph, FragmentSink& sink);
// Whether the parser would misread `next` written directly after `previous`
// (backtick runs that would join, a dollar after a backslash, emphasis
// markers that could not pair); pieceSeparator() goes between them then.
bool needsSeparator(const WrittenPiece& previous, const WrittenPiece& next);
// An HTML comment, which the reader drops.
QString pieceSeparator();
// An empty underline, which reads as nothing: it keeps an inline picture
// that opens a body paragraph from being read as a figure, and a long code
// span that opens one from being taken for a code fence by the abstract scan.
QString emptyUnderline();

// ---- Block elements (WriterElements.cpp) ----

QString elementIDMarker(const QTextCharFormat& format);
QString codeFenceInfo(const QString& language, const std::optional<QString>& file);
QString codeCellMarkdown(const QTextCharFormat& format, const TextAttachment* attachment);
QString displayEquationMarkdown(const QTextCharFormat& format);
QString figureMarkdown(const QTextCharFormat& format, const TextAttachment* attachment);
QString abstractMarkdown(const QTextCharFormat& format, const TextAttachment* attachment);
// The Markdown of a block piece; empty when it writes nothing.
QString blockElementMarkdown(const Piece& piece);

// ---- The writer (Writer.cpp) ----

struct WrittenDocument {
    QString markdown;
    PaperOffsetMap offsetMap;
    // The Markdown's Unicode scalars, counted when the offset map or the
    // paragraph marks are asked for; -1 otherwise.
    qsizetype scalars = -1;
};

// What one line's Markdown depends on beyond the line itself: the ordered
// list the previous block belongs to (so that an ordered item that begins a
// new list is not read as the next item of the old one) and whether the last
// block written is an abstract.
struct WriterState {
    bool ordered = false;
    qint64 number = 0;
    QChar delimiter = u'.';
    bool afterAbstract = false;
    // The read block (ReadSource id) last written as it was read, 0 when the
    // last line written was none: the next block read right after it keeps
    // what stood between the two.
    int keptSource = 0;
    // The read block last written in the dialect's form instead (edited), 0
    // when the last line written was none: the blank lines that stood
    // between it and the next block read stay.
    int editedSource = 0;
    // The tight list read (ReadSource::tightList) whose item, with the
    // marker it was read with, was the last line written; 0 for none. The
    // next item of that list follows it on the next line, as it was read.
    int tightList = 0;
    // The final line break of a manuscript whose last block read is no
    // longer last: it goes at the end of the text.
    QString finalBreak;

    friend bool operator==(const WriterState&, const WriterState&) = default;
};

// Where a paragraph of the source begins in the Markdown written from it:
// before the blank line that joins it to the one before, if any; a
// paragraph that writes no line (the empty last one) begins at the end.
struct ParagraphMark {
    qsizetype utf16 = 0;
    qsizetype scalar = 0;
    WriterState before;
};

// The writer's Markdown of a read block, by ReadSource id: its length and
// fingerprint, and whether the block was read in just that form.
struct CanonicalForm {
    qsizetype length = 0;
    std::size_t hash = 0;
    bool asRead = false;
};

struct WriteOptions {
    // A blank line goes before the first line too (it continues a text
    // written before).
    bool leadingSeparator = false;
    // Learning: every read block is written in the dialect's own form and
    // that form recorded here, none written as it was read.
    QHash<int, CanonicalForm>* learn = nullptr;
    // A stretch of the text: the lines [firstLine, endLine) of `lines`, the
    // source's own (split once for a text written a stretch at a time),
    // going on from the state the stretch before left; endLine -1 for all
    // of them. A stretch ends where no read block goes on into the next
    // line. What follows the last line is written only after the last one.
    const QList<WriterLine>* lines = nullptr;
    qsizetype firstLine = 0;
    qsizetype endLine = -1;
};

WrittenDocument writeMarkdown(const WriterSource& source, bool recording);
// The same, going on from `state` and leaving in it the state after the last
// line; with `marks`, one ParagraphMark per paragraph of the source. The
// paragraphs of a block read (ReadSource) whose Markdown is what it was when
// read are written as the manuscript held them, the paragraphs after the
// first of them sharing its mark.
WrittenDocument writeMarkdown(const WriterSource& source, bool recording, WriterState& state,
    QList<ParagraphMark>* marks = nullptr, const WriteOptions& options = {});

} // namespace lumivarka::internal
