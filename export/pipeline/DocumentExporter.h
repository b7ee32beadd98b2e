#pragma once

// The shared preparation of the Markdown-based exports: the manuscript and
// its settings in, one self-contained Markdown text out, with code cells
// removed, values, citations, cross-references and section numbers written
// out, and the title block, contents, lists, contributors, references and
// supplements in their places. Each exporter chooses its own switches.
//
// Pure; any thread.

#include "manuscript/AbstractSections.h"
#include "markdown/Document.h"
#include "markdown/Node.h"
#include "model/DocumentLanguage.h"
#include "model/PaperSettings.h"
#include "references/InTextCitations.h"

#include <QList>
#include <QString>
#include <QStringView>
#include <memory>
#include <optional>
#include <set>

namespace lumivarka::DocumentExporter {

struct PrepareOptions {
    // Write "[#id]" out as label and number (the exporters that do not
    // resolve references while rendering).
    bool resolveCrossReferences = true;
    // Abstracts in these languages are left out; nothing means the PDF
    // exclusions of the settings, an empty set keeps every abstract.
    std::optional<std::set<DocumentLanguage>> excludedAbstractLanguages;
    bool includeSupplements = true;
    // Supplement references and the supplements section link to the files of
    // a folder export's "supplements" folder.
    bool linkSupplementFiles = false;
    // Footnote definitions stay text (see FootnoteDefinitions.h): for the
    // exports that render the text rather than hand on Markdown.
    bool footnotesAsText = false;
    // Curly quotes and dashes in the parse a writer walks (prepareParts()),
    // which also gives the contents and lists; prepare() always reads with
    // them.
    bool smartPunctuation = true;
};

// The manuscript read once, for every step that follows: code cells removed,
// values written out (footnote definitions as text when asked), the
// abstracts taken out of the body, and the one parse of that text the
// preparation takes its structure from.
struct Reading {
    QString text; // code removed, values written
    QString body; // `text` without the abstracts' lines
    QList<AbstractSection> abstracts; // those kept, as written; the paper's language first
    bool hadAbstracts = false; // kept or not
    // Every cited key once, in citation order, the kept abstracts' first: the
    // numeric styles number an abstract's citations before the body's.
    QStringList keys;
    // The parse of `text` (protected spans whole, source positions), whose
    // lines are those of `text`; null where a pre-pass joined lines or it was
    // not asked for, and then each step reads the body for itself. A writer
    // may put its words into it (markdown/DocumentChanges.h).
    std::shared_ptr<markdown::Document> parse;
    QList<LineRange> abstractLines; // lines of `text` the abstracts took

    // Whether a top-level block of `parse` belongs to the body.
    bool isBody(markdown::Node block) const;
};
// `keepParse`: whether `parse` is wanted; without it the abstracts come from
// a plainer parse, which costs less than the one the structure needs.
// `smartPunctuation`: that of `parse`.
Reading read(QStringView manuscript, const PaperSettings& settings,
    const std::set<DocumentLanguage>& excludedAbstractLanguages, bool footnotesAsText, bool keepParse,
    bool smartPunctuation = true);

// The prepared text: title line, title block, contents, lists, body,
// contributors, references and supplements, those present joined by blank
// lines, ending in one line feed.
QString prepare(QStringView manuscript, const PaperSettings& settings, const PrepareOptions& options);

// The prepared text with the abstracts it kept, as written (values in,
// citations not yet formatted), for a caller that describes them elsewhere
// and should not read the manuscript again to find them.
struct Prepared {
    QString text;
    QList<AbstractSection> abstracts;
};
Prepared prepareWithAbstracts(QStringView manuscript, const PaperSettings& settings, const PrepareOptions& options);

// What the preparation writes into the body's text, for a writer that walks
// the body in the reading's parse instead of parsing the prepared text again:
// the citations of a run of text, and the section number before a heading.
class BodyWriting {
public:
    BodyWriting() = default;
    // `lineNumbers`: the section number of each line of the parsed text
    // (index: line - 1), empty for a line that is no numbered heading.
    // `citations` writes a run as text; `markup`, where a writer puts
    // citations in as its own markup (links), writes it so, and its text
    // without the markup is what `citations` writes.
    BodyWriting(QStringList keys, QList<Reference> references, CitationFormatter::RunRenderer citations,
        QStringList lineNumbers, CitationFormatter::RunRenderer markup = {});

    // `text` (a run of text of the parse, payloads and all, or a caption or
    // heading taken from it) with its citations written as text, as in the
    // prepared body.
    QString cited(const QString& text) const;

    // The same cut around each run of citations, which comes as the markup
    // writes it where there is one.
    struct Piece {
        QString text;
        bool markup = false; // a run of citations in the writer's markup
    };
    QList<Piece> citedPieces(const QString& text) const;

    // "1.2" for a numbered heading of the parse, empty otherwise.
    QString sectionNumber(markdown::Node heading) const;

private:
    QStringList m_keys;
    QList<Reference> m_references;
    CitationFormatter::RunRenderer m_citations;
    CitationFormatter::RunRenderer m_markup;
    QStringList m_lineNumbers;
};

// The prepared paper in three parts: the Markdown before the body (title
// line, title block, contents, lists) and after it (contributors, references,
// supplements), each joined as prepare() joins them, and the body as the one
// reading's parse holds it. prepare()'s text is the three joined by blank
// lines. Where `options` writes references out, the front and back have
// them written and `numbers` gives the body's.
struct PreparedParts {
    QString front;
    QString back;
    QList<AbstractSection> abstracts; // as in Prepared
    Reading reading; // its parse is never null
    BodyWriting body;
    QMap<QString, int> numbers; // each element id's number, where references are written out
};
// Nothing where the reading has no parse of its own (a pre-pass joined
// lines): then prepare() it is.
std::optional<PreparedParts> prepareParts(
    QStringView manuscript, const PaperSettings& settings, const PrepareOptions& options);

// prepare()'s text in its three parts, the body as text (the front and back
// as in PreparedParts), with the reading it was written from and the
// numbers its references were written with: for a writer that finds the
// blocks of the text in that reading instead of parsing the text again.
// prepare()'s text is the three, those present, joined by blank lines, and a
// line feed. Nothing where the reading has no parse of its own.
struct PreparedText {
    QString front;
    QString body;
    QString back;
    Reading reading; // its parse is never null
    QMap<QString, int> numbers;
};
std::optional<PreparedText> prepareWithReading(
    QStringView manuscript, const PaperSettings& settings, const PrepareOptions& options);

// The non-author contributors as "## " sections for the end of the document;
// empty for a study protocol, whose title block carries them.
QString contributorsSection(const PaperSettings& settings);

} // namespace lumivarka::DocumentExporter
