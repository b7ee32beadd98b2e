#pragma once

// The Quarto project folder of a paper: manuscript, configuration, styles,
// bibliography, scripts, data, media, supplements, environment files and a
// read-me, as relative paths to bytes.

#include "export/pipeline/ExportInputs.h"
#include "model/PaperSettings.h"
#include "platform/Bookmark.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

namespace lumivarka::QuartoSource {

// Never fails; an empty paper still gives paper.qmd, _quarto.yml, the two
// style files and README.md. `linkedFiles` holds "data/" and "src/" paths
// from linkedFiles(); a script a code cell holds wins over the file on disk.
QMap<QString, QByteArray> projectFiles(const QString& manuscript, const PaperSettings& settings,
    const QMap<QString, QByteArray>& media, const QMap<QString, QByteArray>& supplementFiles,
    const QMap<QString, QByteArray>& linkedFiles);

// The export sheet's Quarto choice (see ExportInputs.h): the project folder,
// previewed by its paper.qmd. Reads the manuscript, settings, media,
// supplement files and linked files; never fails.
ExportResult exportQuarto(const ExportInputs& inputs);

struct LinkedFiles {
    QMap<QString, QByteArray> files; // "data/" or "src/" + file name -> bytes
    QStringList unresolved; // names of the sources that could not be read
};

// Reads the files behind the paper's data sources. Only bookmarks made by
// this user on this machine resolve, so a received paper cannot make the
// export copy arbitrary local files. Data files only with `includingData`.
// Reads the file system; any thread.
LinkedFiles linkedFiles(const PaperSettings& settings, bool includingData);
LinkedFiles linkedFiles(const PaperSettings& settings, bool includingData, const BookmarkKey& key);

// README.md; `files` holds the text files assembled so far.
QString readme(const PaperSettings& settings, const QMap<QString, QString>& files, bool includesData);

} // namespace lumivarka::QuartoSource
