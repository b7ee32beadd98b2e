#pragma once

// Which Python interpreter, worker script and uv the app uses, looked up
// afresh on every call: the LUMIVARKA_* variables, the user's choice, the
// managed runtime, what ships beside the program, then the machine's own
// (Debian's python3). Nothing is cached but the probe verdicts.

#include "model/ComputeLanguage.h"
#include "runtime/RuntimeResolution.h"

#include <optional>

namespace lumivarka {

class PythonResolver {
public:
    explicit PythonResolver(RuntimeResolution resolution)
        : m_resolution(std::move(resolution))
    {
    }

    // The variable's path when set and usable; a miss is logged when asked.
    std::optional<QString> environmentOverride(const QString& name, bool requireExecutable, bool logIfMissing) const;
    std::optional<QString> customPython() const;
    std::optional<QString> managedPython() const;
    std::optional<QString> python() const;
    std::optional<QString> workerScript() const;
    std::optional<QString> uv() const;
    // Python only: a worker script and an interpreter that no probe has
    // found unfit. A missing uv does not count: the worker then runs on the
    // interpreter with the packages it has.
    bool isNativeAvailable(ComputeLanguage language) const;
    // The default interpreter's version ("3.12.4"), remembered for the
    // process while the default interpreter stays at the same path; nothing
    // when there is none or it prints nothing. Blocks for up to a minute the
    // first time: run it off the main thread.
    std::optional<QString> defaultPythonVersion() const;

    const RuntimeResolution& resolution() const { return m_resolution; }

private:
    RuntimeResolution m_resolution;
};

// A runnable interpreter in what the user picked: a virtual environment's
// bin/python3 or bin/python, or the executable file itself.
std::optional<QString> pythonInterpreterIn(const QString& picked);

// The interpreter's version ("3.12.4") when it runs and is at least 3.9.
// Blocks for up to 30 seconds.
std::optional<QString> runnablePythonVersion(const QString& interpreter);

} // namespace lumivarka
