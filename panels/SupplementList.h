#pragma once

// SupplementList — the supplementary files that travel inside the paper, as
// numbered rows (SupplementRow.h) in stored order, or a line saying there
// are none. Files dropped on it are attached while the paper is editable;
// what could not be attached is said in red under the rows until the next
// drop. The rows follow the paper's settings: edits, moves and removals made
// anywhere show at once, and a row keeps its fields while its record stays.
// Main thread only.

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace lumivarka {

class PaperContent;
class SupplementDesktop;
class SupplementRow;

class SupplementList final : public QWidget {
    Q_OBJECT
public:
    // `desktop` must outlive the list; the paper may go first.
    SupplementList(PaperContent* paper, SupplementDesktop* desktop, bool isEditable, QWidget* parent = nullptr);

    bool isEditable() const { return m_isEditable; }
    void setEditable(bool editable);

    QList<SupplementRow*> rows() const { return m_rows; }
    // The text shown instead of rows; hidden while there are rows.
    QLabel* emptyLabel() const { return m_empty; }
    // The message of the last drop that failed in part or whole; empty when
    // it all went in.
    QString failureText() const;

    // What a drop of these files does. False, and nothing read, when the
    // paper is not editable.
    bool attachDropped(const QStringList& paths);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void refresh();

    QPointer<PaperContent> m_paper;
    SupplementDesktop* m_desktop;
    bool m_isEditable;
    QVBoxLayout* m_rowsLayout = nullptr;
    QList<SupplementRow*> m_rows;
    QLabel* m_empty = nullptr;
    QLabel* m_failure = nullptr;
};

} // namespace lumivarka
