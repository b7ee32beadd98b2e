// What floats over the text stays out of the writer's way: the format bar
// never lies over the line being written, and the cross-reference picker
// opens inside the window, even at its right and bottom edges.

#include "WritingWindow.h"

#include "app/window/FormatBar.h"

#include <QMenu>

namespace lumivarka {
namespace {

using namespace Qt::StringLiterals;
using apptest::spinUntil;

class FloatingViewsWritingTest : public apptest::WritingWindowTest {
protected:
    // Where the caret is drawn, in the window.
    QRect caretInWindow() const
    {
        const QRect caret = textView()->cursorRect();
        return QRect(textView()->viewport()->mapTo(window, caret.topLeft()), caret.size());
    }
};

TEST_F(FloatingViewsWritingTest, TheFormatBarNeverCoversTheLineBeingWritten)
{
    QStringList paragraphs;
    for (int i = 1; i <= 60; ++i)
        paragraphs.append(u"Paragraph %1 of the reef notes."_s.arg(i));
    ASSERT_NE(openPaper(paragraphs.join(u"\n\n"_s)), nullptr);
    auto* bar = window->findChild<FormatBar*>();
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(spinUntil([&] { return bar->isVisible(); }));
    const auto barInWindow = [&] { return QRect(bar->mapTo(window, QPoint(0, 0)), bar->size()); };

    press(Qt::Key_End, Qt::ControlModifier);
    for (int i = 0; i < 4; ++i) {
        press(Qt::Key_Return);
        type(u"More words"_s);
        EXPECT_LT(caretInWindow().bottom(), barInWindow().top()) << "line " << i << " lies under the format bar";
    }
    // Back up from the top: the caret moved down line by line stays above it.
    press(Qt::Key_Home, Qt::ControlModifier);
    for (int i = 0; i < 40; ++i)
        press(Qt::Key_Down);
    EXPECT_LT(caretInWindow().bottom(), barInWindow().top());
    expectScreenMatchesFile();
}

TEST_F(FloatingViewsWritingTest, TheCrossReferencePickerOpensInsideTheWindow)
{
    ASSERT_NE(openPaper(u"<!-- lumivarka-id: fig1 -->\n![The reef at night, seen from the boat](media/a.png)\n\n"
                        u"<!-- lumivarka-id: fig2 -->\n![The reef at noon, seen from the shore](media/b.png)\n\n"
                        u"A line of words that runs on long enough to reach the right edge of the column here"_s),
        nullptr);
    // As small as the window goes: the caret near its right and bottom edges.
    window->resize(640, 420);
    QApplication::processEvents();
    press(Qt::Key_End, Qt::ControlModifier);
    textView()->ensureCursorVisible();
    QApplication::processEvents();

    press(Qt::Key_X, Qt::ControlModifier | Qt::AltModifier);
    QMenu* picker = nullptr;
    ASSERT_TRUE(spinUntil([&] {
        picker = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        return picker != nullptr && picker->isVisible();
    }));
    const QRect frame(window->mapToGlobal(QPoint(0, 0)), window->size());
    EXPECT_TRUE(frame.contains(picker->geometry()))
        << "picker at " << picker->geometry().x() << "," << picker->geometry().y() << " " << picker->geometry().width()
        << "x" << picker->geometry().height() << " in a window at " << frame.x() << "," << frame.y() << " "
        << frame.width() << "x" << frame.height();
    QTest::keyClick(picker, Qt::Key_Escape);
    ASSERT_TRUE(spinUntil([] { return QApplication::activePopupWidget() == nullptr; }));
}

} // namespace
} // namespace lumivarka
