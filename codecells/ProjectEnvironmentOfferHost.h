#pragma once

// What the project environment offer needs of the paper's editor and of
// this computer: whether Python runs natively, the paper's pinned Python,
// the questions to the user, the paper's code trust, and the interpreter
// probe. The real host is the editor; tests script one.

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace lumivarka {

struct PythonProject;

class ProjectEnvironmentOfferHost {
public:
    virtual ~ProjectEnvironmentOfferHost() = default;

    // Python code of the paper runs on this computer rather than in the web
    // engine or not at all.
    virtual bool runsPythonNatively() const = 0;
    virtual std::optional<QString> pinnedPythonVersion() const = 0;
    // Pins the paper's Python and writes the paper's text at once.
    virtual void pinPythonVersion(const QString& majorMinor) = 0;
    // The version of the Python the app runs by default; none when unknown.
    virtual void defaultPythonVersion(QObject* context, std::function<void(std::optional<QString>)> done) = 0;
    // Runs the interpreter: only ever called for a trusted paper.
    virtual void probePython(
        const QString& interpreter, QObject* context, std::function<void(std::optional<QString>)> done)
        = 0;
    // Runs `answer` with whether the paper's code may run on this computer,
    // asking the user when that is not decided yet.
    virtual void requestCodeTrust(QObject* context, std::function<void(bool)> answer) = 0;

    // The questions; true when the user chose the action (the first button).
    virtual bool confirm(
        const QString& message, const QString& informativeText, const QString& action, const QString& alternative)
        = 0;
    virtual void inform(const QString& message, const QString& informativeText) = 0;
};

} // namespace lumivarka
