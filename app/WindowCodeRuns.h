#pragma once

// The window's code execution: the code cells of its editor run on the
// program's engines with the paper's pinned environment.

class QObject;

namespace lumivarka {

class MarkdownTextView;
class PaperDocument;

// Made as a child of the editor view; ends with it.
void installWindowCodeRuns(MarkdownTextView* editor, PaperDocument* document);

} // namespace lumivarka
