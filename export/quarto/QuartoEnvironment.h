#pragma once

// The files that let another machine install what a paper's code needs:
// requirements.txt, .python-version and install.R.
//
// Pure; any thread.

#include "export/quarto/QuartoSource.h"
#include "model/ComputeEnvironment.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <utility>

namespace lumivarka::QuartoSource {

// File name -> text; zero to three files.
QMap<QString, QString> environmentFiles(const ComputeEnvironment& environment, const QStringList& python,
    const QStringList& r, const QList<CodeCell>& cells);

// The declared requirements of the language, then the packages its cells use
// that are not declared; only texts a plain requirements file carries safely.
QStringList packageRequirements(
    ComputeLanguage language, const QStringList& python, const QStringList& r, const QList<CodeCell>& cells);

// `text` as an R string literal, quotes included.
QString rStringLiteral(QStringView text);

} // namespace lumivarka::QuartoSource
