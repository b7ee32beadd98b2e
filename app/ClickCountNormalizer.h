#pragma once

// Double clicks that span two unrelated widgets become single clicks.
//
// The platform counts a second press as a double click by time and distance
// alone, so a click at the edge of a sidebar followed quickly by a click in
// the editor beside it reaches the editor as a double click and selects a
// word. The normalizer watches left presses application-wide: a double click
// whose widget is neither the widget of the previous press nor inside it nor
// around it is delivered as a plain press. Double clicks inside one widget,
// or between widgets that contain one another, pass unchanged.
//
// A click's count travels in the event type here (press or double click),
// and releases carry none, so only presses are rewritten; a release after a
// rewritten press needs nothing.
//
// Installed once per process, as an event filter on the application, by the
// first document window that is shown; never removed. Main thread only.

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <optional>

class QEvent;
class QMouseEvent;

namespace lumivarka {

class ClickCountNormalizer : public QObject {
    Q_OBJECT

public:
    explicit ClickCountNormalizer(QObject* parent = nullptr);

    // The click count to deliver for a left press that the platform counts
    // as `clickCount`, landing on `hitView` (none when nothing is under it):
    // `clickCount`, or 1 when the press must count as a first click.
    // Remembers `hitView` for the next press.
    int normalizeMouseDown(QWidget* hitView, int clickCount);

    // The widget under the last left press; none once it is gone.
    QWidget* lastMouseDownView() const { return m_lastMouseDownView; }

    // The widget of `window` under `position` (window coordinates): its
    // deepest child there, or the window's widget itself; none for a window
    // without widgets or a point outside it.
    static QWidget* hitView(QWindow* window, QPointF position);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The platform sends the second press of a double click twice: as a
    // press, which widgets never get, and at once as the double click. The
    // pair is one click, so the double click is judged against the widget
    // remembered before its press.
    struct PressRecord {
        QPointer<QWindow> window;
        quint64 timestamp = 0;
        QPointer<QWidget> viewBefore;
    };

    QPointer<QWidget> m_lastMouseDownView;
    std::optional<PressRecord> m_lastPress;
};

// Installs the normalizer on the application the first time it is called;
// later calls do nothing. Needs a QApplication.
void installClickCountNormalizer();

} // namespace lumivarka
