#pragma once

// The window's code execution: the code cells of its editor run on the
// program's engines with the paper's pinned environment.

#include "compute/figures/HostFigureWorkspace.h"

#include <QPointer>

#include <optional>

namespace lumivarka {

class CodeBlockHandlers;
class MarkdownTextView;
class PaperDocument;
class ValueStaleness;

// The brand `document` follows as its window holds it (a brand chosen or
// changed and not yet saved included); none without a brand or a document.
std::optional<DocumentBrandSource> paperBrandSource(const QPointer<PaperDocument>& document);

// Made as a child of the editor view; ends with it. `staleness` marks the
// editor's stale values.
CodeBlockHandlers* installWindowCodeRuns(MarkdownTextView* editor, ValueStaleness* staleness, PaperDocument* document);

} // namespace lumivarka
