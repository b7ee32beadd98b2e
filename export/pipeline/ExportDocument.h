#pragma once

// The prepared manuscript read once into typed blocks: what each block is, the
// id its marker gave it, its number among its kind, its caption and its
// children. The exports take ids, numbers and captions from this one reading,
// so that a caption and a reference to it cannot disagree.
//
// What a block is:
// - a figure: a paragraph that begins with an image (blank text and line
//   breaks before it aside); its caption is the image's text, and the rest of
//   the paragraph, when there is any, is a paragraph after the figure;
// - an equation: a fenced code block of the language "math", "latex" or "tex"
//   (any letter case); a first line that begins "% caption:" (any letter
//   case) is its caption;
// - a table: its caption is the text of the last caption marker
//   ("<!-- caption: … -->") before it since the previous table;
// - HTML blocks that hold only markers are kept as `marker` blocks; writers
//   print nothing for them.
//
// Numbering: figures, tables and equations anywhere in the body, inside block
// quotes and list items as well as at the top, each kind counted from 1 in
// document order. An id marker ("<!-- lumivarka-id: fig1 -->") waits, across
// other blocks and into or out of a quote, for the next element, which takes
// it whatever its kind; only an id with the form of a kind counts, and an id
// given to several elements keeps the number of the last.
//
// Pure; any thread.

#include "markdown/Document.h"
#include "model/ReferenceKind.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringView>

namespace lumivarka::DocumentExporter {

struct ExportBlock {
    enum class Kind {
        paragraph,
        heading,
        figure,
        table,
        equation,
        code, // any other code block
        quote,
        list,
        item,
        rule,
        html, // raw HTML that is more than markers
        marker, // id, caption and source markers only
    };

    Kind kind = Kind::paragraph;
    QString id; // the element's id; empty without a marker
    int number = 0; // among its kind, from 1; 0 for every other block
    // Figures: the image's text; tables: the caption marker's text, as written
    // (it may hold emphasis); equations: the caption line's text.
    QString caption;
    // Figures: the image's destination; equations: the LaTeX, lines joined by
    // spaces; code: the code; headings and paragraphs: the plain text; HTML:
    // the raw text.
    QString text;
    int level = 0; // headings: 1 to 6
    QList<ExportBlock> children; // quotes, lists and items

    friend bool operator==(const ExportBlock&, const ExportBlock&) = default;
};

// An equation fence's text cut into its LaTeX (lines joined by one space,
// trimmed) and its caption (empty without a caption line).
struct EquationParts {
    QString latex;
    QString caption;
};
EquationParts splitEquation(QStringView code);

class ExportDocument {
public:
    // The blocks of a parsed manuscript, as the exports parse it.
    static ExportDocument read(const markdown::Document& document);
    // Parses `prepared` first, protected spans kept whole; a text beyond the
    // parser's limit reads as an empty document.
    static ExportDocument read(QStringView prepared);

    const QList<ExportBlock>& blocks() const { return m_blocks; }
    // Element id -> number.
    const QMap<QString, int>& numbers() const { return m_numbers; }
    // The numbered elements of one kind, in order, without their children.
    QList<ExportBlock> elements(ReferenceKind kind) const;

private:
    QList<ExportBlock> m_blocks;
    QMap<QString, int> m_numbers;
};

} // namespace lumivarka::DocumentExporter
