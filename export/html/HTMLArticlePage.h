#pragma once

// The designed article pages (`paper`, `feature`, `margin`, `journal`): one
// page model with a progress bar, a top bar, the title block, front matter,
// body, back matter, colophon, floating buttons and the page script, framed
// differently by each theme. Pure functions of their inputs; never fail.

#include "export/pipeline/ExportInputs.h"
#include "model/PaperSettings.h"
#include "platform/Date.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

namespace lumivarka::HTMLExporter {

using Media = QMap<QString, QByteArray>;

QString paperPage(const QString& manuscript, const PaperSettings& settings, const Media& media,
    const Media& supplementFiles, const QMap<QString, QString>& interactiveFigures, Date now = Date::now());
QString featurePage(const QString& manuscript, const PaperSettings& settings, const Media& media,
    const Media& supplementFiles, const QMap<QString, QString>& interactiveFigures, Date now = Date::now());
QString marginPage(const QString& manuscript, const PaperSettings& settings, const Media& media,
    const Media& supplementFiles, const QMap<QString, QString>& interactiveFigures, Date now = Date::now());
QString journalPage(const QString& manuscript, const PaperSettings& settings, const Media& media,
    const Media& supplementFiles, const QMap<QString, QString>& interactiveFigures, Date now = Date::now());

// The export sheet's HTML choice (see ExportInputs.h): the page of the paper's
// own theme as one HTML file. Reads the manuscript, settings, media,
// supplement files, interactive figures and today's date; never fails.
ExportResult exportHTML(const ExportInputs& inputs);

// The page of the paper's own theme.
QString exportPage(const QString& manuscript, const PaperSettings& settings, const Media& media,
    const Media& supplementFiles, const QMap<QString, QString>& interactiveFigures, Date now = Date::now());

// The title block with the byline, notes, contributors, metadata and keywords
// moved into a marginalia aside before its closing line.
QString marginTitleBlock(const QString& titleBlock);

// " numbered", " numbered h2-top" or " numbered h2-lead" by the headings of
// the body; empty when sections are not numbered.
QString numberingModifier(bool numberSections, const QString& body);

// Empty for empty content, else the content in a front-matter section.
QString frontMatterSection(const QString& content);

} // namespace lumivarka::HTMLExporter
