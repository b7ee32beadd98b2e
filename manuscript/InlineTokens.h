#pragma once

// Inline math, cross-references and citations in the text of a paragraph, as
// the exporters that render the parsed manuscript meet them. They parse the
// manuscript after the pre-pass of ProtectedSpans.h, the same one as the
// editor's reader, so that both find the same formulas: a dollar escaped in
// the manuscript is text, a formula wrapped onto the next line is one
// formula, and Markdown characters inside a formula stay LaTeX.
//
// The parser gives a paragraph's text as text nodes with soft line breaks
// between them; the renderers join such a run, a line feed for each break.

#include <QList>
#include <QString>
#include <QStringView>

namespace lumivarka::InlineTokens {

enum class Kind { text, math, crossReference };

struct Piece {
    Kind kind = Kind::text;
    // The text, the LaTeX or the id. A citation that the export left as
    // written is text ("[@key]"); a line feed in text is the blank that a
    // soft line break prints.
    QString value;

    friend bool operator==(const Piece&, const Piece&) = default;
};

// The pieces in order; no two text pieces in a row, none empty.
QList<Piece> split(QStringView text);

// The same for a text that no parser has read, such as a caption line or an
// image description: the pre-pass is made here, and "\$" is a dollar.
QList<Piece> splitUnparsed(QStringView text);

} // namespace lumivarka::InlineTokens
