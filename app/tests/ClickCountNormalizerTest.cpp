/*
 * Checks that a press counted as a double or triple click keeps its count only when it belongs
 * with the press before it. A table of press sequences goes straight to normalizeMouseDown, which
 * returns the count to deliver and remembers the widget for the next call, so the order of presses
 * matters. The fixture tests then install the same object as an event filter on the application
 * and send mouse events to a real window, where a recorder on each half notes what arrives. The
 * last test covers the installer.
 */
#include "app/ClickCountNormalizer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <memory>
#include <vector>

using namespace lumivarka;

namespace {

// Left presses in order, each with the widget it lands on and the count the
// platform gives it, and the counts that must be delivered.
TEST(ClickCountNormalizer, DecidesByTheWidgetsOfTheTwoPresses)
{
    // Sidebar and editor are siblings and editorChild sits inside editor. The presses are handed
    // over directly, so the widgets need only their parent links and are never shown.
    QWidget window;
    auto* sidebar = new QWidget(&window);
    auto* editor = new QWidget(&window);
    auto* editorChild = new QWidget(editor);
    struct Press {
        QWidget* view;
        int count;
    };
    struct Case {
        const char* name;
        std::vector<Press> presses;
        std::vector<int> delivered;
    };
    // A count above 1 survives when the two widgets are the same, when one contains the other, or
    // when either press hit nothing; between unrelated widgets it becomes 1. In the reset triple
    // click, the editor press with count 2 follows the sidebar and gives 1, but the editor is now
    // the remembered widget, so the press with count 3 stays 3 and is not renumbered to 2.
    const Case cases[] = {
        {"double click inside one widget", {{editor, 1}, {editor, 2}}, {1, 2}},
        {"sidebar, then editor counted as a double click", {{sidebar, 1}, {editor, 2}}, {1, 1}},
        {"second click in a child of the first", {{editor, 1}, {editorChild, 2}}, {1, 2}},
        {"second click in the parent of the first", {{editorChild, 1}, {editor, 2}}, {1, 2}},
        {"second click in the window around both", {{sidebar, 1}, {&window, 2}}, {1, 2}},
        {"first clicks are never changed", {{sidebar, 1}, {editor, 1}}, {1, 1}},
        {"nothing under the second click", {{sidebar, 1}, {nullptr, 2}}, {1, 2}},
        {"nothing under the first click", {{nullptr, 1}, {editor, 2}}, {1, 2}},
        {"nothing is remembered after a press on nothing", {{sidebar, 1}, {nullptr, 1}, {editor, 2}}, {1, 1, 2}},
        {"triple click whose second was reset", {{sidebar, 1}, {editor, 2}, {editor, 3}}, {1, 1, 3}},
        {"triple click across widgets", {{editor, 1}, {editor, 2}, {sidebar, 3}}, {1, 2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new object for each case, because the remembered widget would otherwise carry over
        // into the next one.
        ClickCountNormalizer normalizer;
        std::vector<int> delivered;
        for (const Press& press : c.presses)
            delivered.push_back(normalizer.normalizeMouseDown(press.view, press.count));
        EXPECT_EQ(delivered, c.delivered);
    }
}

TEST(ClickCountNormalizer, AWidgetThatWentAwayIsForgotten)
{
    QWidget editor;
    ClickCountNormalizer normalizer;
    auto sidebar = std::make_unique<QWidget>();
    // Only the remembering matters here, so the returned count is ignored.
    normalizer.normalizeMouseDown(sidebar.get(), 1);
    sidebar.reset();

    EXPECT_EQ(normalizer.lastMouseDownView(), nullptr);
    // With the first widget destroyed there is nothing to compare with, so the count of 2 passes
    // as it does when the first click hit nothing.
    EXPECT_EQ(normalizer.normalizeMouseDown(&editor, 2), 2);
}

// Records the mouse event types a widget receives.
class MouseRecorder : public QObject {
public:
    std::vector<QEvent::Type> types;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Releases and other events are left out, so the last entry is the final press or double
        // click that reached the widget.
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            types.push_back(event->type());
            break;
        default:
            break;
        }
        // The event is only observed; returning true would keep it from the widget.
        return false;
    }
};

class ClickCountNormalizerEvents : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_window.resize(200, 100);
        auto* layout = new QHBoxLayout(&m_window);
        // Without margins and spacing the two widgets fill the window between them, so the centre
        // of each lies well inside it.
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        m_left = new QWidget(&m_window);
        m_right = new QWidget(&m_window);
        layout->addWidget(m_left);
        layout->addWidget(m_right);
        m_left->installEventFilter(&m_leftEvents);
        m_right->installEventFilter(&m_rightEvents);
        m_window.show();
        // send() needs the native window handle and laid-out geometry, which exist once the window
        // is shown.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
        // Qt runs the application's filters before those of the receiving object, so the
        // normalizer acts before the recorders see an event.
        qApp->installEventFilter(&m_normalizer);
    }
    void TearDown() override { qApp->removeEventFilter(&m_normalizer); }

    // The geometry of a direct child is in its parent's coordinates, so this point is already a
    // position in the window.
    QPointF centre(QWidget* widget) const { return QPointF(widget->geometry().center()); }

    // The window gets the event as the platform sends it; it hands it on to
    // the widget under the point.
    void send(QEvent::Type type, QWidget* at, quint64 timestamp)
    {
        QWindow* handle = m_window.windowHandle();
        const QPointF local = centre(at);
        // The buttons are those still held after the event, so a release carries none.
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, local, local, handle->mapToGlobal(local), Qt::LeftButton, buttons, Qt::NoModifier);
        // The events of one click are tied together by this value, which the constructor does not
        // take.
        event.setTimestamp(timestamp);
        QCoreApplication::sendEvent(handle, &event);
    }
    // A click as the platform sends it: the second press of a double click
    // comes as a press followed by the double click, with one timestamp.
    void click(QWidget* at, quint64 timestamp, bool asDoubleClick)
    {
        send(QEvent::MouseButtonPress, at, timestamp);
        if (asDoubleClick)
            send(QEvent::MouseButtonDblClick, at, timestamp);
        send(QEvent::MouseButtonRelease, at, timestamp + 1);
    }

    QWidget m_window;
    QWidget* m_left = nullptr;
    QWidget* m_right = nullptr;
    MouseRecorder m_leftEvents;
    MouseRecorder m_rightEvents;
    ClickCountNormalizer m_normalizer;
};

TEST_F(ClickCountNormalizerEvents, ADoubleClickAcrossWidgetsArrivesAsAPress)
{
    click(m_left, 100, false);
    click(m_right, 200, true);

    // back() must not be called on an empty list. The press at 200 reaches the right widget before
    // the double click with the same timestamp does, so the test holds only if the double click is
    // judged against the left click at 100.
    ASSERT_FALSE(m_rightEvents.types.empty());
    EXPECT_EQ(m_rightEvents.types.back(), QEvent::MouseButtonPress);
    EXPECT_EQ(m_normalizer.lastMouseDownView(), m_right);
}

TEST_F(ClickCountNormalizerEvents, ADoubleClickInOneWidgetArrivesUnchanged)
{
    click(m_right, 100, false);
    click(m_right, 200, true);

    ASSERT_FALSE(m_rightEvents.types.empty());
    EXPECT_EQ(m_rightEvents.types.back(), QEvent::MouseButtonDblClick);
}

TEST(ClickCountNormalizerInstall, InstallsOnce)
{
    installClickCountNormalizer();
    // The second call must find the first one's object and add no other under the application.
    installClickCountNormalizer();
    EXPECT_EQ(qApp->findChildren<ClickCountNormalizer*>().size(), 1);
}

} // namespace
