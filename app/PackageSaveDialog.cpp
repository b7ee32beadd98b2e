/*
 * Makes a save dialog built by the caller treat packages as files: entering one goes back to its
 * parent folder and selects it by name, and accept and reject handlers share one callback for the
 * outcome.
 */
#include "app/PackageSaveDialog.h"

#include "document/PaperPaths.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include <memory>
#include <utility>

namespace lumivarka {

void openPackageAwareSaveDialog(QFileDialog* dialog, std::function<void(std::optional<QString>)> answer)
{
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    QObject::connect(dialog, &QFileDialog::directoryEntered, dialog, [dialog](const QString& path) {
        if (!paperPaths::isPackagePath(path))
            return;
        // For "/a/N.lumivarka" the dialog goes back to "/a" and has "N.lumivarka" selected.
        const QFileInfo package(QDir::cleanPath(path));
        dialog->setDirectory(package.absolutePath());
        dialog->selectFile(package.fileName());
    });
    // Both signals can arrive for one dialog; the answer is given once.
    auto shared = std::make_shared<std::function<void(std::optional<QString>)>>(std::move(answer));
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [shared](const QString& path) {
        // Taking the function out leaves an empty one behind, so a second signal finds nothing to
        // call.
        if (auto callback = std::exchange(*shared, nullptr))
            callback(path);
    });
    QObject::connect(dialog, &QFileDialog::rejected, dialog, [shared] {
        if (auto callback = std::exchange(*shared, nullptr))
            callback(std::nullopt);
    });
    dialog->open();
}

} // namespace lumivarka
