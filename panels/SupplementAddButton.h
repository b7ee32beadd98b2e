#pragma once

// SupplementAddButton — the "+" of the supplements block: picks files in a
// file dialog and attaches them; what could not be attached is said in an
// alert. The host shows it only while the paper is editable. Main thread only.

#include <QPointer>
#include <QStringList>
#include <QToolButton>

namespace lumivarka {

class PaperContent;
class SupplementDesktop;

class SupplementAddButton final : public QToolButton {
    Q_OBJECT
public:
    // `desktop` must outlive the button; the paper may go first.
    SupplementAddButton(PaperContent* paper, SupplementDesktop* desktop, QWidget* parent = nullptr);

    // Attaches the chosen files, in the dialog's order.
    void attachChosen(const QStringList& paths);

private:
    void presentDialog();

    QPointer<PaperContent> m_paper;
    SupplementDesktop* m_desktop;
};

} // namespace lumivarka
