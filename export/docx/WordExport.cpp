/*
 * Turns one paper into the bytes of a .docx file. The manuscript is prepared and parsed, the
 * renderer writes its blocks as body XML, and the package zips that body together with styles,
 * header, footer and properties. Renderer and package work on the same WordPackage object, so the
 * whole body has to be rendered before the package is written. The logo and the preprint notice,
 * where present, go in front of the rendered text.
 */
#include "export/docx/WordExport.h"

#include "export/docx/WordDesign.h"
#include "export/docx/WordPackage.h"
#include "export/docx/WordPageSetup.h"
#include "export/docx/WordPictures.h"
#include "export/docx/WordRenderer.h"
#include "export/pipeline/CitationExport.h"
#include "export/pipeline/DocumentExporter.h"
#include "manuscript/ExportSafety.h"
#include "manuscript/ProtectedSpans.h"
#include "markdown/QtText.h"
#include "model/LanguageLabels.h"
#include "model/MetadataKind.h"
#include "platform/Unicode.h"

#include <QBuffer>
#include <QImageReader>

#include <cmath>

using namespace Qt::StringLiterals;

namespace lumivarka::docx {

namespace {

// The logo fits 200 x 36 points and is never enlarged.
QString logoParagraph(const PaperSettings& settings, const QMap<QString, QByteArray>& media, WordRenderer& renderer)
{
    const auto logo = settings.titlePage.value(MetadataKind::logo);
    if (!logo)
        return {};
    // The last path component is the key into the media map, so "images/logo.png" looks up
    // "logo.png". A logo that isn't among the exportable media is left out.
    const QString name = logo->section(u'/', -1);
    if (!media.contains(name))
        return {};
    const QByteArray bytes = media.value(name);
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    const QImage image = reader.read();
    // Data that can't be decoded gives no logo. The size test also keeps the divisions below from
    // dividing by zero.
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return {};
    // Dots per metre times 0.0254 gives dots per inch. An image that states no resolution counts
    // as 72 dpi, which makes one pixel one point.
    const double dpiX = image.dotsPerMeterX() > 0 ? image.dotsPerMeterX() * 0.0254 : 72.0;
    const double dpiY = image.dotsPerMeterY() > 0 ? image.dotsPerMeterY() * 0.0254 : 72.0;
    const double width = image.width() * 72.0 / dpiX;
    const double height = image.height() * 72.0 / dpiY;
    // The smallest factor wins, so both limits hold and the proportions stay. For 600 x 150 points
    // the factors are 1, 0.24 and 0.33; 0.24 gives 144 x 36 points.
    const double scale = std::min({1.0, 36.0 / height, 200.0 / width});
    const QSizeF size(double(std::lround(width * scale)), double(std::lround(height * scale)));
    const auto picture = WordPictures::imagePicture(bytes, size, 200);
    if (!picture)
        return {};
    return u"<w:p>"_s + renderer.frontMatterProperties().xml() + renderer.pictureRun(*picture, {}) + u"</w:p>"_s;
}

} // namespace

QString wordExportFailureMessage(const ZipWriteError& error)
{
    return u"The Word document couldn't be written: "_s + error.message();
}

// Only the package write can return an error from here. An unusable logo is left out, and text
// that can't be parsed is replaced by an empty document.
ExportResult exportWord(const ExportInputs& inputs)
{
    const QString& manuscript = inputs.manuscript;
    const PaperSettings& settings = inputs.settings;
    // The filtered map, not the raw input, serves both the logo and the renderer, so the two work
    // from the same set of files.
    const QMap<QString, QByteArray> media = exportSafety::exportableMedia(inputs.media);
    DocumentExporter::PrepareOptions options;
    options.resolveCrossReferences = false;
    options.includeSupplements = true;
    options.linkSupplementFiles = false;
    options.footnotesAsText = true;
    options.smartPunctuation = false;
    markdown::ParseOptions parseOptions;
    parseOptions.sourcePositions = false;
    parseOptions.smartPunctuation = false;
    // Only a manuscript beyond the parser's 256 MiB limit fails to parse; the
    // document is then written with the front matter alone.
    const auto parsed = [&parseOptions](const QString& markdown) {
        auto document = internal::parseProtected(DocumentExporter::withUnresolvedCitationKeys(markdown), parseOptions);
        // The fallback parses the empty text, which can't pass the size limit, so its result is
        // dereferenced directly.
        return document ? std::move(*document) : *markdown::parse(QString(), parseOptions);
    };
    // The body is rendered from the preparation's own reading where it has
    // one; else the prepared text is read again.
    const std::optional<DocumentExporter::PreparedParts> prepared
        = DocumentExporter::prepareParts(manuscript, settings, options);
    // Either front and back are filled, or document alone. The render call below tests `prepared`
    // again to pick the matching set, so the branches and that call must change together.
    std::optional<markdown::Document> front;
    std::optional<markdown::Document> back;
    std::optional<markdown::Document> document;
    QList<markdown::Node> blocks;
    if (prepared) {
        front = parsed(prepared->front);
        back = parsed(prepared->back);
        for (markdown::Node block : front->root().children())
            blocks.append(block);
        // The reading's tree may hold blocks outside the body, so isBody() filters them. The list
        // keeps document order: front, body, back.
        for (markdown::Node block : prepared->reading.parse->root().children()) {
            if (prepared->reading.isBody(block))
                blocks.append(block);
        }
        for (markdown::Node block : back->root().children())
            blocks.append(block);
    } else {
        document = parsed(DocumentExporter::prepare(manuscript, settings, options));
        for (markdown::Node block : document->root().children())
            blocks.append(block);
    }

    const QString title = unicode::trimmingWhitespaceAndNewlines(settings.titlePage.title);
    // The offset is worked out over all blocks at once and then given to both the renderer and
    // WordDesign. The heading levels in the body and the styles would disagree if the two received
    // different values.
    const int offset = WordRenderer::headingOffset(blocks, title);

    WordPackage package;
    WordRenderer::Inputs rendering;
    rendering.media = media;
    rendering.hostFigures = inputs.hostFigures;
    rendering.labels = documentLabels(settings);
    rendering.supplements = settings.supplements;
    rendering.title = title;
    rendering.headingOffset = offset;
    rendering.columnWidth = 440;
    // These are the same two widths as in WordPageSetup::fromSettings, in points; a change to one
    // needs the same change in the other.
    rendering.textWidth = settings.paperSize == PaperSize::a4 ? 451.2 : 468.0;
    rendering.numbersBodyLines = settings.preprint.showsLineNumbers;
    WordRenderer renderer(std::move(rendering), package);

    QString body = logoParagraph(settings, media, renderer);
    if (settings.preprint.showsNotice) {
        // Starts from the renderer's front matter properties and replaces the style alone, so the
        // notice shares the remaining settings with the logo paragraph.
        WordML::ParagraphProperties notice = renderer.frontMatterProperties();
        notice.style = u"Notice"_s;
        body += u"<w:p>"_s + notice.xml() + WordML::textRun(exportLabels(settings.language).preprintNotice)
            + u"</w:p>"_s;
    }
    body += prepared ? renderer.render(*front, prepared->reading, prepared->body, *back) : renderer.render(*document);

    const WordPageSetup setup = WordPageSetup::fromSettings(settings, inputs.today);
    WordPackage::Parts parts;
    parts.body = body;
    parts.styles = WordDesign::fromSettings(settings, offset).stylesXML();
    parts.header = setup.headerXML();
    parts.footer = setup.footerXML();
    parts.properties = WordProperties::fromSettings(settings, title);
    // Must come after the last renderer call: the package adds its own relationships here and
    // writes out what has been registered up to this point.
    const std::expected<QByteArray, ZipWriteError> bytes = package.write(parts, setup);
    if (!bytes)
        return std::unexpected(ExportError{wordExportFailureMessage(bytes.error())});
    ExportPayload payload;
    payload.data = *bytes;
    payload.contentType = ExportContentType::docx;
    return payload;
}

} // namespace lumivarka::docx
