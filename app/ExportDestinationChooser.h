#pragma once

// Where an export is saved: the window asks once the export sheet has closed
// with a payload. The standard chooser is a window-modal save dialog that
// knows papers are folders (entering a package chooses it rather than walking
// into it), as the paper Save dialog does; tests answer with a path of their
// own. Main thread.

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace lumivarka {

class ExportDestinationChooser {
public:
    struct Question {
        QString suggestedName; // the cleaned document title
        std::optional<QString> extension; // "pdf"; none for a folder export
        QString formatLabel; // "PDF", "Quarto"…
    };

    virtual ~ExportDestinationChooser() = default;
    // Answers the chosen path, or none when the user cancelled; never twice.
    virtual void choose(QWidget* window, const Question& question, std::function<void(std::optional<QString>)> answer)
        = 0;
};

class DialogExportDestinationChooser final : public ExportDestinationChooser {
public:
    void choose(QWidget* window, const Question& question, std::function<void(std::optional<QString>)> answer) override;
};

} // namespace lumivarka
