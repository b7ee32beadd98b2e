#pragma once

// ExportFigureRenderer — the editor's renderer of code figures in the variant
// an export needs, as the export sheet drives it. The sheet asks for the
// variants of its format's figure target and style while it is open, and
// renders again with them when they arrive. Implemented by the code
// execution; a window without one passes none and exports use the figures as
// the paper holds them. Main thread: callbacks arrive on the main thread.

#include "exportsheet/ExportFormat.h"
#include "exportsheet/ExportRendering.h"

#include <functional>

namespace lumivarka {

class ExportFigureRenderer {
public:
    virtual ~ExportFigureRenderer() = default;
    // Code figures exist that can be rendered for an export.
    virtual bool hasFigures() const = 0;
    // Starts rendering, cancelling a request still in progress. `progress`
    // may be called any number of times; `completion` once with every variant
    // (at once with none when the editor has gone).
    virtual void render(const exportFormats::FigureTarget& target, const exportFormats::FigureStyle& style,
        std::function<void(int done, int total)> progress, std::function<void(const FigureVariantMap&)> completion)
        = 0;
    virtual void cancel() = 0;
};

} // namespace lumivarka
