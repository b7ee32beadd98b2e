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

bool Reading::isBody(markdown::Node block) const
{
    const qsizetype line = block.sourceRange().start.line - 1;
    for (const LineRange& range : abstractLines) {
        if (line >= range.lowerBound && line < range.upperBound)
            return false;
    }
    return true;
}

Reading read(QStringView manuscript, const PaperSettings& settings,
    const std::set<DocumentLanguage>& excludedAbstractLanguages, bool footnotesAsText, bool keepParse)
{
    Reading reading;
    reading.text = removeCodeCells(manuscript);
    reading.text = resolveInlineValues(reading.text, settings.computeCache.values, settings.computeCache.fields);
    if (footnotesAsText)
        reading.text = footnoteDefinitionsAsText(reading.text);

    // Citations and section numbers change words, never which lines begin a
    // block, so this one parse serves the abstracts and, later, the numbers,
    // headings and lists of the body.
    const QByteArray protectedText = keepParse ? internal::protectInlineMathUtf8(reading.text) : QByteArray();
    if (keepParse && parseLinesAlign(reading.text, protectedText)) {
        auto parsed = markdown::Document::parse(
            std::string_view(protectedText.constData(), static_cast<std::size_t>(protectedText.size())),
            {.sourcePositions = true, .smartPunctuation = true});
        if (parsed)
            reading.parse = std::make_shared<const markdown::Document>(std::move(*parsed));
    }
    ExtractedAbstracts extracted = reading.parse ? extractAbstracts(reading.text, *reading.parse, settings.language)
                                                 : extractAbstracts(reading.text, settings.language);
    reading.body = std::move(extracted.body);
    reading.hadAbstracts = !extracted.abstracts.isEmpty();
    reading.abstractLines = std::move(extracted.lineRanges);
    QStringList citedTexts;
    for (AbstractSection& section : extracted.abstracts) {
        if (excludedAbstractLanguages.contains(section.language))
            continue;
        citedTexts.append(section.text);
        reading.abstracts.append(std::move(section));
    }
    citedTexts.append(reading.body);
    reading.keys = CitationFormatter::uniqueCitedKeys(citedTexts.join(u'\n'));
    return reading;
}

namespace {

// The number each line of the reading's text gets, from the numbers of the
// body's lines: the abstracts' lines get none.
QStringList textLineNumbers(const Reading& reading, const QStringList& bodyNumbers)
{
    const qsizetype lineCount = reading.text.count(u'\n') + 1;
    QStringList numbers(lineCount);
    qsizetype bodyLine = 0;
    for (qsizetype line = 0; line < lineCount && bodyLine < bodyNumbers.size(); ++line) {
        bool inAbstract = false;
        for (const LineRange& range : reading.abstractLines)
            inAbstract = inAbstract || (line >= range.lowerBound && line < range.upperBound);
        if (!inAbstract)
            numbers[line] = bodyNumbers[bodyLine++];
    }
    return numbers;
}

} // namespace

Prepared prepareWithAbstracts(QStringView manuscript, const PaperSettings& settings, const PrepareOptions& options)
{
    const std::set<DocumentLanguage>& excluded = options.excludedAbstractLanguages
        ? *options.excludedAbstractLanguages
        : settings.pdfExcludedAbstractLanguages;
    // The structure is read only for references to write out, contents or
    // lists; a value written out that brings a reference is read after all.
    const bool wantsStructure = (options.resolveCrossReferences && manuscript.contains(u"[#"_s))
        || settings.includeTableOfContents || settings.includeFigureTableLists;
    const Reading reading = read(manuscript, settings, excluded, options.footnotesAsText, wantsStructure);
    const QStringList& keys = reading.keys;
    const CitationFormatter::RunRenderer renderer
        = [&settings](const QList<CitationFormatter::RunItem>& items) { return renderCitationRun(items, settings); };
    const auto cited = [&](const QString& piece) {
        return CitationFormatter::formatCitations(piece, keys, settings.references, renderer);
    };

    QString body = cited(reading.body);
    // Numbering goes by lines and leaves references alone, so it can come
    // first; then the reading gives the element numbers, the headings and the
    // lists, and references are written out in the body and in what was taken
    // from it.
    QStringList lineNumbers;
    if (settings.numberSections) {
        if (reading.parse)
            lineNumbers = textLineNumbers(reading, sectionNumbers(body));
        body = numberSections(body);
    }
    const bool resolves = options.resolveCrossReferences && body.contains(u"[#"_s);
    const bool needsStructure = resolves || settings.includeTableOfContents || settings.includeFigureTableLists;
    const DocumentLabels labels = documentLabels(settings);

    QMap<QString, int> numbers;
    std::optional<QList<HeadingInfo>> headings;
    std::optional<QString> lists;
    if (needsStructure && reading.parse) {
        const auto inBody = [&reading](markdown::Node block) { return reading.isBody(block); };
        if (resolves)
            numbers = ExportDocument::read(*reading.parse, inBody).numbers();
        if (settings.includeTableOfContents) {
            headings = collectHeadings(*reading.parse, inBody, lineNumbers);
            for (HeadingInfo& heading : *headings)
                heading.text = cited(heading.text);
        }
        if (settings.includeFigureTableLists)
            lists = cited(figureAndTableLists(*reading.parse, labels, inBody));
    } else if (needsStructure) {
        if (auto parsed = internal::parseProtected(body, {.sourcePositions = false, .smartPunctuation = true})) {
            if (resolves)
                numbers = ExportDocument::read(*parsed).numbers();
            if (settings.includeTableOfContents)
                headings = collectHeadings(*parsed);
            if (settings.includeFigureTableLists)
                lists = figureAndTableLists(*parsed, labels);
        }
    }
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
    prepared.abstracts = reading.abstracts;
    QList<AbstractSection> kept = reading.abstracts;
    for (AbstractSection& section : kept)
        section.text = cited(section.text);
    add(titlePageBlock(settings.titlePage, labels, kept, reading.hadAbstracts));
    if (headings)
        add(resolved(tableOfContents(*headings, settings.numberSections, exportLabels(settings.language).contents)));
    if (lists)
        add(resolved(*lists));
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
