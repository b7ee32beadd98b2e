#include "export/pipeline/DocumentExporter.h"

#include "export/pipeline/CitationExport.h"
#include "export/pipeline/CodeCells.h"
#include "export/pipeline/ContributorLayout.h"
#include "export/pipeline/CrossReferences.h"
#include "export/pipeline/ExportDocument.h"
#include "export/pipeline/FootnoteDefinitions.h"
#include "export/pipeline/SectionStructure.h"
#include "export/pipeline/TitlePageBlock.h"
#include "manuscript/AbstractSections.h"
#include "manuscript/ProtectedSpans.h"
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
    return prepareWithAbstracts(manuscript, settings, options).text;
}

Prepared prepareWithAbstracts(QStringView manuscript, const PaperSettings& settings, const PrepareOptions& options)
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
    // Numbering goes by lines and leaves references alone, so it can come
    // first; then one reading of the body gives the element numbers, the
    // headings and the lists, and references are written out in the body and
    // in what was taken from it.
    if (settings.numberSections)
        body = numberSections(body);
    const bool resolves = options.resolveCrossReferences && body.contains(u"[#"_s);
    std::optional<markdown::Document> reading;
    if (resolves || settings.includeTableOfContents || settings.includeFigureTableLists) {
        if (auto parsed = internal::parseProtected(body, {.sourcePositions = false, .smartPunctuation = true}))
            reading = std::move(*parsed);
    }
    const QMap<QString, int> numbers
        = resolves && reading ? ExportDocument::read(*reading).numbers() : QMap<QString, int>();
    const auto resolved = [&](const QString& piece) {
        return options.resolveCrossReferences
            ? resolveCrossReferences(piece, numbers, settings, options.linkSupplementFiles)
            : piece;
    };

    QStringList pieces;
    const auto add = [&pieces](const QString& piece) {
        if (!piece.isEmpty())
            pieces.append(piece);
    };
    const QString title = unicode::trimmingWhitespaceAndNewlines(settings.titlePage.title);
    if (!title.isEmpty())
        pieces.append(u"# "_s + settingsText(title));

    Prepared prepared;
    prepared.abstracts = kept;
    for (AbstractSection& section : kept)
        section.text = CitationFormatter::formatCitations(section.text, keys, settings.references, renderer);
    const DocumentLabels labels = documentLabels(settings);
    add(titlePageBlock(settings.titlePage, labels, kept, hadAbstracts));
    if (settings.includeTableOfContents && reading)
        add(resolved(tableOfContents(
            collectHeadings(*reading), settings.numberSections, exportLabels(settings.language).contents)));
    if (settings.includeFigureTableLists && reading)
        add(resolved(figureAndTableLists(*reading, labels)));
    add(unicode::trimmingWhitespaceAndNewlines(resolved(body)));
    add(contributorsSection(settings));
    if (settings.appendBibliography || CitationFormatter::isNumeric(settings.citationStyle))
        add(bibliographySection(keys, settings));
    if (options.includeSupplements)
        add(SupplementExport::section(settings, options.linkSupplementFiles));
    prepared.text = pieces.join(u"\n\n"_s) + u'\n';
    return prepared;
}

} // namespace lumivarka::DocumentExporter
