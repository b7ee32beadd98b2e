/*
 * Picks the file of a figure that suits an output by trying formats in order of preference.
 */
#include "compute/figures/HostFigureSelection.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace lumivarka {

std::optional<std::pair<QString, QString>> hostFigureFile(const HostFigure& figure, HostFigureOutput output)
{
    QStringList preferred;
    switch (output) {
    case HostFigureOutput::pdf:
        preferred = {u"pdf"_s, u"png"_s};
        break;
    case HostFigureOutput::html:
        preferred = {u"svg"_s, u"png"_s};
        break;
    case HostFigureOutput::screen:
    case HostFigureOutput::docx:
        preferred = {u"png"_s};
        break;
    }
    // The first format present wins, so list order is rank; a figure with only an SVG gives
    // nothing for PDF.
    for (const QString& format : preferred)
        if (const auto found = figure.files.find(format); found != figure.files.end())
            return std::pair{format, *found};
    return std::nullopt;
}

} // namespace lumivarka
