/*
 * Turns a render request into the result the sheet shows. renderExport() asks which figure variant
 * the format needs, swaps those figures into a copy of the inputs, runs the format's exporter and
 * wraps its payload or its error text in a Rendered. For source formats there is no figure target,
 * and the inputs go to the exporter as they are. No state is kept between calls.
 */
#include "exportsheet/ExportRendering.h"

#include "export/docx/WordExport.h"
#include "export/html/HTMLArticlePage.h"
#include "export/pdf/PDFExporter.h"
#include "export/pipeline/MarkdownExport.h"
#include "export/quarto/QuartoProject.h"

#include <QBuffer>
#include <QPdfDocument>

namespace lumivarka::exportRendering {

namespace {

// The manuscript and media with the format's figure variants swapped in.
ExportInputs withFigureVariants(const RenderRequest& request, const exportFormats::FigureTarget& target)
{
    ExportInputs inputs = request.inputs;
    // Without variants the paper keeps its own figures, so the plain copy is already the answer.
    if (request.figureVariants.isEmpty())
        return inputs;
    const ExportFigureVariants applied = applyExportFigureVariants(
        request.figureVariants, target.output, target.interactive, request.inputs.manuscript, request.inputs.media);
    inputs.manuscript = applied.manuscript;
    inputs.media = applied.media;
    inputs.interactiveFigures = applied.interactiveFigures;
    // Registers the applied files as host figures, with the map key serving as both figure id and
    // file name. A missing width or height becomes 0, and an entry already under the same key is
    // replaced.
    for (auto it = applied.figureFiles.cbegin(); it != applied.figureFiles.cend(); ++it) {
        HostFigure figure;
        figure.id = it.key();
        figure.files.insert(it->format, it.key());
        figure.widthMM = it->widthMM.value_or(0);
        figure.heightMM = it->heightMM.value_or(0);
        figure.alt = it->alt;
        inputs.hostFigures.insert(it.key(), figure);
    }
    return inputs;
}

ExportResult runExporter(ExportFormat format, const ExportInputs& inputs)
{
    switch (format) {
    case ExportFormat::pdf:
        return pdf::PDFExporter::exportPDF(inputs);
    case ExportFormat::html:
        return HTMLExporter::exportHTML(inputs);
    case ExportFormat::word:
        return docx::exportWord(inputs);
    case ExportFormat::markdown:
        return DocumentExporter::exportMarkdown(inputs);
    case ExportFormat::quarto:
        return QuartoSource::exportQuarto(inputs);
    }
    // Reached just for a value outside the enumerators, since the cases above all return;
    // contentType() falls back to plain text to match.
    return DocumentExporter::exportMarkdown(inputs);
}

} // namespace

Rendered renderExport(const RenderRequest& request)
{
    const std::optional<exportFormats::FigureTarget> target
        = exportFormats::figureTarget(request.format, request.inputs.settings);
    const ExportResult result
        = runExporter(request.format, target ? withFigureVariants(request, *target) : request.inputs);
    Rendered rendered;
    rendered.format = request.format;
    if (!result) {
        // A failed render has no payload from an exporter, so the type is filled in from the
        // format and the data stays empty.
        rendered.payload.contentType = contentType(request.format);
        rendered.failure = result.error().text;
        return rendered;
    }
    rendered.payload = *result;
    if (request.format == ExportFormat::pdf)
        rendered.pageCount = pageCount(rendered.payload.data);
    return rendered;
}

std::optional<int> pageCount(const QByteArray& pdf)
{
    if (pdf.isEmpty())
        return std::nullopt;
    // QBuffer wants a non-const array; this copy shares its bytes with the argument. The buffer is
    // declared before the document so that it is destroyed after it, as the document reads from
    // it.
    QByteArray bytes = pdf;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    if (document.status() != QPdfDocument::Status::Ready || document.error() != QPdfDocument::Error::None)
        return std::nullopt;
    return document.pageCount();
}

ExportContentType contentType(ExportFormat format)
{
    switch (format) {
    case ExportFormat::pdf:
        return ExportContentType::pdf;
    case ExportFormat::html:
        return ExportContentType::html;
    case ExportFormat::word:
        return ExportContentType::docx;
    case ExportFormat::markdown:
        return ExportContentType::plainText;
    case ExportFormat::quarto:
        return ExportContentType::folder;
    }
    return ExportContentType::plainText;
}

} // namespace lumivarka::exportRendering
