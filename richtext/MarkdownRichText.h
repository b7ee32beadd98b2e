#pragma once

// MarkdownRichText — the reader from the manuscript's Markdown dialect into
// the editor's styled text.
//
// Two renderings, chosen by the theme's rendersInteractiveChrome:
//   - interactive (the editor): figures, equations, code cells, tables and
//     abstracts become element attachments (FigureTextAttachment,
//     CodeBlockTextAttachment, TableTextAttachment, AbstractTextAttachment)
//     that element views show;
//   - print: the same elements become static pictures, and abstracts stay
//     ordinary text.
// Figures, tables and equations are numbered in document order across the
// whole text (abstracts included); cross-reference chips show the number of
// the element or supplement they name; live values show their cached result.
//
// Any text is a valid manuscript: the reader never fails. The result belongs
// to the caller; its attachments live in the document's AttachmentRegistry.
// Where the document is shown or printed, installAttachmentHandlers()
// (AttachmentRendering.h) with the same theme lets it draw them. Main thread.

#include "model/ComputeCache.h"
#include "model/Reference.h"
#include "model/Supplement.h"
#include "richtext/MarkdownOffsetMap.h"
#include "richtext/StyledText.h"
#include "theme/PaperTheme.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <memory>

class QDeadlineTimer;
class QTextBlock;
class QTextDocument;

namespace lumivarka::internal {
class Reader;
}

namespace lumivarka::MarkdownRichText {

// The manuscript as a new document. Media maps file names (the last path
// component of an image's path) to their bytes. An empty manuscript gives an
// empty document.
std::unique_ptr<QTextDocument> attributedString(const QString& markdown, const PaperTheme& theme,
    const QList<Reference>& references, const QMap<QString, QByteArray>& media, const ComputeCache& computeCache,
    const QList<Supplement>& supplements);

// The text read and what the window may want to say about it.
struct ReadResult {
    StyledText text;
    // The Markdown held what the dialect has no form for and was flattened
    // so that no word is lost: list items of several paragraphs (joined by a
    // blank), lists and other blocks inside list items (placed after the
    // item), quotes inside quotes and other blocks inside quotes (at one
    // level, the other blocks unquoted). Said once to the user after an
    // import; writing the text keeps the flattened form.
    bool simplified = false;
};
ReadResult read(const QString& markdown, const PaperTheme& theme, const QList<Reference>& references,
    const QMap<QString, QByteArray>& media, const ComputeCache& computeCache, const QList<Supplement>& supplements);

// read() a piece at a time, for a long manuscript read while the event loop
// goes on: the Markdown is parsed on other threads, each readUntil() renders
// top-level blocks until its deadline has passed, each finishUntil() then
// runs a share of the passes over the whole text, and finish() gives what
// read() gives for the same inputs. The reading keeps its own copies of the
// inputs, so they may change meanwhile; it may be dropped at any step.
class StagedRead {
public:
    StagedRead(const QString& markdown, const PaperTheme& theme, const QList<Reference>& references,
        const QMap<QString, QByteArray>& media, const ComputeCache& computeCache, const QList<Supplement>& supplements);
    ~StagedRead();
    StagedRead(const StagedRead&) = delete;
    StagedRead& operator=(const StagedRead&) = delete;

    // True once every block is read. A call waits for the parse of what it
    // reads next until its deadline at most; once that is in, it reads at
    // least one block.
    bool readUntil(const QDeadlineTimer& deadline);
    // How much of the Markdown is read, from 0 to 1.
    double progress() const;
    // Reads what is left, then runs the passes over the whole text until the
    // deadline has passed; true once all have run. The passes over the
    // chips take the first call of their own.
    bool finishUntil(const QDeadlineTimer& deadline);
    // How much of the passes have run, from 0 to 1.
    double finishProgress() const;
    // Reads what is left, runs what is left of the passes and hands the text
    // over. Once.
    ReadResult finish();

private:
    struct Inputs;
    std::unique_ptr<Inputs> m_inputs;
    std::unique_ptr<internal::Reader> m_reader;
    bool m_finishing = false;
    bool m_finished = false;
};

// The same text as a StyledText, for inserting into an existing document.
StyledText styledText(const QString& markdown, const PaperTheme& theme, const QList<Reference>& references,
    const QMap<QString, QByteArray>& media, const ComputeCache& computeCache, const QList<Supplement>& supplements);

// After a change from outside (a merge, another program's save): the blocks
// of `text`, read from the new Markdown, whose source `before` (the Markdown
// shown until then) did not hold forget that source, so that they are
// written in the dialect's form as an edit is. The places in them are then
// the writer's own, which a caret carried through the change and the next
// edit's splices rely on; the blocks the change left alone are still written
// as they were read.
void forgetChangedSources(StyledText& text, QStringView before);

// The caption and LaTeX of an equation's block text: a first line that,
// trimmed of spaces and tabs and lowercased, begins "% caption:" gives the
// caption (the rest of it, trimmed) and the other lines are the LaTeX;
// without one there is no caption and the whole text is the LaTeX. Both
// trimmed of white space and line breaks.
struct EquationParts {
    QString latex;
    std::optional<QString> caption;

    friend bool operator==(const EquationParts&, const EquationParts&) = default;
};
EquationParts splitEquationCaption(const QString& blockText);

// The linked script file of a code fence's info string: the first
// "file=" setting at the start or after white space, its quoted value with
// backslash escapes resolved, else its bare value.
std::optional<QString> linkedFileName(const QString& info);

// ---------------------------------------------------------------------------
// Writer: the editor's styled text back into the manuscript dialect.
//
// Every line of the text (a paragraph, or each part of one between line
// separators) becomes one Markdown block, and blocks are joined by one blank
// line; nothing comes before the first block or after the last. Headings,
// list items (the visible marker up to its tab gives way to "- " or the
// item's number), quotes, inline styles, chips and block elements are written
// in their canonical forms; whatever the parser would read as something else
// is escaped (MarkdownEscaping), so that reading the Markdown gives the same
// styled text: straight quotes, "--" and "..." typed in the text stay
// straight. What the dialect changes on purpose: blanks at the ends of a lone
// bold or italic run are written outside its markers; an empty paragraph is an empty
// block, which reading drops; inline math that cannot stand between dollars
// (empty, or holding a dollar or a line break) is written as LaTeX of the same
// meaning that can. Elements take their data from their attachment where it
// has it, else from the text attributes; runs marked paperPresentationOnly
// write nothing. Never fails. Main thread.

// The whole document as Markdown.
QString markdown(const QTextDocument& document);
// The characters [from, to) of the document, as copying a selection needs:
// a range that begins inside a list item has no visible marker to replace.
QString markdown(const QTextDocument& document, int from, int to);
// A styled text that is no document (a fragment being pasted).
QString markdown(const StyledText& text);

struct MarkdownWithOffsetMap {
    QString markdown; // the same text markdown() gives
    PaperOffsetMap offsetMap;
};
MarkdownWithOffsetMap markdownWithOffsetMap(const QTextDocument& document);

// Whether the paragraph `block` is written as Markdown kept as the manuscript
// held it (a block the dialect has no form for, shown as its source), not in
// the dialect's form. Text typed in a paragraph of its own beside kept
// source, with its format, is not.
bool writesKeptSource(const QTextBlock& block);

} // namespace lumivarka::MarkdownRichText
