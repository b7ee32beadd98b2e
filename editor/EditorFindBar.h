#pragma once

// EditorFindBar — the small floating find panel of a document window: a
// search field, the match count, previous and next buttons and "Done", and
// below them a replacement field with "Replace" (the selected match, then on
// to the next) and "All" (every match in the running text, one undo step).
//
// The bar keeps no find state of its own: the query, the current match and
// the total live in the window's EditorController, and every step goes
// through the controller's navigateFind(), which asks the editor's find. Each
// change of the query (after the bar was built) searches again from the
// selection. The window builds the bar anew each time it shows it, so it
// takes the keyboard focus into its field when shown.
//
// Keys: Return in the field steps to the next match, Shift-Return to the
// previous one, Return in the replacement field replaces; Escape in either
// dismisses the bar (the query stays for next time).
// Main thread only.

#include <QFrame>
#include <QKeySequence>
#include <QPointer>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace lumivarka {

class EditorController;

class EditorFindBar final : public QFrame {
    Q_OBJECT
public:
    static constexpr int fieldWidth = 190;
    static constexpr int countMinimumWidth = 44;

    explicit EditorFindBar(EditorController* controller, QWidget* parent = nullptr);
    ~EditorFindBar() override;

    // The keys of Find Next and Find Previous: the Edit menu's shortcuts,
    // named in the tooltips of the chevrons.
    static QKeySequence nextMatchKeys();
    static QKeySequence previousMatchKeys();

    // The count shown beside the field: nothing for an empty query, "0" when
    // nothing was found, else "current/total".
    static QString countText(const QString& query, int current, int total);

    QLineEdit* searchField() const { return m_field; }
    QLabel* countLabel() const { return m_count; }
    QToolButton* previousButton() const { return m_previous; }
    QToolButton* nextButton() const { return m_next; }
    QPushButton* doneButton() const { return m_done; }
    QLineEdit* replacementField() const { return m_replacement; }
    QPushButton* replaceButton() const { return m_replace; }
    QPushButton* replaceAllButton() const { return m_replaceAll; }
    // Whether the count is drawn in the "nothing found" colour.
    bool showsNothingFound() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void queryEdited(const QString& text);

    QPointer<EditorController> m_controller;
    QLineEdit* m_field = nullptr;
    QLabel* m_count = nullptr;
    QToolButton* m_previous = nullptr;
    QToolButton* m_next = nullptr;
    QPushButton* m_done = nullptr;
    QLineEdit* m_replacement = nullptr;
    QPushButton* m_replace = nullptr;
    QPushButton* m_replaceAll = nullptr;
};

} // namespace lumivarka
