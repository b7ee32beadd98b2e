/*
 * Builds the dialog that picks a figure's picture and, for callers wanting a plain answer, runs it
 * until it closes and hands back the chosen path.
 */
#include "editor/ImageFileDialog.h"

#include "richtext/FigureImages.h"

#include <QFileDialog>
#include <QPointer>

namespace lumivarka {

using namespace Qt::StringLiterals;

QString figureImageNameFilter()
{
    QStringList patterns;
    for (const QString& suffix : figureImageSuffixes())
        patterns.append(u"*."_s + suffix);
    return u"Images ("_s + patterns.join(u' ') + u')';
}

QFileDialog* makeFigureImageDialog(QWidget* parent, const QString& acceptLabel)
{
    // The parent owns the dialog, so a caller that only opens it must delete it itself or leave it
    // to the parent.
    auto* dialog = new QFileDialog(parent);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setNameFilter(figureImageNameFilter());
    dialog->setLabelText(QFileDialog::Accept, acceptLabel);
    dialog->setWindowModality(Qt::WindowModal);
    return dialog;
}

std::optional<QString> chooseFigureImageFile(QWidget* parent, const QString& acceptLabel)
{
    // Guarded: closing the window while the dialog runs deletes it with the
    // window.
    const QPointer<QFileDialog> dialog = makeFigureImageDialog(parent, acceptLabel);
    std::optional<QString> chosen;
    // The lambda writes to a local variable, which is sound because exec() returns before the
    // variable goes away.
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [&chosen](const QString& path) { chosen = path; });
    dialog->exec();
    // The pointer is null when the parent has already deleted the dialog, and deleting null does
    // nothing.
    delete dialog.data();
    return chosen;
}

} // namespace lumivarka
