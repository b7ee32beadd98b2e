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
//   print nothing for them;
// - a paragraph of a block quote that begins with a dash ("—" or "-- ")
//   is the quote's attribution.
//
// Numbering: figures, tables and equations anywhere in the body, inside block
// quotes and list items as well as at the top, each kind counted from 1 in
// document order. An id marker ("<!-- lumivarka-id: fig1 -->") waits, across
// other blocks and into or out of a quote, for the next element, which takes
// it whatever its kind; only an id with the form of a kind counts, and an id
// given to several elements keeps the number of the last.
//
// Markdown nests without bound; past 64 levels a quote, list or item is a
// paragraph of its text and holds no element.
//
// The writers walk these blocks and render the inlines of each from the parse
// it was read from (`node`, `inlines`), so the parse must outlive the blocks:
// read(QStringView) keeps its own with the document.
//
// Pure; any thread.

#include "markdown/Document.h"
#include "markdown/Node.h"
#include "model/ReferenceKind.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringView>

#include <functional>
#include <memory>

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
        attribution, // a quote's closing paragraph that names its source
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
    // The block's node in the parse (a figure: its image); null for a
    // container past the nesting limit, which is written as `text`.
    markdown::Node node;
    // Paragraphs, attributions and headings: the first of the inlines to
    // render, the siblings after it following (a paragraph after a figure
    // starts after the image); null when there are none.
    markdown::Node inlines;

    // The reading itself, not where in which parse it was found.
    friend bool operator==(const ExportBlock& a, const ExportBlock& b)
    {
        return a.kind == b.kind && a.id == b.id && a.number == b.number && a.caption == b.caption && a.text == b.text
            && a.level == b.level && a.children == b.children;
    }
};

// The target a figure or table is linked by: its id, or "figure-2", "table-1"
// for one without a marker.
QString elementAnchor(const ExportBlock& element);

// An equation fence's text cut into its LaTeX (lines joined by one space,
// trimmed) and its caption (empty without a caption line).
struct EquationParts {
    QString latex;
    QString caption;
};
EquationParts splitEquation(QStringView code);

class ExportDocument {
public:
    // The blocks of a parsed manuscript, as the exports parse it. The blocks
    // point into `document`, which must outlive what they are used for.
    static ExportDocument read(const markdown::Document& document);
    // The same from the top-level blocks `keep` takes (the parse may hold
    // more of the paper than is numbered here).
    static ExportDocument read(
        const markdown::Document& document, const std::function<bool(markdown::Node block)>& keep);
    // Parses `prepared` first, protected spans kept whole, and keeps the
    // parse; a text beyond the parser's limit reads as an empty document.
    static ExportDocument read(QStringView prepared);

    const QList<ExportBlock>& blocks() const { return m_blocks; }
    // Element id -> number.
    const QMap<QString, int>& numbers() const { return m_numbers; }
    // The numbered elements of one kind, in order, without their children.
    QList<ExportBlock> elements(ReferenceKind kind) const;

private:
    std::shared_ptr<const markdown::Document> m_parse; // when read from text
    QList<ExportBlock> m_blocks;
    QMap<QString, int> m_numbers;
};

} // namespace lumivarka::DocumentExporter
