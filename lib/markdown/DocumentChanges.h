#pragma once

// Changes to a parsed tree, for a reader that puts words of its own into a
// parse rather than parsing the changed text again. Source positions stay
// those of the text parsed; `node` belongs to `document`, and views of a node
// taken out of the tree go stale.

#include "markdown/Document.h"
#include "markdown/Node.h"

#include <string_view>

namespace lumivarka::markdown {

// Every run of neighbouring text nodes becomes one node.
void joinTextRuns(Document& document);
// The literal of a text, inline code, code block or HTML node.
void setLiteral(Document& document, Node node, std::string_view literal);
// A text node holding `text` before the first child of `node`.
void prependText(Document& document, Node node, std::string_view text);
// Takes `node` and what it holds out of the tree.
void remove(Document& document, Node node);

} // namespace lumivarka::markdown
