#pragma once

// The opening line of a runnable code cell in manuscript text: a backtick
// fence and the cell's language, optionally a linked script file,
// "```python file=analysis.py" or "```r file=\"my script.R\"".
//
// The readers of code cells work line by line, without the Markdown parser;
// each finds the closing fence its own way.

#include "model/ComputeLanguage.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace lumivarka::CodeFence {

struct Opening {
    QString fence; // the backticks of the line, three or more
    ComputeLanguage language = ComputeLanguage::python; // python or r, never latex
    // The value of the info string's "file=" setting, quoted or not; absent
    // when there is none. A quoted name may be empty.
    std::optional<QString> linkedFileName;

    friend bool operator==(const Opening&, const Opening&) = default;

    // The opening of a Python or R cell, or nothing. `line` comes without its
    // line end. Only spaces (not tabs) may stand before the fence; the
    // language is the info string's first word as computeLanguageFromFenceInfo
    // reads it.
    static std::optional<Opening> fromLine(QStringView line);
};

} // namespace lumivarka::CodeFence
