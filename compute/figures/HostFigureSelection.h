#pragma once

// Which of the files a figure library wrote for one figure serves an output.

#include "compute/figures/HostFigureOutput.h"
#include "model/HostFigure.h"

#include <QString>

#include <optional>
#include <utility>

namespace lumivarka {

// (format, path) of the first format the output prefers that the figure has:
// the screen and Word take "png", PDF "pdf" then "png", HTML "svg" then "png".
std::optional<std::pair<QString, QString>> hostFigureFile(const HostFigure& figure, HostFigureOutput output);

} // namespace lumivarka
