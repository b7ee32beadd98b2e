#pragma once
// Reads LaTeX math as researchers write it into a node tree. Malformed input
// gives a MathError with the position and the reason; the parser never
// guesses a repair. Input size, nesting depth and the number of nodes and
// matrix cells are bounded, so no input can exhaust the stack or memory.

#include "mathtype/MathError.h"
#include "mathtype/MathNode.h"

#include <QStringView>

#include <expected>

namespace lumivarka::mathtype {

struct ParseLimits {
    qsizetype maxLength = 20'000; // UTF-16 units
    int maxDepth = 40; // groups, arguments and environments inside one another
    int maxNodes = 40'000;
    int maxCells = 10'000; // cells of one environment
};

// Parses the formula; the result is a List node.
std::expected<NodePtr, MathError> parseMath(QStringView latex, const ParseLimits& limits = {});

} // namespace lumivarka::mathtype
