#pragma once

// SupplementRow — one supplement of the supplements list: its number, title
// and description fields and a line of facts about the file. Each keystroke
// in a field writes that field of the record; a double click opens the file
// (or shows it in the file manager) and the context menu offers that, moving
// and removing. The row shows a record it is given again with display(), so a
// field being typed in keeps its caret. Main thread only.

#include "model/Supplement.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QMenu;

namespace lumivarka {

class PaperContent;
class SupplementDesktop;

class SupplementRow final : public QWidget {
    Q_OBJECT
public:
    // `desktop` must outlive the row; the paper may go first.
    SupplementRow(PaperContent* paper, SupplementDesktop* desktop, QWidget* parent = nullptr);

    void display(const Supplement& supplement, int number, bool isLast, bool isEditable);
    const Supplement& supplement() const { return m_supplement; }

    QLabel* numberLabel() const { return m_number; }
    QLineEdit* titleField() const { return m_title; }
    QLineEdit* descriptionField() const { return m_description; }
    QLabel* factsLabel() const { return m_facts; }

    // The context menu's items for this row, filled into `menu`.
    void fillMenu(QMenu& menu);
    void openOrReveal();
    void preview();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void elideFacts();

    QPointer<PaperContent> m_paper;
    SupplementDesktop* m_desktop;
    Supplement m_supplement;
    int m_position = 0;
    bool m_isLast = false;
    bool m_isEditable = false;
    QLabel* m_number = nullptr;
    QLineEdit* m_title = nullptr;
    QLineEdit* m_description = nullptr;
    QLabel* m_facts = nullptr;
    QString m_factsText;
};

} // namespace lumivarka
