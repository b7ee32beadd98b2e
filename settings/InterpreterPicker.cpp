/*
 * Asks for one file in a modal dialog and returns its path when isExecutableFile() accepts it;
 * otherwise a warning is shown and nothing comes back, without a second try.
 */
#include "settings/InterpreterPicker.h"

#include "runtime/RuntimeResolution.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace lumivarka::interpreterPicker {

using namespace Qt::StringLiterals;

std::optional<QString> chooseExecutable(QWidget* parent, const QString& message)
{
    QString start;
    // The first folder that exists wins: without /usr/local/bin but with /opt/R the dialog opens
    // in /opt/R. With none of them, start stays empty and the choice is left to the dialog.
    for (const QString& folder : {u"/usr/local/bin"_s, u"/opt/R"_s, u"/usr/bin"_s})
        if (QFileInfo::exists(folder)) {
            start = folder;
            break;
        }
    QFileDialog dialog(parent, message, start);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setFilter(QDir::AllEntries | QDir::Hidden | QDir::System);
    dialog.setLabelText(QFileDialog::Accept, u"Use"_s);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    const QString path = dialog.selectedFiles().constFirst();
    if (isExecutableFile(path))
        return path;
    QMessageBox alert(QMessageBox::Warning, u"That file isn’t executable"_s, u"That file isn’t executable"_s,
        QMessageBox::Ok, parent);
    alert.setInformativeText(u"Choose the python3 or Rscript executable itself."_s);
    alert.exec();
    return std::nullopt;
}

} // namespace lumivarka::interpreterPicker
