#pragma once

// The walk over a manuscript's top-level blocks that numbering and id
// canonicalisation share: which block is a numbered element, and which ids
// the comments of an HTML block carry.

#include "markdown/Node.h"
#include "model/ReferenceKind.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <string_view>

namespace lumivarka::internal {

// Whether a fenced code block of this language (its info string's first
// word, any letter case) is a display equation: "math", "latex" or "tex".
bool isEquationLanguage(std::string_view language);

// The kind of a top-level block that is a numbered element: a lone-image
// paragraph is a figure, a table a table, a fenced code block of the
// language "math", "latex" or "tex" (any letter case) an equation.
std::optional<ReferenceKind> elementKind(markdown::Node block);

// The ids of the id markers among the comments of raw HTML, in order. The
// HTML is cut into comments, each from "<!--" through the first "-->" after
// it; a comment left open ends the cut.
QStringList commentElementIDs(std::string_view html);

} // namespace lumivarka::internal
