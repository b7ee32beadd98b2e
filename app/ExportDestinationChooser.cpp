/*
 * Asks for an export's save path in Qt's own file dialog, prepared with a starting folder, a name
 * and, for a single file, a filter and suffix. Showing it and handing back the answer are left to
 * openPackageAwareSaveDialog.
 */
#include "app/ExportDestinationChooser.h"

#include "app/PackageSaveDialog.h"
#include "exportsheet/ExportSheetTexts.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace lumivarka {

void DialogExportDestinationChooser::choose(
    QWidget* window, const Question& question, std::function<void(std::optional<QString>)> answer)
{
    // The location can come back empty or name a folder that does not exist; the home folder
    // stands in for both.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    // A file of the suggested name is replaced after asking; a folder export
    // is offered a name nothing stands at yet.
    const QString name = question.extension ? question.suggestedName + u'.' + *question.extension
                                            : exportSheetTexts::freeFolderName(folder, question.suggestedName);
    auto* dialog = new QFileDialog(window, u"Export"_s, QDir(folder).filePath(name));
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    if (question.extension) {
        dialog->setNameFilter(u"%1 (*.%2)"_s.arg(question.formatLabel, *question.extension));
        // A name typed without a suffix gets this one: with "pdf", "notes" is saved as
        // "notes.pdf".
        dialog->setDefaultSuffix(*question.extension);
    }
    dialog->selectFile(name);
    openPackageAwareSaveDialog(dialog, std::move(answer));
}

} // namespace lumivarka
