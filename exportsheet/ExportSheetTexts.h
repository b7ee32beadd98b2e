#pragma once

// What the export sheet computes from the paper and its own state, apart from
// the widgets that show it: the footer's texts, the warnings, the facts the
// option column asks about, and the file name the save dialog suggests.
//
// Pure functions; any thread.

#include "exportsheet/ExportFormat.h"
#include "manuscript/ExportValidator.h"
#include "model/LengthCount.h"
#include "model/PaperSettings.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>
#include <utility>

namespace lumivarka::exportSheetTexts {

// "3 pages · 1,204 words": the page count of a shown PDF render of the chosen
// format, then, when counts are on, the body length against the paper's limit.
QString statusText(ExportFormat format, const std::optional<std::pair<ExportFormat, std::optional<int>>>& shownRender,
    bool showsLengthCounts, const LengthCount& bodyCount, const std::optional<LengthLimit>& limit);

// "Rendering figures…", or "Rendering figures 3 of 5…" once a total is known.
QString figureProgressText(const std::optional<std::pair<int, int>>& progress);

// "Exporting…" while an export waits for its render, else "Export PDF…".
QString exportButtonTitle(ExportFormat format, bool exportWhenRendered);

// An image line, else a table separator row ("|---|").
bool hasFiguresOrTables(const QString& manuscript);

// Figures, cross-references, citations and stale values, in that order, then
// the brand font notice when there is one.
QList<ExportWarning> warnings(const QString& manuscript, const QMap<QString, QByteArray>& media,
    const PaperSettings& settings, const std::optional<QString>& brandFontNotice);

// The languages of the manuscript's abstracts in manuscript order, each once.
QList<DocumentLanguage> abstractLanguages(const QString& manuscript, DocumentLanguage language);

// The name the save dialog suggests: the title with "/" and control
// characters (line breaks among them) replaced by spaces, runs of white space
// made one, trimmed, leading dots dropped, and "Untitled" when nothing is left.
QString defaultFileName(const QString& title);

// The name a folder export suggests in `folder`: `name` while nothing of that
// name stands there, else the first free of "name 2", "name 3", … A save
// dialog given the name of a folder that exists opens that folder instead of
// taking it, so the export would land inside the previous one.
QString freeFolderName(const QString& folder, const QString& name);

} // namespace lumivarka::exportSheetTexts
