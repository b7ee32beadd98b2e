#pragma once

// The supplements appendix of an exported PDF: after the paper's last page,
// for each supplement with a stored file, pages that show the file itself
// (the pages of a PDF, an image, or the text of a text file), each under a
// header that names the supplement. PDF pages are placed as vectors and the
// appendix is joined to the paper with qpdf. Main thread.

#include "model/PaperSettings.h"

#include <QByteArray>
#include <QMap>
#include <QString>

#include <expected>
#include <optional>

namespace lumivarka::SupplementExport {

// `pdf` followed by the appendix; `pdf` unchanged when there is nothing to
// append. `files` maps stored names to bytes. Fails, with what went wrong,
// when the appendix cannot be drawn or `pdf` cannot be read or joined to it.
std::expected<QByteArray, QString> appendingAppendix(
    const QByteArray& pdf, const PaperSettings& settings, const QMap<QString, QByteArray>& files);

// The appendix alone; none when no page was drawn or drawing failed.
std::optional<QByteArray> appendixPDF(const PaperSettings& settings, const QMap<QString, QByteArray>& files);

// "<supplement label> <number> · <title>".
QString appendixHeader(const PaperSettings& settings, int index);

// A text file is shown on at most this many pages; one more page says how
// many characters were left out.
constexpr int maximumTextPages = 100;

} // namespace lumivarka::SupplementExport
