#pragma once

// The paper as a paginated PDF: the prepared Markdown read into styled text
// with the PDF theme, reshaped by the style's design pass, laid out and drawn
// page by page. Used by the export sheet and for the package's preview.

#include "model/PaperSettings.h"
#include "theme/PaperTheme.h"

#include <QByteArray>
#include <QMap>
#include <QString>

namespace lumivarka::pdf::PDFExporter {

// The PDF bytes; empty when no PDF could be written. Main thread.
QByteArray render(const QString& manuscript, const PaperSettings& settings, const QMap<QString, QByteArray>& media);

// The package's Quick Look preview, in the form the document layer installs
// as its renderer: the paper as the export sheet renders it, without export
// figure variants and without the supplements appendix (`supplements` is not
// drawn). Main thread.
QByteArray renderPreview(const QString& manuscript, const QMap<QString, QByteArray>& media,
    const PaperSettings& settings, const QMap<QString, QByteArray>& supplements);

// The one theme of an export, shared by the reader, the design pass and the chrome.
PaperTheme theme(const PaperSettings& settings);

} // namespace lumivarka::pdf::PDFExporter
