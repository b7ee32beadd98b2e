#pragma once

// The Markdown export: the prepared manuscript as one plain-text file, or,
// when the paper has media or supplements, a folder with "Paper.md" beside
// "media" and "supplements".
//
// Pure; any thread.

#include "export/pipeline/ExportInputs.h"
#include "model/PaperSettings.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringView>

namespace lumivarka::DocumentExporter {

// The folder's files: "Paper.md" (the logo line when the title page has a
// logo, then the prepared text with supplement links), every media file under
// "media/" and the supplement files under "supplements/". A media name that
// exportSafety::isExportableMediaName() refuses is left out, as every export
// leaves it out.
QMap<QString, QByteArray> markdownFolder(QStringView manuscript, const PaperSettings& settings,
    const QMap<QString, QByteArray>& media, const QMap<QString, QByteArray>& supplementFiles);

// A prepared text (DocumentExporter::prepare()) as a reader of the file
// needs it: the numbers and captions the text refers to written beside its
// figures, tables and equations. The export finds them in the preparation's
// own reading; this reads them from the text.
QString readableMarkdown(const QString& prepared, const PaperSettings& settings);

// The export sheet's Markdown choice (see ExportInputs.h): a plain-text file
// of the prepared text when the paper has neither media nor supplements, else
// the folder with that text as its preview. Reads the manuscript, settings,
// media and supplement files; never fails.
ExportResult exportMarkdown(const ExportInputs& inputs);

} // namespace lumivarka::DocumentExporter
