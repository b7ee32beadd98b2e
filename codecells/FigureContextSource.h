#pragma once

// Where an ordinary run of a code cell gets its figure context: the file
// that tells the figure library to draw for the screen in the paper's
// design. None when the language's cells do not use the library, or the
// file could not be written. Main thread.

#include "model/ComputeLanguage.h"

#include <QString>

#include <optional>

namespace lumivarka {

class FigureContextSource {
public:
    virtual ~FigureContextSource() = default;
    virtual std::optional<QString> figureContextPath(ComputeLanguage language) = 0;
};

} // namespace lumivarka
