#pragma once

// Citations as links into the references list of the article page, the list
// itself, and the linking of bare web addresses and DOIs in its entries. The
// links and the list items meet through the anchor "ref-" + citation key.

#include "export/pipeline/CitationExport.h"
#include "model/PaperSettings.h"
#include "references/InTextCitations.h"

#include <QString>
#include <QStringList>

namespace lumivarka::HTMLExporter {

// For CitationFormatter::formatCitations: each run written by citationRun().
CitationFormatter::RunRenderer citationRenderer(const PaperSettings& settings);

// One citation: a link whose text holds the enclosing brackets. Several: the
// bare labels linked, enclosed in a <span class="cite-group">.
QString citationRun(const QList<CitationFormatter::RunItem>& items, const PaperSettings& settings);

// The unnumbered "References" heading and an ordered list of the entries of
// the cited keys; empty without keys.
QString referencesSection(const QStringList& keys, const PaperSettings& settings);
QString referenceItem(const DocumentExporter::BibliographyEntry& entry);

// A short Markdown text rendered without its enclosing paragraph.
QString inlineMarkdownHTML(const QString& markdown);

// Bare http(s) addresses and "doi:10...." linked in the text between tags; a
// text that already holds a link is returned as it is.
QString autolinkOutsideTags(const QString& html);
// One pass over a segment without tags, so a link never lands inside the
// address of another.
QString autolink(const QString& segment);

} // namespace lumivarka::HTMLExporter
