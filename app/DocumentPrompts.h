#pragma once

// The questions and messages of the document controller (DocumentController.h):
// where to save, what to open, whether to save a new paper before closing it,
// whether to revert, and what went wrong. Every prompt answers through a
// callback, so none blocks the event loop; the standard implementation opens
// window-modal dialogs, and tests give their own answers.
//
// Main thread.

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

namespace lumivarka {

class DocumentPrompts {
public:
    enum class UnsavedChoice { save, dontSave, cancel };

    virtual ~DocumentPrompts();

    // A paper that was never saved holds changes and is about to close.
    virtual void askToSaveNewPaper(QWidget* window, const QString& title, std::function<void(UnsavedChoice)> answer)
        = 0;
    // Where to save a paper; `suggestedPath` names a package in a sensible
    // folder. None: the user cancelled.
    virtual void chooseSaveLocation(
        QWidget* window, const QString& suggestedPath, std::function<void(std::optional<QString>)> answer)
        = 0;
    // The packages to open, asked starting in `folder`; empty: the user
    // cancelled. Answered once the question has gone from the screen.
    virtual void chooseOpenLocations(QWidget* window, const QString& folder, std::function<void(QStringList)> answer)
        = 0;
    // Whether to throw away the changes since the paper was opened or the
    // user last saved it.
    virtual void confirmRevert(QWidget* window, const QString& title, std::function<void(bool)> answer) = 0;
    // A failure the user must hear about. `window` may be null.
    virtual void showError(QWidget* window, const QString& message, const QString& details) = 0;

protected:
    DocumentPrompts() = default;
    DocumentPrompts(const DocumentPrompts&) = default;
    DocumentPrompts& operator=(const DocumentPrompts&) = default;
};

// Window-modal message boxes and file dialogs.
class DialogPrompts final : public DocumentPrompts {
public:
    void askToSaveNewPaper(QWidget* window, const QString& title, std::function<void(UnsavedChoice)> answer) override;
    void chooseSaveLocation(
        QWidget* window, const QString& suggestedPath, std::function<void(std::optional<QString>)> answer) override;
    // Papers are folders that the dialog shows and opens as documents: a
    // package is opened when chosen (double-click, Open, or its name typed),
    // never walked into; other folders are entered as usual.
    void chooseOpenLocations(QWidget* window, const QString& folder, std::function<void(QStringList)> answer) override;
    void confirmRevert(QWidget* window, const QString& title, std::function<void(bool)> answer) override;
    void showError(QWidget* window, const QString& message, const QString& details) override;
};

} // namespace lumivarka
