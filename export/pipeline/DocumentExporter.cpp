/*
 * Turns a manuscript and its settings into Markdown, whole or in three parts. read() prepares the
 * text, takes the abstracts out and may keep one parse; assemble() then formats citations, numbers
 * sections, gathers headings, lists and element numbers, and fills front, body and back. The order
 * matters: isBody() and the line numbers index lines of the read text, and element numbers must be
 * gathered before references are written out. BodyWriting hands the citation and heading work to a
 * writer that walks the parse itself.
 */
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
    // The last argument leaves the sponsor out. Without investigators or collaborators the result
    // is empty, and assemble() then adds no part for it.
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
    const std::set<DocumentLanguage>& excludedAbstractLanguages, bool footnotesAsText, bool keepParse,
    bool smartPunctuation)
{
    Reading reading;
    // The text must be final before the abstracts are located: the parse positions and
    // abstractLines both index its lines, and a later change of lines would shift them against
    // each other.
    reading.text = removeCodeCells(manuscript);
    reading.text = resolveInlineValues(reading.text, settings.computeCache.values, settings.computeCache.fields);
    if (footnotesAsText)
        reading.text = footnoteDefinitionsAsText(reading.text);

    // Citations and section numbers change words, never which lines begin a
    // block, so this one parse serves the abstracts and, later, the numbers,
    // headings and lists of the body.
    const QByteArray protectedText = keepParse ? internal::protectInlineMathUtf8(reading.text) : QByteArray();
    // isBody() and sectionNumber() use the parse's source lines as indexes into the text. When
    // protecting the formulas changed the lines, no parse is kept, and assemble() falls back to
    // parsing the body.
    if (keepParse && parseLinesAlign(reading.text, protectedText)) {
        auto parsed = markdown::Document::parse(
            std::string_view(protectedText.constData(), static_cast<std::size_t>(protectedText.size())),
            {.sourcePositions = true, .smartPunctuation = smartPunctuation});
        if (parsed)
            reading.parse = std::make_shared<markdown::Document>(std::move(*parsed));
    }
    ExtractedAbstracts extracted = reading.parse ? extractAbstracts(reading.text, *reading.parse, settings.language)
                                                 : extractAbstracts(reading.text, settings.language);
    reading.body = std::move(extracted.body);
    // Taken before the exclusions are applied, so the title block can tell a paper without
    // abstracts from one whose abstracts were all left out.
    reading.hadAbstracts = !extracted.abstracts.isEmpty();
    reading.abstractLines = std::move(extracted.lineRanges);
    QStringList citedTexts;
    for (AbstractSection& section : extracted.abstracts) {
        // An excluded abstract adds nothing to citedTexts either, so a source cited only there
        // gets no key and takes no number.
        if (excludedAbstractLanguages.contains(section.language))
            continue;
        citedTexts.append(section.text);
        reading.abstracts.append(std::move(section));
    }
    citedTexts.append(reading.body);
    // The order of joining sets the order of the keys: an abstract citing b and a body citing a,
    // then b, give b, a.
    reading.keys = CitationFormatter::uniqueCitedKeys(citedTexts.join(u'\n'));
    return reading;
}

namespace {

// The number each line of the reading's text gets, from the numbers of the
// body's lines: the abstracts' lines get none.
QStringList textLineNumbers(const Reading& reading, const QStringList& bodyNumbers)
{
    // One more than the line feeds, since the last line has none: "a\nb" is two lines.
    const qsizetype lineCount = reading.text.count(u'\n') + 1;
    QStringList numbers(lineCount);
    qsizetype bodyLine = 0;
    // Relies on the body being the text's lines minus the abstracts' ranges, in the same order.
    // With five lines, the range [0, 2) and body numbers "1", "", "2", the result is "", "", "1",
    // "", "2". Lines left when the body's numbers run out stay empty.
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

BodyWriting::BodyWriting(QStringList keys, QList<Reference> references, CitationFormatter::RunRenderer citations,
    QStringList lineNumbers, CitationFormatter::RunRenderer markup)
    : m_keys(std::move(keys))
    , m_references(std::move(references))
    , m_citations(std::move(citations))
    , m_markup(std::move(markup))
    , m_lineNumbers(std::move(lineNumbers))
{
}

namespace {

// A text run of the parse holds its citations as the pre-pass's payloads;
// they are written back as the manuscript holds them, formulas and
// references left as payloads for the writer.
QString citationsAsWritten(const QString& text)
{
    if (!text.contains(QChar(internal::payloadOpen)))
        return text;
    QString out;
    out.reserve(text.size());
    qsizetype at = 0;
    while (at < text.size()) {
        const qsizetype open = text.indexOf(QChar(internal::payloadOpen), at);
        const qsizetype close = open < 0 ? -1 : text.indexOf(QChar(internal::payloadClose), open + 1);
        // Without a further complete payload the rest is copied unchanged, which also ends the
        // loop for ordinary text after the last one.
        if (close < 0) {
            out += QStringView(text).sliced(at);
            break;
        }
        out += QStringView(text).sliced(at, open - at);
        const QStringView payload = QStringView(text).sliced(open + 1, close - open - 1);
        // The leading "@" marks a citation; its decoded content goes back between "[@" and "]",
        // the form formatCitations() is given. Other payloads keep their marks, so the writer can
        // still recognise them.
        if (payload.startsWith(u'@'))
            out += u"[@"_s + internal::decodePayload(payload.sliced(1)) + u']';
        else
            out += QStringView(text).sliced(open, close - open + 1);
        at = close + 1;
    }
    return out;
}

} // namespace

QString BodyWriting::cited(const QString& text) const
{
    const QString written = citationsAsWritten(text);
    // A default-constructed BodyWriting has no renderer, so its citations come back as the
    // manuscript has them.
    if (!m_citations || !written.contains(u"[@"_s))
        return written;
    return CitationFormatter::formatCitations(written, m_keys, m_references, m_citations);
}

QList<BodyWriting::Piece> BodyWriting::citedPieces(const QString& source) const
{
    const QString text = citationsAsWritten(source);
    // The result has at least one piece here, even for an empty text, so a caller gets the plain
    // case in the same form as the cut one.
    if (!m_markup || !text.contains(u"[@"_s))
        return {Piece{cited(text), false}};
    // Each run is written between two noncharacters, which no text holds
    // where it matters; a text that holds them gets its citations as text.
    constexpr char16_t open = u'\uFDD0';
    constexpr char16_t close = u'\uFDD1';
    if (text.contains(QChar(open)) || text.contains(QChar(close)))
        return {Piece{cited(text), false}};
    // The marks survive formatting and show where each run begins and ends. "See [@a]." becomes
    // "See ", the open mark, the markup, the close mark and ".", which the loop below cuts into
    // three pieces with only the middle one flagged as markup.
    const QString marked = CitationFormatter::formatCitations(
        text, m_keys, m_references, [this](const QList<CitationFormatter::RunItem>& items) {
            return QChar(open) + m_markup(items) + QChar(close);
        });
    QList<Piece> pieces;
    qsizetype at = 0;
    while (at < marked.size()) {
        const qsizetype start = marked.indexOf(QChar(open), at);
        if (start < 0) {
            pieces.append(Piece{marked.mid(at), false});
            break;
        }
        // A run at the very start, or right after another, has no text before it, and no empty
        // piece is added.
        if (start > at)
            pieces.append(Piece{marked.mid(at, start - at), false});
        qsizetype end = marked.indexOf(QChar(close), start + 1);
        if (end < 0)
            end = marked.size();
        pieces.append(Piece{marked.mid(start + 1, end - start - 1), true});
        // Steps over the close mark, so neither mark reaches a piece.
        at = end + 1;
    }
    return pieces;
}

QString BodyWriting::sectionNumber(markdown::Node heading) const
{
    const qsizetype line = heading.sourceRange().start.line - 1;
    // The list is empty when sections are not numbered or there was no parse, so the bounds check
    // gives an empty number instead of reading past the end.
    return line >= 0 && line < m_lineNumbers.size() ? m_lineNumbers[line] : QString();
}

namespace {

// What prepare() writes, in its three parts, with what a writer needs to
// render the body from the reading instead of from the text.
struct Assembly {
    QStringList front;
    // Stays empty when a tree-walking writer has its parse; that writer sets the body from the
    // reading.
    QString body;
    QStringList back;
    QList<AbstractSection> abstracts;
    Reading reading;
    // Filled only with section numbering on and a parse at hand; indexed by line of the reading's
    // text, abstracts included.
    QStringList lineNumbers;
    // Filled only when the body holds references to write out.
    QMap<QString, int> numbers;
};

// `forTree`: for a writer that walks the reading's parse, which writes the
// body itself; `keepParse`: the parse is wanted whatever the paper needs.
Assembly assemble(QStringView manuscript, const PaperSettings& settings, const PrepareOptions& options, bool forTree,
    bool keepParse = false)
{
    const std::set<DocumentLanguage>& excluded = options.excludedAbstractLanguages
        ? *options.excludedAbstractLanguages
        : settings.pdfExcludedAbstractLanguages;
    // The structure is read only for references to write out, contents or
    // lists; a value written out that brings a reference is read after all.
    // A writer that walks the reading's parse always wants it.
    const bool wantsStructure = forTree || keepParse || (options.resolveCrossReferences && manuscript.contains(u"[#"_s))
        || settings.includeTableOfContents || settings.includeFigureTableLists;
    Assembly assembly;
    assembly.reading = read(
        manuscript, settings, excluded, options.footnotesAsText, wantsStructure, !forTree || options.smartPunctuation);
    const Reading& reading = assembly.reading;
    const QStringList& keys = reading.keys;
    // Holds the settings by reference, which is enough because it is used only within this call.
    const CitationFormatter::RunRenderer renderer
        = [&settings](const QList<CitationFormatter::RunItem>& items) { return renderCitationRun(items, settings); };
    const auto cited = [&](const QString& piece) {
        return CitationFormatter::formatCitations(piece, keys, settings.references, renderer);
    };

    // A writer that walks the parse formats the body's citations itself.
    QString body = forTree && reading.parse ? QString() : cited(reading.body);
    // Numbering goes by lines and leaves references alone, so it can come
    // first; then the reading gives the element numbers, the headings and the
    // lists, and references are written out in the body and in what was taken
    // from it.
    QStringList& lineNumbers = assembly.lineNumbers;
    if (settings.numberSections) {
        // sectionNumbers() goes by the body's lines, while the parse covers the abstracts too, so
        // the numbers are spread over the full text before headings look theirs up.
        if (reading.parse)
            lineNumbers = textLineNumbers(reading, sectionNumbers(reading.body));
        if (!body.isEmpty())
            body = numberSections(body);
    }
    // Tests the body as read, not the raw manuscript as above, so a reference brought in by a
    // written-out value counts here.
    const bool resolves = options.resolveCrossReferences && reading.body.contains(u"[#"_s);
    const bool needsStructure = resolves || settings.includeTableOfContents || settings.includeFigureTableLists;
    const DocumentLabels labels = documentLabels(settings);

    QMap<QString, int>& numbers = assembly.numbers;
    std::optional<QList<HeadingInfo>> headings;
    std::optional<QString> lists;
    if (needsStructure && reading.parse) {
        // The parse still contains the abstracts. This filter keeps their figures, tables and
        // headings out of the numbering, the contents and the lists.
        const auto inBody = [&reading](markdown::Node block) { return reading.isBody(block); };
        if (resolves)
            numbers = ExportDocument::read(*reading.parse, inBody).numbers();
        if (settings.includeTableOfContents) {
            headings = collectHeadings(*reading.parse, inBody, lineNumbers);
            // The parse was made before citations were formatted, so headings and lists taken from
            // it need formatting here.
            for (HeadingInfo& heading : *headings)
                heading.text = cited(heading.text);
        }
        if (settings.includeFigureTableLists)
            lists = cited(figureAndTableLists(*reading.parse, labels, inBody));
    } else if (needsStructure) {
        // This body already has its citations and section numbers written in, so headings and
        // lists are used as they come, unlike in the branch above. If the parse fails, the numbers
        // stay empty, references become "?" and contents and lists are left out.
        if (auto parsed = internal::parseProtected(body, {.sourcePositions = false, .smartPunctuation = true})) {
            if (resolves)
                numbers = ExportDocument::read(*parsed).numbers();
            if (settings.includeTableOfContents)
                headings = collectHeadings(*parsed);
            if (settings.includeFigureTableLists)
                lists = figureAndTableLists(*parsed, labels);
        }
    }
    // Reads the number map by reference, so it may be called only after the branches above have
    // filled it.
    const auto resolved = [&](const QString& piece) {
        return options.resolveCrossReferences
            ? resolveCrossReferences(piece, numbers, settings, options.linkSupplementFiles)
            : piece;
    };

    const auto add = [](QStringList& pieces, const QString& piece) {
        // An empty piece would still get its separator when the parts are joined and leave surplus
        // blank lines.
        if (!piece.isEmpty())
            pieces.append(piece);
    };
    const QString title = unicode::trimmingWhitespaceAndNewlines(settings.titlePage.title);
    if (!title.isEmpty())
        assembly.front.append(u"# "_s + settingsText(title));

    assembly.abstracts = reading.abstracts;
    QList<AbstractSection> kept = reading.abstracts;
    // Only this copy gets formatted citations for the title block; assembly.abstracts keeps the
    // wording as written for the caller.
    for (AbstractSection& section : kept)
        section.text = cited(section.text);
    add(assembly.front, titlePageBlock(settings.titlePage, labels, kept, reading.hadAbstracts));
    if (headings)
        add(assembly.front,
            resolved(tableOfContents(*headings, settings.numberSections, exportLabels(settings.language).contents)));
    if (lists)
        add(assembly.front, resolved(*lists));
    assembly.body = unicode::trimmingWhitespaceAndNewlines(resolved(body));
    add(assembly.back, contributorsSection(settings));
    // A numeric style gets its bibliography even with appendBibliography off, since its citations
    // are numbers that point into that list.
    if (settings.appendBibliography || CitationFormatter::isNumeric(settings.citationStyle))
        add(assembly.back, bibliographySection(keys, settings));
    if (options.includeSupplements)
        add(assembly.back, SupplementExport::section(settings, options.linkSupplementFiles));
    return assembly;
}

} // namespace

Prepared prepareWithAbstracts(QStringView manuscript, const PaperSettings& settings, const PrepareOptions& options)
{
    Assembly assembly = assemble(manuscript, settings, options, false);
    QStringList pieces = assembly.front;
    // Left out when empty for the same reason as in add(). With no parts at all the text is a
    // single line feed.
    if (!assembly.body.isEmpty())
        pieces.append(assembly.body);
    pieces.append(assembly.back);
    Prepared prepared;
    prepared.abstracts = std::move(assembly.abstracts);
    prepared.text = pieces.join(u"\n\n"_s) + u'\n';
    return prepared;
}

std::optional<PreparedText> prepareWithReading(
    QStringView manuscript, const PaperSettings& settings, const PrepareOptions& options)
{
    // The last argument asks for the parse even when the paper has no references, contents or
    // lists, because the result promises a reading with one.
    Assembly assembly = assemble(manuscript, settings, options, false, true);
    if (!assembly.reading.parse)
        return std::nullopt;
    PreparedText prepared;
    prepared.front = assembly.front.join(u"\n\n"_s);
    prepared.body = std::move(assembly.body);
    prepared.back = assembly.back.join(u"\n\n"_s);
    prepared.reading = std::move(assembly.reading);
    prepared.numbers = std::move(assembly.numbers);
    return prepared;
}

std::optional<PreparedParts> prepareParts(
    QStringView manuscript, const PaperSettings& settings, const PrepareOptions& options)
{
    Assembly assembly = assemble(manuscript, settings, options, true);
    if (!assembly.reading.parse)
        return std::nullopt;
    PreparedParts parts;
    parts.front = assembly.front.join(u"\n\n"_s);
    parts.back = assembly.back.join(u"\n\n"_s);
    parts.abstracts = std::move(assembly.abstracts);
    parts.numbers = std::move(assembly.numbers);
    // Copied before the reading is moved, since both the reading and the BodyWriting need the
    // keys.
    QStringList keys = assembly.reading.keys;
    parts.reading = std::move(assembly.reading);
    // The renderer copies the settings because the returned parts can outlive the caller's object;
    // a reference could dangle. No markup renderer is given, so citedPieces() returns its text as
    // one plain piece.
    parts.body = BodyWriting(
        std::move(keys), settings.references,
        [settings](const QList<CitationFormatter::RunItem>& items) { return renderCitationRun(items, settings); },
        std::move(assembly.lineNumbers));
    return parts;
}

} // namespace lumivarka::DocumentExporter
