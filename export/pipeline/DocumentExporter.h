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
    // not asked for, and then each step reads the body for itself.
    std::shared_ptr<const markdown::Document> parse;
    QList<LineRange> abstractLines; // lines of `text` the abstracts took

    // Whether a top-level block of `parse` belongs to the body.
    bool isBody(markdown::Node block) const;
};
// `keepParse`: whether `parse` is wanted; without it the abstracts come from
// a plainer parse, which costs less than the one the structure needs.
Reading read(QStringView manuscript, const PaperSettings& settings,
    const std::set<DocumentLanguage>& excludedAbstractLanguages, bool footnotesAsText, bool keepParse);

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

// The non-author contributors as "## " sections for the end of the document;
// empty for a study protocol, whose title block carries them.
QString contributorsSection(const PaperSettings& settings);

} // namespace lumivarka::DocumentExporter
