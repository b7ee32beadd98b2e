#pragma once

// CodeCaptureProvider — running a small program of the editor's own in the
// paper's kernel of one language, where the variables of the code cells live
// (a table filled from a code variable). Implemented by the code execution,
// which owns the runtime and the paper's code trust; registered on the
// window's EditorProviderRegistry. Main thread.

#include "model/ComputeLanguage.h"

#include <QString>

#include <functional>
#include <optional>

namespace lumivarka {

// What one capture run amounts to.
struct CodeCaptureResult {
    QString standardOutput;
    QString standardError;
    // The user text of a failed run (the runtime could not start, an
    // execution error, "Run cancelled.", "Run timed out."); none on success.
    std::optional<QString> errorMessage;
};

class CodeCaptureProvider {
public:
    virtual ~CodeCaptureProvider() = default;
    // Calls `allowed` once the paper's code may run: at once when it is
    // trusted, else after the user allowed it in the trust prompt. A declined
    // prompt calls nothing.
    virtual void requestCodeTrust(std::function<void()> allowed) = 0;
    // Runs `program` in the language's existing kernel (nothing else is run
    // first) and calls `finished` exactly once, on the main thread, with the
    // folded result.
    virtual void runCapture(
        const QString& program, ComputeLanguage language, std::function<void(const CodeCaptureResult&)> finished)
        = 0;
    // Whether the language's kernel runs on this machine, where it can write a
    // file the app names and the app can read it back; a web engine cannot.
    virtual bool runsOnThisMachine(ComputeLanguage language)
    {
        Q_UNUSED(language);
        return false;
    }
};

} // namespace lumivarka
