#include "app/ExportDestinationChooser.h"

#include "app/PaperPaths.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

#include <memory>

using namespace Qt::StringLiterals;

namespace lumivarka {

void DialogExportDestinationChooser::choose(
    QWidget* window, const Question& question, std::function<void(std::optional<QString>)> answer)
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    const QString name
        = question.extension ? question.suggestedName + u'.' + *question.extension : question.suggestedName;
    auto* dialog = new QFileDialog(window, u"Export"_s, QDir(folder).filePath(name));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    if (question.extension) {
        dialog->setNameFilter(u"%1 (*.%2)"_s.arg(question.formatLabel, *question.extension));
        dialog->setDefaultSuffix(*question.extension);
    }
    dialog->selectFile(name);
    // A paper is a document, not a folder to save into: entering one
    // chooses it by name, as the paper Save dialog does.
    QObject::connect(dialog, &QFileDialog::directoryEntered, dialog, [dialog](const QString& path) {
        if (!paperPaths::isPackagePath(path))
            return;
        const QFileInfo package(QDir::cleanPath(path));
        dialog->setDirectory(package.absolutePath());
        dialog->selectFile(package.fileName());
    });
    auto shared = std::make_shared<std::function<void(std::optional<QString>)>>(std::move(answer));
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [shared](const QString& path) {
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
