/*
 * Turns a manuscript and its settings into PDF bytes. render reads the prepared Markdown into one
 * styled document, lets the design pass reshape it, puts the front prefix on top and hands the
 * result to the page renderer with the chrome. Styles with several columns or a margin column get
 * the text as two documents, split at the first heading after the title. exportPDF then joins the
 * supplements to the pages, while the preview stops at render. The order inside render matters,
 * because each insertion moves the positions that later steps read.
 */
#include "export/pdf/PDFExporter.h"

#include "brands/BrandFontLibrary.h"
#include "export/pdf/PDFChrome.h"
#include "export/pdf/PDFDesignPass.h"
#include "export/pdf/PDFFonts.h"
#include "export/pdf/PDFMath.h"
#include "export/pdf/PDFPages.h"
#include "export/pdf/PrintedBody.h"
#include "export/pdf/SupplementAppendix.h"
#include "export/pipeline/CitationExport.h"
#include "export/pipeline/DocumentExporter.h"
#include "export/pipeline/PreprintStamp.h"
#include "manuscript/ExportSafety.h"
#include "model/PDFStyleParameters.h"
#include "richtext/AttachmentRegistry.h"
#include "richtext/AttachmentRendering.h"
#include "richtext/MarkdownRichText.h"
#include "richtext/ReadPiece.h"

#include <QTextCursor>
#include <QTextDocument>

#include <memory>

using namespace Qt::StringLiterals;

namespace lumivarka::pdf::PDFExporter {

namespace {

QColor color(const PrintInk& ink)
{
    return QColor::fromRgbF(float(ink.red), float(ink.green), float(ink.blue));
}

// The text from `from` to `to` as a document of its own, formats kept.
std::unique_ptr<QTextDocument> part(const QTextDocument& text, int from, int to, const PaperTheme& theme)
{
    std::unique_ptr<QTextDocument> copy(text.clone());
    // A clone keeps the characters' attachment ids but not the registry they
    // name; ids count up from 1 without gaps, so adding in order keeps them.
    if (const AttachmentRegistry* source = AttachmentRegistry::find(&text)) {
        AttachmentRegistry& target = AttachmentRegistry::of(*copy);
        for (AttachmentID id = 1; id <= source->count(); ++id) {
            const AttachmentID added = target.add(source->attachment(id));
            Q_ASSERT(added == id);
        }
    }
    // Handlers are registered on a document's own layout, so the copy needs its own set.
    installPDFAttachmentHandlers(*copy, theme);
    QTextCursor cursor(copy.get());
    // The tail goes first because cutting the start would move it: with `from` 10 and `to` 30, the
    // end would then sit at 20.
    cursor.setPosition(to);
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    cursor.setPosition(0);
    cursor.setPosition(from, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    return copy;
}

// A painter that cannot open the writer leaves no bytes; that is the only way
// drawing the pages fails.
std::expected<QByteArray, ExportError> drawn(QByteArray pages)
{
    if (pages.isEmpty())
        return std::unexpected(ExportError{u"The PDF couldn't be written: its pages could not be drawn."_s});
    return pages;
}

} // namespace

PaperTheme theme(const PaperSettings& settings)
{
    const PDFStyleParameters parameters = PDFStyleParameters::forStyle(settings.pdfStyle);
    const std::optional<PrintInk> paperInk = settings.headingInk(settings.pdfStyle);
    const ExportFontNames faces = exportFontNames(settings, true, false);

    PaperTheme theme(settings.typeface, std::nullopt, DocumentLabels::standard());
    theme.rendersInteractiveChrome = false;
    theme.labels = documentLabels(settings);
    theme.bodyPointSize = 12;
    theme.headingPointSizes = QList<double>(parameters.headingPointSizes.begin(), parameters.headingPointSizes.end());
    theme.bodyLineHeightMultiple = lineSpacingMeasures(settings.lineSpacing).multiple;
    theme.bodyParagraphSpacing = parameters.bodyParagraphSpacing;
    theme.headingSpacingScale = parameters.headingSpacingScale;
    // Names the substitute family where the face itself isn't installed, so the text is measured
    // and drawn with a family that is there, if either is.
    theme.explicitFontName = installedFamily(faces.body);
    if (faces.heading)
        theme.explicitHeadingFontName = installedFamily(*faces.heading);
    theme.explicitForegroundColor = QColor(Qt::black);
    // The paper's own heading ink wins over the style's; with neither, the theme's heading colour
    // is left as it was.
    if (const auto ink = paperInk ? paperInk : parameters.headingInk)
        theme.explicitHeadingColor = color(*ink);
    QuoteParameters quote = parameters.quote;
    // The paper's ink only recolours a rule the style already has; a style without a quote rule
    // doesn't gain one.
    if (quote.rule && paperInk)
        quote.rule = paperInk;
    theme.quoteParameters = quote;
    theme.captionsInMargin = settings.pdfStyle == PDFStyle::margin;
    const ColumnGeometry columns{
        parameters.columns, parameters.columnGutter, parameters.marginWidth, parameters.marginGutter};
    const double textWidth = pageSize(settings.paperSize).width() - 2 * pageMargin;
    // A figure may be no wider than one column, and no wider than 440 even when the column is.
    theme.figureMaxWidth = std::min(440.0, columns.columnWidth(textWidth));
    theme.tableMaxHeight = pageSize(settings.paperSize).height() - 2 * pageMargin - 48;
    theme.figureMaxHeight = theme.tableMaxHeight;
    return theme;
}

// Both routes in preparedText take their options from here, so a manuscript is prepared alike
// whichever one it goes through.
DocumentExporter::PrepareOptions prepareOptions()
{
    DocumentExporter::PrepareOptions options;
    options.resolveCrossReferences = true;
    options.includeSupplements = true;
    options.linkSupplementFiles = false;
    options.footnotesAsText = true;
    return options;
}

std::unique_ptr<QTextDocument> preparedText(const QString& manuscript, const PaperSettings& settings,
    const QMap<QString, QByteArray>& media, const PaperTheme& theme)
{
    const DocumentExporter::PrepareOptions options = prepareOptions();
    // The body is laid out from the preparation's own reading, with the
    // words the preparation writes put into it; where there is none (a
    // pre-pass joined lines) the prepared text is read again. A citation the
    // preparation could not resolve still shows its key.
    if (std::optional<DocumentExporter::PreparedParts> parts
        = DocumentExporter::prepareParts(manuscript, settings, options)) {
        const QList<markdown::Node> body = printedBody(*parts, settings);
        // The front and back go in as Markdown text and the body between them as parsed nodes, so
        // unresolved keys are put back in the text pieces only.
        const QList<MarkdownRichText::ReadPiece> pieces{
            {DocumentExporter::withUnresolvedCitationKeys(parts->front), {}}, {QString(), body},
            {DocumentExporter::withUnresolvedCitationKeys(parts->back), {}}};
        return MarkdownRichText::attributedString(pieces, theme, {}, media, {}, {});
    }
    return MarkdownRichText::attributedString(
        DocumentExporter::withUnresolvedCitationKeys(DocumentExporter::prepare(manuscript, settings, options)), theme,
        {}, media, {}, {});
}

std::expected<QByteArray, ExportError> render(
    const QString& manuscript, const PaperSettings& settings, const QMap<QString, QByteArray>& allMedia)
{
    // Everything below uses this filtered map, for the figures in the text as well as for both
    // logos.
    const QMap<QString, QByteArray> media = exportSafety::exportableMedia(allMedia);
    const PaperTheme pdfTheme = theme(settings);
    const std::unique_ptr<QTextDocument> text = preparedText(manuscript, settings, media, pdfTheme);
    // Has to come before the design pass, which finds the title by this mark and would otherwise
    // treat it as a first heading.
    PDFDesignPass::markDocumentTitle(*text, settings.titlePage);
    // Runs before the prefix goes in, so that the logo and notice end up above the top spacer; the
    // other way round, the spacer would push them down the page with the title.
    PDFDesignPass::apply(settings.pdfStyle, *text, pdfTheme.labels, pdfTheme);
    // From here on the text is the front prefix followed by the body.
    const int prefixLength = insertFrontPrefix(*text, settings, media, pdfTheme);

    PageChrome chrome;
    chrome.runningMark = runningMarkImage(settings, media);
    if (settings.showsRunningHead)
        chrome.runningHead = settings.titlePage.runningTitle();
    // Read after the prefix was inserted, so the positions already count it.
    chrome.chapterHeads = runningChapterHeads(settings, *text);
    chrome.showsPageNumbers = settings.showsPageNumbers;
    chrome.font = pdfTheme.font(false, false, pdfTheme.bodyPointSize);
    chrome.stamp = preprintStampText(settings, Date::now());
    chrome.showsLineNumbers = settings.preprint.showsLineNumbers;
    const int titleEnd = PDFDesignPass::titleEnd(*text);
    // Numbering starts behind the title, or behind the prefix when there is no title. With a logo
    // paragraph of 2 characters and a title "Abc" right after it, the start is 6; without a title
    // it is 2.
    chrome.lineNumberStart = titleEnd > 0 ? titleEnd : prefixLength;

    const PDFStyleParameters parameters = PDFStyleParameters::forStyle(settings.pdfStyle);
    const ColumnGeometry columns{
        parameters.columns, parameters.columnGutter, parameters.marginWidth, parameters.marginGutter};
    const int end = std::max(text->characterCount() - 1, 0);
    // One plain column needs no split: the text is drawn as a single document, without a separate
    // front.
    if (parameters.columns <= 1 && parameters.marginWidth <= 0) {
        installPDFAttachmentHandlers(*text, pdfTheme);
        return drawn(renderPages(nullptr, *text, settings.paperSize, {}, chrome));
    }
    // Without a heading after the title the split falls at the end, so the whole text becomes the
    // front and the body is empty.
    const int split = PDFDesignPass::firstHeadingAfterTitle(*text).value_or(end);
    // The front ends before the split paragraph's separator, so that its
    // length is the offset of body positions in the joined text.
    const auto front = part(*text, 0, split >= end ? end : std::max(split - 1, 0), pdfTheme);
    // With the split at 100, the front keeps 99 characters and its closing separator makes its
    // count 100, so a chapter head at 130 in the joined text is at 30 in the body.
    const auto body = part(*text, split, end, pdfTheme);
    return drawn(renderPages(front.get(), *body, settings.paperSize, columns, chrome));
}

// The supplements are joined to finished pages, so an error in drawing returns before they are
// looked at, with its message unchanged.
ExportResult exportPDF(const ExportInputs& inputs)
{
    std::expected<QByteArray, ExportError> pages = render(inputs.manuscript, inputs.settings, inputs.media);
    if (!pages)
        return std::unexpected(pages.error());
    std::expected<QByteArray, QString> joined
        = SupplementExport::appendingAppendix(*pages, inputs.settings, inputs.supplementFiles);
    // The appendix step reports a bare string, which is wrapped here to match the error type of
    // the other exports.
    if (!joined)
        return std::unexpected(ExportError{u"The supplements couldn't be added to the PDF: "_s + joined.error()});
    ExportPayload payload;
    payload.data = std::move(*joined);
    payload.contentType = ExportContentType::pdf;
    return payload;
}

QByteArray renderPreview(const QString& manuscript, const QMap<QString, QByteArray>& media,
    const PaperSettings& settings, const QMap<QString, QByteArray>& supplements)
{
    Q_UNUSED(supplements);
    // The reason for a failure is dropped, as the return type has no place for it.
    return render(manuscript, settings, media).value_or(QByteArray());
}

} // namespace lumivarka::pdf::PDFExporter
