#pragma once

// The compute page's own files, kept in the program: the host page, the
// bridge script, the Python worker and the module both scripts import, the
// bridge and the worker filled with where the page is served from and the
// handler's name. The engines themselves are
// served from their shipped copies under "runtime/" beside the page.

#include "compute/ComputeConfiguration.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace lumivarka {

class ComputePageAssets {
public:
    // `pageBase` is the URL of the folder the page is served from, ending in
    // "/". Names are compared exactly; any other name gives nothing.
    static std::optional<QByteArray> data(
        const QString& name, const ComputeConfiguration& configuration, const QString& pageBase);
    static QString filled(const QString& text, const ComputeConfiguration& configuration, const QString& pageBase);
};

} // namespace lumivarka
