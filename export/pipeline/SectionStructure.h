#pragma once

// The structure steps of an export: hierarchical section numbers written into
// the headings, the contents block, and the lists of figures and tables.
//
// Pure functions; any thread.

#include "markdown/Document.h"
#include "markdown/Node.h"
#include "model/DocumentLabels.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <functional>
#include <optional>

namespace lumivarka::DocumentExporter {

// The fence a line scan is inside: a run of three or more backticks or
// tildes, or none.
struct FenceState {
    std::optional<QString> open;
};

// Feeds one line to the fence state; true when the line opens, closes or lies
// inside a fence.
bool advanceFence(FenceState& state, QStringView line);

// One to six "#" at the very start of the line followed by a space or tab;
// nothing for anything else.
std::optional<int> headingLevel(QStringView line);

// Numbers every heading outside fences ("## 1.2 Methods"), counting from the
// shallowest level in use; a skipped level counts as 1.
QString numberSections(QStringView text);
// The number numberSections() gives each line ("1.2"), empty for a line that
// is no heading; one entry per line split at "\n".
QStringList sectionNumbers(QStringView text);

// Which top-level blocks of a parse a step reads, when the parse holds more
// than that step's part of the paper (the abstracts, which go elsewhere).
using TopLevelFilter = std::function<bool(markdown::Node block)>;

struct HeadingInfo {
    QString text;
    int level = 1;
    friend bool operator==(const HeadingInfo&, const HeadingInfo&) = default;
};

// The non-empty headings of the parsed text, in document order.
QList<HeadingInfo> collectHeadings(QStringView text);
// The same from a parse at hand, which may be a protected one (payloads come
// back as written).
QList<HeadingInfo> collectHeadings(const markdown::Document& document);
// The headings of the blocks `keep` takes, each after the section number that
// `lineNumbers` (index: the parse's line - 1) holds for its line, as a parse
// of the numbered text would read it. The parse needs source positions.
QList<HeadingInfo> collectHeadings(
    const markdown::Document& document, const TopLevelFilter& keep, const QStringList& lineNumbers);

// "## " + title and the headings: em-space indented lines with hard breaks
// when `numbered`, else a nested bullet list. Empty without headings.
QString tableOfContents(QStringView text, bool numbered, const QString& title);
QString tableOfContents(const QList<HeadingInfo>& headings, bool numbered, const QString& title);

// The image a paragraph shows as a figure: the first inline after blank text
// and line breaks, when it is an image.
std::optional<markdown::Node> figureImage(markdown::Node paragraph);

// "Figure 2", then an em space and the trimmed caption when there is one.
QString listEntry(const QString& label, int number, const QString& caption);

// "## " + title and the entries with hard breaks; empty without entries.
QString listSection(const QString& title, const QStringList& entries);

// The lists of the top-level figures (captioned by their alt text) and tables
// (captioned by the caption comment before them), in the paper's labels.
QString figureAndTableLists(QStringView text, const DocumentLabels& labels);
// The same from a parse at hand, which may be a protected one.
QString figureAndTableLists(const markdown::Document& document, const DocumentLabels& labels);
// The same from the top-level blocks `keep` takes.
QString figureAndTableLists(
    const markdown::Document& document, const DocumentLabels& labels, const TopLevelFilter& keep);

} // namespace lumivarka::DocumentExporter
