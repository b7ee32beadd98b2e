#pragma once

// The abstracts of a manuscript: headings whose title is an abstract word
// ("Abstract", "Zusammenfassung", "Résumé", ...), each with the lines up to
// the next heading, optionally tagged with a language by a marker line
// before the heading, "<!-- lumivarka-abstract: de -->".
//
// The manuscript is read line by line (split at "\n" only; a "\r" stays part
// of its line), and the Markdown parser says which lines begin a block of the
// top level: only a line that begins a heading can be an abstract heading or
// end an abstract, and only one that begins an HTML block can be a marker.
// So lines inside code blocks (fenced with backticks or tildes, or indented),
// inside HTML blocks, list items and quotes, and paragraph lines (one that
// opens with a code span of three backticks is no fence) are ordinary lines
// of the body or of the abstract. A tagged abstract is always found; of
// the untagged ones only the first of the manuscript is, later untagged
// abstract titles are ordinary headings. An abstract runs from its heading
// (or marker) to the next heading of any level, the next abstract or the end.
//
// Pure functions of their arguments; any thread.

#include "model/DocumentLanguage.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace lumivarka::markdown {
class Document;
}

namespace lumivarka {

struct AbstractSection {
    DocumentLanguage language = DocumentLanguage::english;
    QString text; // the body, without marker and heading

    friend bool operator==(const AbstractSection&, const AbstractSection&) = default;
};

// Half-open range of 0-based line indices.
struct LineRange {
    qsizetype lowerBound = 0;
    qsizetype upperBound = 0;

    friend bool operator==(const LineRange&, const LineRange&) = default;
};

struct AbstractSectionSummary {
    DocumentLanguage language = DocumentLanguage::english;
    QString headingText; // as written, trimmed
    int headingLevel = 1; // 1 to 6
    bool isTagged = false; // a marker stood before the heading
    // From the marker line (the heading line when untagged) up to the line
    // that ends the abstract, or the line count at the end of the text.
    LineRange lineRange;
    // Empty from the scan; the section list of the paper model fills it.
    QString text;

    friend bool operator==(const AbstractSectionSummary&, const AbstractSectionSummary&) = default;
};

namespace DocumentExporter {

struct ScannedAbstractSection {
    DocumentLanguage language = DocumentLanguage::english;
    QStringList textLines; // the body lines as they stand, without marker and heading

    friend bool operator==(const ScannedAbstractSection&, const ScannedAbstractSection&) = default;
};

struct AbstractScan {
    QString body; // every line outside the abstracts, joined with "\n"
    QList<ScannedAbstractSection> sections;
    QList<AbstractSectionSummary> summaries; // one per section, same order
};

struct ExtractedAbstracts {
    QString body;
    QList<AbstractSection> abstracts;
    // The lines each abstract took from the manuscript (marker, heading and
    // text), in manuscript order: the body is every other line.
    QList<LineRange> lineRanges;
};

// The lower-case heading titles that open an abstract: "abstract",
// "zusammenfassung", "summary", "abriss", "résumé", "resume", "abrégé",
// "resumen".
const QSet<QString>& abstractHeadingTitles();

// Whether a heading's text opens an abstract: lower-cased and stripped of
// ":", "." and blanks at both ends, it is one of abstractHeadingTitles().
bool isAbstractHeadingTitle(QStringView headingText);

// Splits the manuscript into its body and its abstracts. An untagged abstract,
// and one whose marker names no known language, takes `defaultLanguage`.
AbstractScan scanAbstractSections(QStringView manuscript, DocumentLanguage defaultLanguage);
// The same from a parse of the manuscript at hand, so that it is not parsed
// again: `parsed` must have source positions, and its lines must be the
// manuscript's lines split at "\n" (no lone carriage return, no line joined
// by a pre-pass); see parseLinesAlign().
AbstractScan scanAbstractSections(
    QStringView manuscript, const markdown::Document& parsed, DocumentLanguage defaultLanguage);

// The body and the abstracts, each abstract's lines joined with "\n" and
// trimmed of white space and line breaks (empty ones stay). The first
// abstract in `language` comes first; the others keep their order.
ExtractedAbstracts extractAbstracts(QStringView manuscript, DocumentLanguage language);
// The same from a parse at hand, under the conditions of the scan above.
ExtractedAbstracts extractAbstracts(
    QStringView manuscript, const markdown::Document& parsed, DocumentLanguage language);

// Whether a parse of `parsed` (the bytes the parser read, which a pre-pass
// may have made from `manuscript`) numbers its lines as the manuscript's
// lines split at "\n": no lone carriage return, and as many line feeds.
bool parseLinesAlign(QStringView manuscript, const QByteArray& parsed);

// "<!-- lumivarka-abstract: " + the language's code + " -->".
QString abstractMarker(DocumentLanguage language);

// A new abstract: the marker, "\n## ", the language's abstract label and
// "\n\n\n". Scanning finds it as a tagged abstract in that language.
QString abstractTemplate(DocumentLanguage language);

// The language text of an abstract marker line (possibly empty, possibly no
// known code); nothing when the line is no marker.
std::optional<QString> abstractMarkerLanguage(QStringView line);

// The text of an ATX heading line ("## Title" gives "Title"; a closing "#"
// run stays part of it); nothing when the line is no heading.
std::optional<QString> headingText(QStringView line);

} // namespace DocumentExporter

} // namespace lumivarka
