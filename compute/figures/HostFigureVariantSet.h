#pragma once

// All figures of one code cell rendered for one target, with the cache key
// they were rendered under.

#include "compute/figures/HostFigureFile.h"

#include <QMap>
#include <QString>

namespace lumivarka {

struct HostFigureVariantSet {
    QString contextKey;
    QMap<int, HostFigureFile> files; // by the figure's index among the cell's outputs

    bool operator==(const HostFigureVariantSet&) const = default;
};

} // namespace lumivarka
