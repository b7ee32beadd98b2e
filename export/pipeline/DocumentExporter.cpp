#include "export/pipeline/DocumentExporter.h"

#include "export/AbstractSections.h"
#include "export/pipeline/CitationExport.h"
#include "export/pipeline/CodeCells.h"
#include "export/pipeline/ContributorLayout.h"
#include "export/pipeline/CrossReferences.h"
#include "export/pipeline/FootnoteDefinitions.h"
#include "export/pipeline/SectionStructure.h"
#include "export/pipeline/TitlePageBlock.h"
#include "model/LanguageLabels.h"
#include "model/SupplementExport.h"
#include "platform/Unicode.h"
#include "references/InTextCitations.h"

using namespace Qt::StringLiterals;

namespace lumivarka::DocumentExporter {

QString contributorsSection(const PaperSettings& settings)
{
    const TitlePage& titlePage = settings.titlePage;
    if (ContributorLayout::isStudyProtocol(ContributorLayout::articleTypeValue(titlePage)))
        return QString();
    QStringList blocks;
    for (const ContributorLayout::Group& group : ContributorLayout::groups(titlePage, documentLabels(settings), true))
        blocks.append(ContributorLayout::markdownBlock(group, true, QString()));
    return blocks.join(u"\n\n"_s);
}

QString prepare(QStringView manuscript, const PaperSettings& settings, const PrepareOptions& options)
{
    QString text = removeCodeCells(manuscript);
    text = resolveInlineValues(text, settings.computeCache.values, settings.computeCache.fields);
    if (options.footnotesAsText)
        text = footnoteDefinitionsAsText(text);

    ExtractedAbstracts extracted = extractAbstracts(text, settings.language);
    const bool hadAbstracts = !extracted.abstracts.isEmpty();
    const std::set<DocumentLanguage>& excluded = options.excludedAbstractLanguages
        ? *options.excludedAbstractLanguages
        : settings.pdfExcludedAbstractLanguages;
    QList<AbstractSection> kept;
    for (const AbstractSection& section : extracted.abstracts) {
        if (!excluded.contains(section.language))
            kept.append(section);
    }

    // Abstracts first: the numeric styles number their citations before the
    // body's, and a left-out abstract's citations take no number.
    QStringList citedTexts;
    for (const AbstractSection& section : kept)
        citedTexts.append(section.text);
    citedTexts.append(extracted.body);
    const QStringList keys = CitationFormatter::uniqueCitedKeys(citedTexts.join(u'\n'));
    const CitationFormatter::RunRenderer renderer
        = [&settings](const QList<CitationFormatter::RunItem>& items) { return renderCitationRun(items, settings); };

    QString body = CitationFormatter::formatCitations(extracted.body, keys, settings.references, renderer);
    if (options.resolveCrossReferences)
        body = resolveCrossReferences(body, settings, options.linkSupplementFiles);
    if (settings.numberSections)
        body = numberSections(body);

    QStringList pieces;
    const auto add = [&pieces](const QString& piece) {
        if (!piece.isEmpty())
            pieces.append(piece);
    };
    const QString title = unicode::trimmingWhitespaceAndNewlines(settings.titlePage.title);
    if (!title.isEmpty())
        pieces.append(u"# "_s + settingsText(title));

    for (AbstractSection& section : kept)
        section.text = CitationFormatter::formatCitations(section.text, keys, settings.references, renderer);
    const DocumentLabels labels = documentLabels(settings);
    add(titlePageBlock(settings.titlePage, labels, kept, hadAbstracts));
    if (settings.includeTableOfContents)
        add(tableOfContents(body, settings.numberSections, exportLabels(settings.language).contents));
    if (settings.includeFigureTableLists)
        add(figureAndTableLists(body, labels));
    add(unicode::trimmingWhitespaceAndNewlines(body));
    add(contributorsSection(settings));
    if (settings.appendBibliography || CitationFormatter::isNumeric(settings.citationStyle))
        add(bibliographySection(keys, settings));
    if (options.includeSupplements)
        add(SupplementExport::section(settings, options.linkSupplementFiles));
    return pieces.join(u"\n\n"_s) + u'\n';
}

} // namespace lumivarka::DocumentExporter
