#pragma once

// The generated files that carry a paper's design into its Quarto project:
// _quarto.yml, the HTML look (SCSS) and the PDF look (a Typst include).
//
// Pure, but the brand fonts come from the shared font library: main thread.

#include "model/CitationStyle.h"
#include "model/PaperSettings.h"

#include <QString>
#include <QStringList>

namespace lumivarka::QuartoSource {

QString cslURL(CitationStyle style);
QStringList typstFormatOptions(const PaperSettings& settings);
QString htmlFontStack(const PaperSettings& settings);
QString quartoYAML(const PaperSettings& settings);
QString scss(const PaperSettings& settings);
QString typstInclude(const PaperSettings& settings);

} // namespace lumivarka::QuartoSource
