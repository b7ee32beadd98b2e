#pragma once

// The window's code execution: the code cells of its editor run on the
// program's engines with the paper's pinned environment.

#include "compute/figures/HostFigureWorkspace.h"

#include <QPointer>

#include <optional>

namespace lumivarka {

class CellRunPreparation;
class CodeBlockHandlers;
class DataFileStaging;
class LinkedScriptHandlers;
class MarkdownTextView;
class PaperDocument;
class ValueStaleness;

// The brand `document` follows as its window holds it (a brand chosen or
// changed and not yet saved included); none without a brand or a document.
std::optional<DocumentBrandSource> paperBrandSource(const QPointer<PaperDocument>& document);

// What runs before each of the editor's cells (packages, data files, linked
// scripts), with the linked scripts and the data files it reads; the window's
// code support answers the cells' file requests with the same. Made before
// the code execution, which gets the preparation when it is made.
struct WindowRunPreparation {
    LinkedScriptHandlers* scripts = nullptr; // child of the editor's coordinator
    DataFileStaging* staging = nullptr; // child of `owner`
    CellRunPreparation* preparation = nullptr; // child of `owner`
};

// `owner` outlives the editor (the view that holds it), so that the
// preparation outlives the editor's run queue.
WindowRunPreparation makeWindowRunPreparation(MarkdownTextView* editor, PaperDocument* document, QObject* owner);

// Made as a child of the editor view; ends with it. `staleness` marks the
// editor's stale values; `preparation` runs before each cell's code.
CodeBlockHandlers* installWindowCodeRuns(
    MarkdownTextView* editor, ValueStaleness* staleness, CellRunPreparation* preparation, PaperDocument* document);

} // namespace lumivarka
