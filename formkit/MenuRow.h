#pragma once

// MenuRow — a form row that picks one value: the label, then a plain pop-up
// button showing the current value's title and a chevron. The menu lists the
// options in order, optionally in titled sections; choosing one emits chosen()
// with its index in the flat list of options. The current value shows in the
// button only (no checkmarks), even when it is none of the options.
// Main thread only.

#include <QWidget>

class QLabel;
class QMenu;
class QPushButton;

namespace lumivarka {

class MenuRow final : public QWidget {
    Q_OBJECT
public:
    struct Group {
        QString title;
        QStringList options;
    };

    MenuRow(const QString& label, const QStringList& options, QWidget* parent = nullptr);
    // The sectioned form; groups are told apart by their titles.
    MenuRow(const QString& label, const QList<Group>& groups, QWidget* parent = nullptr);

    QString currentTitle() const { return m_current; }
    void setCurrentTitle(const QString& title);
    QMenu* menu() const { return m_menu; }
    QPushButton* button() const { return m_button; }

Q_SIGNALS:
    void chosen(int index);

private:
    void build(const QString& label);

    QPushButton* m_button = nullptr;
    QMenu* m_menu = nullptr;
    QString m_current;
};

} // namespace lumivarka
