#pragma once

// SettingsPane — the page frame of every Settings pane: a header with the
// title (one line, cut short when too wide), an optional back button and the
// header's accessory buttons; a divider; then the content in a scrolling
// column, 22 pt between items. The frame draws its forms flat wherever it is
// placed.
//
// A page inside an area (the brand editor, the privacy note) has a back
// button, the chevron, which emits backRequested(). Escape is the window's:
// the Settings window sends it to the back button of the page on screen.
//
// Main thread only.

#include <QWidget>

class QLabel;
class QAbstractButton;
class QHBoxLayout;
class QVBoxLayout;

namespace lumivarka {

class SettingsPane final : public QWidget {
    Q_OBJECT
public:
    enum class Back { none, shown };

    explicit SettingsPane(const QString& title, Back back = Back::none, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QString title() const;
    void addAccessory(QWidget* button);
    void addContent(QWidget* item);
    QVBoxLayout* contentLayout() const { return m_content; }

    QAbstractButton* backButton() const { return m_back; }
    QLabel* titleLabel() const { return m_title; }

Q_SIGNALS:
    void backRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;
    // The title is shortened when its own label changes width: the pane's
    // size says nothing of it before the header is laid out.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void elideTitle();

    QAbstractButton* m_back = nullptr;
    QLabel* m_title = nullptr;
    QString m_fullTitle;
    QHBoxLayout* m_accessory = nullptr;
    QVBoxLayout* m_content = nullptr;
};

} // namespace lumivarka
