#pragma once

// Comment highlights: the paper's comment anchors shown in the editor as a
// translucent amber background over the text they discuss.
//
// The window turns the paper's comments into a list of PaperCommentHighlight
// (commentHighlights() below) and hands it to the editor with every update of
// its inputs (MarkdownTextViewInputs::commentHighlights). The coordinator maps
// each range from Markdown scalars onto the editor's text through the offset
// map of the text's own Markdown (refinedOffsetMap() below, so that a range
// inside a styled run or after an emoji lands on its very characters) and
// paints it with the highlights overlay
// (CommentHighlightsOverlay.h); a range that lies inside an abstract's body is
// handed to that abstract's own editor instead (AbstractCommentHost.h).
//
// The background is display-only: it is drawn on the viewport beneath the
// text and never becomes a format of the document, so it is not written to Markdown, copied
// or undone, and painting it is no edit of the text.
//
// The coordinator's part (CommentHighlights.cpp):
//   setCommentHighlights()     the entry point, called with every input update
//                              and after every load; repaints at once when
//                              the list changed, 0.3 s after the last call
//                              when only the text changed (and not before
//                              the text has been written into the paper,
//                              which the list describes), never otherwise;
//   applyCommentHighlights()   repaints now, unless (list, text version) is
//                              the one painted last;
//   clearCommentHighlights()   removes the main-text highlights.
// Main thread only.

#include "editor/EditorCommand.h"
#include "richtext/MarkdownOffsetMap.h"
#include "richtext/TextStorage.h"

#include <QColor>
#include <QList>
#include <QString>

#include <memory>

class QTextDocument;

namespace lumivarka {

class AbstractTextAttachment;
struct PaperComment;

// A comment's anchor: a half-open range of Unicode-scalar offsets into the
// manuscript Markdown as the editor writes it.
struct PaperCommentHighlight {
    QString id;
    MarkdownRange range;

    friend bool operator==(const PaperCommentHighlight&, const PaperCommentHighlight&) = default;
};

// What was painted last: the list, in order, over which version of the text.
struct HighlightApplyState {
    QList<PaperCommentHighlight> highlights;
    quint64 bufferVersion = 0;

    friend bool operator==(const HighlightApplyState&, const HighlightApplyState&) = default;
};

// A highlight painted in the main text, where it was painted (UTF-16).
struct PaintedComment {
    QString id;
    TextRange range;

    friend bool operator==(const PaintedComment&, const PaintedComment&) = default;
};

// An abstract's body found in the manuscript Markdown: [start, end) in
// Markdown scalars; `location` is its character's place in the text.
struct AbstractBodySpan {
    std::shared_ptr<AbstractTextAttachment> attachment;
    int location = 0;
    qsizetype start = 0;
    qsizetype end = 0;
};

// The background of a highlighted range, here and in an abstract's editor.
QColor commentHighlightColor();

// The highlights of a paper's comments, in the comments' order: each comment
// that is not resolved and has a non-empty anchor.
QList<PaperCommentHighlight> commentHighlights(const QList<PaperComment>& comments);

// The offset map of the text's Markdown made exact wherever the text allows,
// for anchors that must land on the very characters they name. The written
// map counts a text run that holds characters beyond the Basic Multilingual
// Plane (emoji) as if each took one UTF-16 unit, and maps every position
// inside a run written with markers or escapes ("**bold**", "`code`",
// "[link](url)") to one of the run's ends. Here such a plain run is split
// at each of those characters, and a run whose characters occur verbatim
// in its Markdown is split into its leading markers, its characters (a plain
// run) and its trailing markers. Other segments stay as they are.
PaperOffsetMap refinedOffsetMap(
    const QTextDocument& document, const PaperOffsetMap& offsetMap, const QList<char32_t>& markdownScalars);

// Where each abstract of the text has its body in the Markdown written from
// it, in text order: the first verbatim occurrence of the abstract's own
// Markdown within the Markdown range its character maps to. An abstract
// with an empty body, or whose body is not there verbatim, has no span.
QList<AbstractBodySpan> abstractBodySpans(
    const QTextDocument& document, const QList<char32_t>& markdownScalars, const PaperOffsetMap& offsetMap);

} // namespace lumivarka
