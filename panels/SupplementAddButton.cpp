/*
 * Turns a click into a file dialog and hands the chosen paths to supplements::attach. The dialog
 * is opened without blocking, so control returns to the event loop and attachChosen runs later,
 * from the dialog's filesSelected signal. A cancelled dialog sends no such signal and changes
 * nothing.
 */
#include "panels/SupplementAddButton.h"

#include "document/PaperContent.h"
#include "panels/SupplementAttaching.h"

#include <QFileDialog>

using namespace Qt::StringLiterals;

namespace lumivarka {

SupplementAddButton::SupplementAddButton(PaperContent* paper, SupplementDesktop* desktop, QWidget* parent)
    : QToolButton(parent)
    , m_paper(paper)
    , m_desktop(desktop)
{
    setText(u"+"_s);
    QFont symbol = font();
    symbol.setPointSizeF(12);
    symbol.setWeight(QFont::Medium);
    setFont(symbol);
    setAutoRaise(true);
    setFixedSize(24, 24);
    setToolTip(u"Attach supplementary files"_s);
    setAccessibleName(u"Attach supplementary files"_s);
    connect(this, &QToolButton::clicked, this, &SupplementAddButton::presentDialog);
}

void SupplementAddButton::attachChosen(const QStringList& paths)
{
    // The paper can be destroyed while the dialog is still open, which leaves the QPointer null.
    if (m_paper == nullptr)
        return;
    if (const std::optional<QString> failure = supplements::attach(paths, *m_paper, *m_desktop))
        m_desktop->showAlert(u"Couldn’t attach the file"_s, *failure);
}

void SupplementAddButton::presentDialog()
{
    auto* dialog = new QFileDialog(window(), u"Attach files as supplementary material."_s);
    // Each click makes a new dialog owned by the window, so without this attribute closed dialogs
    // would pile up until the window goes.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setLabelText(QFileDialog::Accept, u"Attach"_s);
    dialog->setWindowModality(Qt::WindowModal);
    connect(dialog, &QFileDialog::filesSelected, this, &SupplementAddButton::attachChosen);
    dialog->open();
}

} // namespace lumivarka
