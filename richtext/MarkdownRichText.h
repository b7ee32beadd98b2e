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
#include "richtext/StyledText.h"
#include "theme/PaperTheme.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <memory>

class QTextDocument;

namespace lumivarka::MarkdownRichText {

// The manuscript as a new document. Media maps file names (the last path
// component of an image's path) to their bytes. An empty manuscript gives an
// empty document.
std::unique_ptr<QTextDocument> attributedString(const QString& markdown, const PaperTheme& theme,
    const QList<Reference>& references, const QMap<QString, QByteArray>& media, const ComputeCache& computeCache,
    const QList<Supplement>& supplements);

// The same text as a StyledText, for inserting into an existing document.
StyledText styledText(const QString& markdown, const PaperTheme& theme, const QList<Reference>& references,
    const QMap<QString, QByteArray>& media, const ComputeCache& computeCache, const QList<Supplement>& supplements);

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

} // namespace lumivarka::MarkdownRichText
