/*
 * Puts the document controller's questions to the user as Qt dialogs. Each call builds a dialog on
 * the heap, shows it without waiting and returns at once, so callers must continue from the
 * callback and not from the line after the call. The message boxes share one builder and are told
 * apart by their buttons. Backing out of a question still answers, with cancel, an empty optional,
 * an empty list or false.
 */
#include "app/DocumentPrompts.h"

#include "app/PackageOpenDialog.h"
#include "app/PackageSaveDialog.h"
#include "document/PaperPaths.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace lumivarka {

// Defined here, out of line, so that common C++ ABIs emit the class's vtable in this one
// translation unit.
DocumentPrompts::~DocumentPrompts() = default;

namespace {

// The box deletes itself on closing, so callers add buttons and open it but must not delete it or
// keep the pointer.
QMessageBox* makeBox(QWidget* window, QMessageBox::Icon icon, const QString& text, const QString& informative)
{
    auto* box = new QMessageBox(window);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(icon);
    box->setText(text);
    box->setInformativeText(informative);
    // Window modality blocks only the parent's windows; without a parent there is none to block,
    // so the box blocks the whole application.
    box->setWindowModality(window != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
    return box;
}

} // namespace

void DialogPrompts::askToSaveNewPaper(QWidget* window, const QString& title, std::function<void(UnsavedChoice)> answer)
{
    QMessageBox* box
        = makeBox(window, QMessageBox::Warning, u"Do you want to save the changes made to the paper “%1”?"_s.arg(title),
            u"Your changes will be lost if you don’t save them."_s);
    QPushButton* save = box->addButton(u"Save…"_s, QMessageBox::AcceptRole);
    QPushButton* dontSave = box->addButton(u"Don’t Save"_s, QMessageBox::DestructiveRole);
    box->addButton(QMessageBox::Cancel);
    box->setDefaultButton(save);
    // The finished code doesn't identify custom buttons reliably, so the clicked pointer decides.
    // Deletion on close is deferred, which keeps the box and its buttons valid here.
    QObject::connect(box, &QMessageBox::finished, box, [box, save, dontSave, answer = std::move(answer)] {
        const QAbstractButton* clicked = box->clickedButton();
        // Whatever is neither Save nor Don’t Save counts as cancel, Escape included, so no changes
        // are dropped by accident.
        answer(clicked == save ? UnsavedChoice::save
                               : (clicked == dontSave ? UnsavedChoice::dontSave : UnsavedChoice::cancel));
    });
    box->open();
}

void DialogPrompts::chooseSaveLocation(
    QWidget* window, const QString& suggestedPath, std::function<void(std::optional<QString>)> answer)
{
    auto* dialog = new QFileDialog(window, u"Save"_s, suggestedPath);
    dialog->setNameFilter(u"Lumivarka Paper (*.%1)"_s.arg(paperPaths::packageExtension));
    dialog->setDefaultSuffix(paperPaths::packageExtension);
    dialog->selectFile(suggestedPath);
    openPackageAwareSaveDialog(dialog, [answer = std::move(answer)](std::optional<QString> path) {
        // An empty optional passes through unchanged; a chosen path gets its extension settled
        // before the caller sees it.
        answer(path ? std::optional(paperPaths::withPackageExtension(*path)) : std::nullopt);
    });
}

void DialogPrompts::chooseOpenLocations(QWidget* window, const QString& folder, std::function<void(QStringList)> answer)
{
    auto* dialog = new PackageOpenDialog(window, folder);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Answered once the dialog is gone, so that what opening says (a folder
    // that is no paper) lands on the window, not on a closing dialog.
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, answer = std::move(answer)](int result) {
        answer(result == QDialog::Accepted ? dialog->chosenPapers() : QStringList{});
    });
    dialog->open();
}

void DialogPrompts::confirmRevert(QWidget* window, const QString& title, std::function<void(bool)> answer)
{
    QMessageBox* box = makeBox(window, QMessageBox::Warning, u"Revert “%1” to the version you last saved?"_s.arg(title),
        u"The changes made since you opened or last saved it will be lost, also those saved automatically."_s);
    QPushButton* revert = box->addButton(u"Revert"_s, QMessageBox::DestructiveRole);
    box->addButton(QMessageBox::Cancel);
    // Return pressed in haste keeps the changes.
    box->setDefaultButton(QMessageBox::Cancel);
    QObject::connect(box, &QMessageBox::finished, box,
        [box, revert, answer = std::move(answer)] { answer(box->clickedButton() == revert); });
    box->open();
}

void DialogPrompts::showError(QWidget* window, const QString& message, const QString& details)
{
    QMessageBox* box = makeBox(window, QMessageBox::Critical, message, details);
    box->addButton(QMessageBox::Ok);
    box->open();
}

} // namespace lumivarka
