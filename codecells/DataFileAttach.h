#pragma once

// Attaching a data file to a code cell: the file is hashed and sent to the
// language's runtime at "/data/" + its name (or "/src/" for a script of the
// language), and a bookmark of it is remembered in the paper so that later
// runs send it again; the cell's output says how it went, and how far a
// large file has gone. Without a runtime yet, the file is remembered and goes
// with the language's next run. The file is read off the main thread, a
// piece at a time.
//
// Main thread.

#include <QString>

#include <memory>

namespace lumivarka {

class CodeBlockTextAttachment;
class ComputeRuntime;
class DataFileStaging;
class MarkdownTextViewCoordinator;

// `editor` holds the cell and shows its output as it changes; none tells
// nobody.
void attachDataFile(const std::shared_ptr<CodeBlockTextAttachment>& cell, const QString& path, DataFileStaging& staging,
    ComputeRuntime* runtime, MarkdownTextViewCoordinator* editor);

} // namespace lumivarka
