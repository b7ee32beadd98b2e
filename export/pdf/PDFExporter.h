#pragma once

// The paper as a paginated PDF: the prepared Markdown read into styled text
// with the PDF theme, reshaped by the style's design pass, laid out and drawn
// page by page. Used by the export sheet (see ExportInputs.h) and for the
// package's preview.

#include "export/pipeline/DocumentExporter.h"
#include "export/pipeline/ExportInputs.h"
#include "model/PaperSettings.h"
#include "theme/PaperTheme.h"

#include <QByteArray>
#include <QMap>
#include <QString>

#include <expected>
#include <memory>

class QTextDocument;

namespace lumivarka::pdf::PDFExporter {

// The paper's pages, then, when the paper lists supplements and
// `supplementFiles` holds any, the supplements appendix. Reads the
// manuscript, settings, media and supplement files. Fails when the pages
// cannot be drawn or the appendix cannot be joined to them. Main thread.
ExportResult exportPDF(const ExportInputs& inputs);

// The paper's pages alone, or why they could not be drawn. Main thread.
std::expected<QByteArray, ExportError> render(
    const QString& manuscript, const PaperSettings& settings, const QMap<QString, QByteArray>& media);

// The package's Quick Look preview, in the form the document layer installs
// as its renderer: the paper as the export sheet renders it, without export
// figure variants and without the supplements appendix (`supplements` is not
// drawn); empty when no page could be drawn. Main thread.
QByteArray renderPreview(const QString& manuscript, const QMap<QString, QByteArray>& media,
    const PaperSettings& settings, const QMap<QString, QByteArray>& supplements);

// What the paper is prepared with for its pages (DocumentExporter.h).
DocumentExporter::PrepareOptions prepareOptions();

// The prepared paper as the styled text its pages are laid out from, before
// the design pass, read with `theme`. `media` as render() takes it, already
// the exportable files. Main thread.
std::unique_ptr<QTextDocument> preparedText(const QString& manuscript, const PaperSettings& settings,
    const QMap<QString, QByteArray>& media, const PaperTheme& theme);

// The one theme of an export, shared by the reader, the design pass and the chrome.
PaperTheme theme(const PaperSettings& settings);

} // namespace lumivarka::pdf::PDFExporter
