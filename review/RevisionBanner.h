#pragma once

// RevisionBanner — the strip over the text while a saved version is viewed:
// "Viewing <author> · <time>", "Restore" (or, when this copy's history does
// not hold the version's text, a note saying so) and "Back to current",
// with the legend of the comparison below. Restore shows disabled where the
// paper cannot be edited. It asks through signals; the window acts.
// Main thread only.

#include <QWidget>

class QAbstractButton;
class QLabel;

namespace lumivarka {

class RevisionViewing;

class RevisionBanner final : public QWidget {
    Q_OBJECT
public:
    RevisionBanner(const RevisionViewing& viewing, bool canRestore, QWidget* parent = nullptr);

    QLabel* titleLabel() const { return m_title; }
    QAbstractButton* restoreButton() const { return m_restore; }
    QLabel* missingNote() const { return m_missing; }
    QAbstractButton* backButton() const { return m_back; }
    QWidget* legend() const { return m_legend; }

Q_SIGNALS:
    void restoreRequested();
    void closeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_title = nullptr;
    QAbstractButton* m_restore = nullptr;
    QLabel* m_missing = nullptr;
    QAbstractButton* m_back = nullptr;
    QWidget* m_legend = nullptr;
};

} // namespace lumivarka
