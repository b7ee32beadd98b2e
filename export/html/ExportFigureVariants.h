#pragma once

// Figures made by code cells are rendered again for each export format. Before
// an exporter runs, the figure links of the manuscript are pointed at the
// variant for that format and the variant bytes join the media; the open
// paper's own manuscript and media stay as they are.

#include "compute/figures/HostFigureFile.h"
#include "compute/figures/HostFigureOutput.h"

#include <QByteArray>
#include <QMap>
#include <QString>

#include <optional>

namespace lumivarka {

struct ExportFigureVariants {
    QString manuscript;
    QMap<QString, QByteArray> media;
    QMap<QString, HostFigureFile> figureFiles; // by variant file name
    QMap<QString, QString> interactiveFigures; // by variant file name; HTML only

    friend bool operator==(const ExportFigureVariants&, const ExportFigureVariants&) = default;
};

// `variants` maps a media file name to its renderings by output. Every
// "](media/<name>" of a figure with a rendering for `output` becomes
// "](media/<stem>.figure.<format>", in name order, so the result is the same
// on every run. Interactive fragments are kept only for HTML with
// `interactive` set.
ExportFigureVariants applyExportFigureVariants(const QMap<QString, QMap<HostFigureOutput, HostFigureFile>>& variants,
    HostFigureOutput output, bool interactive, const QString& manuscript, const QMap<QString, QByteArray>& media);

} // namespace lumivarka
