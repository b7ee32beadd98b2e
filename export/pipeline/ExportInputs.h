#pragma once

// What every exporter is handed, and what it hands back. Each format is one
// function of the same shape, synchronous on the caller's thread (the main
// thread for PDF and Word, which lay out text and draw pictures):
//
//     std::expected<ExportPayload, ExportError> export…(const ExportInputs&);
//
//   pdf::PDFExporter::exportPDF          the paper's pages, then the
//                                        supplements appendix
//   HTMLExporter::exportHTML             the page of the paper's HTML theme
//   docx::exportWord                     the .docx file
//   DocumentExporter::exportMarkdown     one text file, or a folder with media
//                                        and supplements
//   QuartoSource::exportQuarto           the project folder
//
// Each reads only the inputs its format uses and leaves the others alone, so
// a caller fills in everything it has and calls whichever format is chosen.
// Figure variants are swapped in by the caller beforehand, for the formats
// that take them.

#include "export/pipeline/ExportError.h"
#include "export/pipeline/ExportPayload.h"
#include "model/HostFigure.h"
#include "model/PaperSettings.h"
#include "platform/Date.h"

#include <QByteArray>
#include <QMap>
#include <QString>

#include <expected>

namespace lumivarka {

struct ExportInputs {
    QString manuscript; // the Markdown of the paper
    PaperSettings settings;
    QMap<QString, QByteArray> media; // names after "media/" to bytes
    QMap<QString, QByteArray> supplementFiles; // stored supplement names to bytes
    // Word: the drawn figures that replaced code figures, by media name.
    QMap<QString, HostFigure> hostFigures;
    // HTML: the interactive figure fragments, by media name.
    QMap<QString, QString> interactiveFigures;
    // Quarto: "data/" and "src/" paths to bytes (QuartoSource::linkedFiles).
    QMap<QString, QByteArray> linkedFiles;
    // The date a preprint stamp falls back on when the paper has none.
    Date today = Date::now();
};

// An export's file or folder, or why there is none.
using ExportResult = std::expected<ExportPayload, ExportError>;

} // namespace lumivarka
