#pragma once

// One render of the export sheet: the paper in the chosen format, the file
// that would be written, with its page count (PDF) or why there is none.
// Every format goes through its exporter's one contract (ExportInputs.h);
// code figures are first swapped for the variant of the format.
//
// renderExport() is synchronous on the caller's thread, which may be any
// thread: every exporter lays out and draws into images and PDF writers of its
// own, never into the screen's pixmaps, so a long paper is rendered while the
// window goes on answering.

#include "export/html/ExportFigureVariants.h"
#include "export/pipeline/ExportInputs.h"
#include "exportsheet/ExportFormat.h"

#include <QMap>
#include <QString>

#include <optional>

namespace lumivarka {

struct Rendered {
    ExportPayload payload;
    ExportFormat format = ExportFormat::pdf;
    std::optional<int> pageCount; // PDF only; none when the bytes do not open
    std::optional<QString> failure; // the exporter's own sentence

    friend bool operator==(const Rendered&, const Rendered&) = default;
};

// Figure name -> its renderings by output.
using FigureVariantMap = QMap<QString, QMap<HostFigureOutput, HostFigureFile>>;

// The whole input of a render, copied so that a render may run elsewhere
// while the sheet goes on.
struct RenderRequest {
    ExportFormat format = ExportFormat::pdf;
    ExportInputs inputs; // manuscript, settings, media, supplements, linked files
    FigureVariantMap figureVariants;
};

namespace exportRendering {

Rendered renderExport(const RenderRequest& request);

// The pages of a PDF; none when the bytes are no PDF Qt Pdf can open.
std::optional<int> pageCount(const QByteArray& pdf);

// The content type a format's payload has when the exporter gave none, for
// the empty payload of a failure.
ExportContentType contentType(ExportFormat format);

} // namespace exportRendering

} // namespace lumivarka
