#pragma once

// What would ship broken if the paper were exported now: figures without an
// image or with one the paper does not hold, cross-references to elements
// that exist nowhere, citations without a bibliography entry, and inline
// values whose code changed since they were computed. The export sheet shows
// the warnings; they never stop an export. Its scanners serve others too: the
// inspector counts images and tables with them, the document package hands
// the code-cell fingerprints to the merge of two copies of the settings, and
// the window asks which languages the paper uses.
//
// Everything works on the raw manuscript Markdown, line by line or with
// regular expressions (Perl-compatible, Unicode properties on: \s is Unicode
// white space), never through the Markdown parser. Pure functions of their
// arguments; any thread. Nothing fails: a pattern that does not compile finds
// nothing.

#include "model/CitationKeyRename.h"
#include "model/ComputeLanguage.h"
#include "model/PaperSettings.h"
#include "model/Reference.h"
#include "model/Supplement.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <set>

namespace lumivarka {

struct ExportWarning {
    // "figure-empty-" + N, "figure-missing-" + N, "reference-dangling-" + id,
    // "citation-broken-" + key, "values-stale", "math-refused" or
    // "media-name-" + name.
    QString id;
    QString message; // shown to the user as it stands

    friend bool operator==(const ExportWarning&, const ExportWarning&) = default;
};

namespace ExportValidator {

// One image line of the manuscript, "![alt](path)".
struct ImageRef {
    QString alt;
    QString path;

    friend bool operator==(const ImageRef&, const ImageRef&) = default;
};

// One Python or R code cell.
struct CodeCell {
    ComputeLanguage language = ComputeLanguage::python;
    QString source; // the lines between the fences, joined with "\n"

    friend bool operator==(const CodeCell&, const CodeCell&) = default;
};

// An inline value as the manuscript names it: `{python} expression`.
struct ValueReference {
    ComputeLanguage language = ComputeLanguage::python;
    QString expression;

    friend bool operator==(const ValueReference&, const ValueReference&) = default;
};

// The cells in order. A line that CodeFence::Opening::fromLine reads opens a
// cell; a line whose trimmed text begins with the opening's backticks closes
// it. A cell still open at the end of the text is dropped.
QList<CodeCell> codeCells(QStringView manuscript);

// normalizedSourceHash() of every cell's source (the language takes no
// part); the second cell with an equal hash h gives h + "#1", the third
// h + "#2", and so on. The keys of the compute cache's cell outputs.
QSet<QString> codeCellFingerprints(QStringView manuscript);

// Every line that, trimmed of spaces and tabs, is an image and nothing else
// (an image with attributes after it is not), outside backtick fences (a
// fence closes only at a run at least as long as its own).
QList<ImageRef> imageReferences(QStringView manuscript);

// The last piece of the path split at "/" without empty pieces; the whole
// text when there is none.
QString lastPathComponent(QStringView path);

// Per image line, numbered from 1: "figure-empty-N" for an empty path,
// "figure-missing-N" for a local file whose name `media` (file name ->
// bytes) lacks. Web ("http://", "https://") and data: paths in any letter
// case are never missing, but take their number.
QList<ExportWarning> figureWarnings(QStringView manuscript, const QMap<QString, QByteArray>& media);

// The text of capture group `group` (0: the whole match) of every match of
// `pattern` in `text`, in order; matches where the group took no part are
// skipped.
QStringList captures(const QString& pattern, QStringView text, int group);

// One warning per distinct "[#id]" that neither an id marker
// "<!-- lumivarka-id: id -->" nor a supplement's anchor ("supp-" + slug)
// defines, in order of first appearance.
QList<ExportWarning> danglingReferenceWarnings(QStringView manuscript, const QList<Supplement>& supplements);

// One warning per distinct "[@key]" (one key, no white space) whose key no
// reference has, in order of first appearance; a key that a chain of renames
// leads to an existing key is reported as old with its present name.
QList<ExportWarning> citationWarnings(
    QStringView manuscript, const QList<Reference>& references, const QMap<QString, CitationKeyRename>& renames);

// The inline values of inline code spans in order. A display spec after " ::"
// is cut off when it reads as one and leaves an expression; otherwise the
// whole rest is the expression.
QList<ValueReference> inlineValueReferences(QStringView manuscript);

// One "values-stale" warning when some inline value has a stored source hash
// (keyed by ComputeCache::valueKey) that differs from the hash of the cell
// that now computes it (sourceCell()). None for an empty map, and none for
// values without a stored hash or without such a cell.
QList<ExportWarning> staleValueWarnings(QStringView manuscript, const QMap<QString, QString>& sourceHashes);

// One "math-refused" warning when formulas (inline or display) use a command
// that exportSafety::unsafeMathCommand() refuses: the HTML export shows them as
// their LaTeX source.
QList<ExportWarning> refusedMathWarnings(QStringView manuscript);

// One warning per media file whose name exportSafety::isExportableMediaName()
// refuses, in name order: every export leaves it out.
QList<ExportWarning> mediaNameWarnings(const QMap<QString, QByteArray>& media);

// The languages of the code cells, Python and R when their package lists are
// not empty, and the language of every data source (a language text other
// than "r" and "latex" counts as Python).
std::set<ComputeLanguage> usedLanguages(QStringView manuscript, const PaperSettings& settings);

} // namespace ExportValidator

} // namespace lumivarka
