#pragma once

// FindBarOverlay — shows a window's find bar (EditorFindBar.h) over the top
// trailing corner of its editor pane while the window's EditorController
// presents find, built anew each time so its field takes the keyboard focus.
// When find is dismissed the bar goes and the focus returns to the text.
//
// A child of the pane; it follows the pane's size and the size the bar's
// contents ask for. Main thread only.

#include <QObject>
#include <QPointer>

class QWidget;

namespace lumivarka {

class EditorController;
class EditorFindBar;

class FindBarOverlay final : public QObject {
    Q_OBJECT
public:
    // `text` receives the focus when the bar goes.
    FindBarOverlay(EditorController* controller, QWidget* pane, QWidget* text);

    // The bar on screen; none while find is not presented.
    EditorFindBar* bar() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void presentedChanged();
    void place();

    QPointer<EditorController> m_controller;
    QWidget* m_pane = nullptr;
    QPointer<QWidget> m_text;
    QPointer<EditorFindBar> m_bar;
};

} // namespace lumivarka
