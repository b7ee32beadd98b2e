#pragma once

// The Word export: a paper in, the bytes of a complete .docx file out.
// Synchronous, on the caller's thread; it fails only when the package passes
// the limits of the ZIP format.

#include "export/docx/ZipArchiveWriter.h"
#include "model/HostFigure.h"
#include "model/PaperSettings.h"
#include "platform/Date.h"

#include <QByteArray>
#include <QMap>
#include <QString>

#include <expected>

namespace lumivarka::docx {

// `media` maps the names after "media/" to their bytes; `hostFigures` holds the
// export variants that replaced code figures, keyed the same way. `today` is
// the date a preprint stamp falls back on.
std::expected<QByteArray, ZipWriteError> exportWordDocument(const QString& manuscript, const PaperSettings& settings,
    const QMap<QString, QByteArray>& media, const QMap<QString, HostFigure>& hostFigures, Date today = Date::now());

// What the export sheet shows when the export fails.
QString wordExportFailureMessage(const ZipWriteError& error);

} // namespace lumivarka::docx
