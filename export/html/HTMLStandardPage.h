#pragma once

// The page builders' shared frame and the standard theme: a plain article
// page rendered straight from the prepared Markdown, without script.
//
// Builders are pure functions of their inputs and never fail: missing media,
// unknown references and empty inputs only change what the page shows.

#include "model/PaperSettings.h"
#include "platform/Date.h"

#include <QByteArray>
#include <QMap>
#include <QString>

namespace lumivarka::HTMLExporter {

// The trimmed title, "Untitled" when there is none; not escaped.
QString pageTitle(const PaperSettings& settings);

// "<!DOCTYPE html>", the html element with the paper's language and the
// colour scheme it asks for, and the head's charset and viewport lines.
// Article pages are light unless the paper asks otherwise; the standard page
// follows the reader's system unless the paper names a scheme.
QString pageOpening(const PaperSettings& settings, bool articlePage);

// The unitless CSS line height of the paper's line spacing.
QString lineHeight(const PaperSettings& settings, bool articlePage);

// The style sheet of the standard page.
QString standardStyles(const PaperSettings& settings, bool serif);

// The supplementary-material section: an unnumbered heading and one item per
// supplement of the settings; empty when the paper has none. Supplements whose
// file is in `supplementFiles` are the ones the export carries.
QString supplementsSection(const PaperSettings& settings, const QMap<QString, QByteArray>& supplementFiles);

// `now` dates the preprint stamp when the paper has no date field.
QString standardPage(const QString& manuscript, const PaperSettings& settings, const QMap<QString, QByteArray>& media,
    const QMap<QString, QByteArray>& supplementFiles, const QMap<QString, QString>& interactiveFigures,
    Date now = Date::now());

} // namespace lumivarka::HTMLExporter
