#pragma once

// The texts by which a paper's supplements appear in its exports: the
// replacement of a cross-reference to a supplement, the Markdown
// supplementary-material section and the HTML list items. Pure functions of
// the settings; safe on any thread.
//
// A supplement's label is built by DocumentLabels::supplementLabel() with a
// no-break space, numbered by its 1-based position in the settings'
// `supplements`. `linkFiles` is set when the export carries the supplement
// files in a "supplements/" folder beside the document, under
// Supplement::exportFileName().

#include "model/PaperSettings.h"
#include "model/Supplement.h"

#include <QByteArray>
#include <QList>
#include <QLocale>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringView>

namespace lumivarka::SupplementExport {

struct Entry {
    QString id; // the anchor, "supp-" + slug
    QString label;
    QString title; // trimmed of white space and line breaks
    QString caption; // likewise; may be empty
    // The upper-cased file extension, ", " and the size ("CSV, 1.5 KB"); the
    // size alone when the file has no extension.
    QString fileFacts;

    friend bool operator==(const Entry&, const Entry&) = default;
};

// One entry per supplement, in list order, with sizes in the form of the
// paper's language.
QList<Entry> entries(const PaperSettings& settings);
// The entry of the supplement at 0-based `index`.
Entry entry(qsizetype index, const Supplement& supplement, const QLocale& locale, const PaperSettings& settings);

// What replaces a reference to `anchor`: the supplement's label, or the label
// with "?" for an anchor that names no supplement. With `linkFiles`, a known
// supplement's label becomes a Markdown link to its file.
QString reference(QStringView anchor, const PaperSettings& settings, bool linkFiles);

// "## " and the language's heading, then one markdownLine() per supplement,
// separated by blank lines; the empty text when the paper has no supplements.
QString section(const PaperSettings& settings, bool linkFiles);

// "**Label.** Title. Caption (FACTS)": every user text escaped by
// MarkdownEscaping, so that no character of a title or caption starts
// emphasis, a link, math or inline HTML; the line opens with the label, so
// no title starts a block. Line
// breaks inside title and caption become spaces: Markdown would read most of
// them as a space anyway, and the rest ("===" or "~~~" on a line of its own)
// would turn the paragraph into a heading or the rest of the document into
// code. With `linkFiles` the title links to the file of the supplement at
// `index`.
QString markdownLine(qsizetype index, const Entry& entry, bool linkFiles, const PaperSettings& settings);

// <li id="supp-…"><strong>Label.</strong> Title. Caption <span
// class="supplement-file">(FACTS)</span></li>, every inserted text escaped
// for HTML text and double-quoted attributes. An entry whose id is in
// `includedIDs` (its file comes with the export) has its title as a link of
// class "supp-open" to its anchor; any other gets the language's "provided
// separately" note after its facts.
QString htmlItem(const Entry& entry, const QSet<QString>& includedIDs, const PaperSettings& settings);

// The files of the folder exports: "supplements/" + exportFileName() for each
// supplement whose stored file is in `files` (stored name to bytes), numbered
// by its place in the list; a supplement without its file is left out and
// its number is not given to the next one.
QMap<QString, QByteArray> exportFiles(const PaperSettings& settings, const QMap<QString, QByteArray>& files);

} // namespace lumivarka::SupplementExport
