// A document window as a new user meets it: its first size, the find bar
// and its keys, the menu shortcuts, and the Settings window's close keys,
// driven with key events in the offscreen platform.

#include "app/DocumentWindow.h"

#include "AppTesting.h"
#include "ControllerTest.h"
#include "app/DocumentController.h"
#include "app/EditorView.h"
#include "editor/EditorController.h"
#include "editor/EditorFindBar.h"
#include "editor/LayoutPause.h"
#include "editor/MarkdownTextView.h"
#include "editor/PaperColumnTextView.h"
#include "settings/SettingsWindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QUndoStack>

namespace lumivarka {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using apptest::spinUntil;

class DocumentWindowKeysTest : public apptest::ControllerTest {
protected:
    // A saved paper with `manuscript`, open in its window; the event loop has
    // not run since.
    DocumentWindow* openWindow(const QString& manuscript)
    {
        path = dir.filePath(u"Keys.lumivarka"_s);
        apptest::writePaper(path, manuscript);
        return controller->open({path}).value(0);
    }

    // A saved paper with `manuscript`, open and focused in its window.
    DocumentWindow* openPaper(const QString& manuscript) { return focused(openWindow(manuscript)); }

    // `window` on screen, active, with the keyboard in its text.
    static DocumentWindow* focused(DocumentWindow* window)
    {
        if (window == nullptr || !QTest::qWaitForWindowExposed(window))
            return nullptr;
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window))
            return nullptr;
        text(window)->setFocus();
        spinUntil([&] { return QApplication::focusWidget() == text(window); });
        return window;
    }

    static PaperColumnTextView* text(DocumentWindow* window) { return window->editorView()->editor()->textView(); }
    static EditorController* editor(DocumentWindow* window) { return window->editorView()->controller(); }
    static EditorFindBar* findBar(DocumentWindow* window) { return window->editorView()->findChild<EditorFindBar*>(); }
    static QString shownText(DocumentWindow* window) { return text(window)->document()->toPlainText(); }
    // Keys go where the user's keys go: to the focused widget.
    static void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    }
    static void type(const QString& keys) { QTest::keyClicks(QApplication::focusWidget(), keys); }

    QString savedManuscript(DocumentWindow* window)
    {
        std::optional<bool> result;
        controller->save(window, [&](bool saved) { result = saved; });
        if (!spinUntil([&] { return result.has_value(); }) || !*result)
            return u"<not saved>"_s;
        return apptest::manuscriptOnDisk(path);
    }

    QString path;
};

TEST_F(DocumentWindowKeysTest, TheFirstSizeFitsTheAvailableScreen)
{
    DocumentWindow* window = controller->newDocument();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    const QRect available = window->screen()->availableGeometry();
    ASSERT_LT(available.height(), DocumentWindow::defaultSize.height()) << "the test screen is the small one";

    EXPECT_LE(window->frameGeometry().height(), available.height());
    EXPECT_LE(window->width(), available.width());
    EXPECT_GE(window->height(), DocumentWindow::minimumContentSize.height());
}

TEST_F(DocumentWindowKeysTest, TheColumnFitsTheViewFromTheFirstPaint)
{
    DocumentWindow* window = openPaper(QString(u"A long sentence of many words "_s).repeated(80));
    ASSERT_NE(window, nullptr);
    PaperColumnTextView* view = text(window);
    // No resize, no settling time: what the first paint shows.
    EXPECT_FALSE(view->isWidthFrozen());
    EXPECT_LE(view->document()->textWidth(), view->viewport()->width());
    EXPECT_GT(view->document()->textWidth(), view->viewport()->width() - 2);
    EXPECT_EQ(view->verticalScrollBar()->value(), 0) << "the paper opens at its top";
}

// Keeps the timer events of an object off the event loop while it lives:
// held on a document's layout, the layout of the rest of a long paper waits,
// however fast or slow the machine lays text out.
class TimerHold final : public QObject {
public:
    explicit TimerHold(QObject* held)
        : m_held(held)
    {
        held->installEventFilter(this);
    }
    ~TimerHold() override
    {
        if (m_held != nullptr)
            m_held->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override { return event->type() == QEvent::Timer; }

private:
    QPointer<QObject> m_held;
};

// A long paper shows its first screen and then a progress bar while the
// rest is laid out; the window takes keys meanwhile. A short one never
// shows the bar.
TEST_F(DocumentWindowKeysTest, ALongPaperShowsItsLayoutProgressAndTakesKeysMeanwhile)
{
    QString manuscript;
    for (int paragraph = 0; paragraph < 300; ++paragraph)
        manuscript += QString(u"measured growth of the seedlings under light "_s).repeated(12) + u"\n\n"_s;
    DocumentWindow* window = openWindow(manuscript);
    ASSERT_NE(window, nullptr);
    PaperColumnTextView* view = text(window);
    // The rest of the layout waits until the checks of the bar are done.
    auto hold = std::make_unique<TimerHold>(view->document()->documentLayout());
    ASSERT_EQ(focused(window), window);
    QProgressBar* progress = window->openingProgress();
    ASSERT_LT(layoutProgress(*view->document()), 1) << "the paper is long enough to lay out in steps";
    ASSERT_TRUE(spinUntil([&] { return progress->isVisible(); }));
    EXPECT_LT(progress->value(), progress->maximum());

    // The window answers while the layout goes on.
    view->setSelection({0, 0});
    type(u"Q"_s);
    EXPECT_TRUE(shownText(window).startsWith(u"Qmeasured"_s));

    hold.reset();
    ASSERT_TRUE(spinUntil([&] { return progress->isHidden(); }));
    EXPECT_EQ(layoutProgress(*view->document()), 1);

    DocumentWindow* shortPaper = controller->newDocument();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(shortPaper));
    QTest::qWait(700);
    EXPECT_TRUE(shortPaper->openingProgress()->isHidden());
}

TEST_F(DocumentWindowKeysTest, FindShowsTheBarStepsAndClosesBackToTheText)
{
    DocumentWindow* window = openPaper(u"alpha beta alpha gamma alpha"_s);
    ASSERT_NE(window, nullptr);
    const QString before = shownText(window);

    press(Qt::Key_F, Qt::ControlModifier);
    ASSERT_NE(findBar(window), nullptr);
    ASSERT_TRUE(spinUntil([&] { return QApplication::focusWidget() == findBar(window)->searchField(); }));
    type(u"alpha"_s);
    EXPECT_EQ(shownText(window), before) << "the search words never reach the text";
    EXPECT_EQ(editor(window)->findTotal(), 3);
    EXPECT_EQ(text(window)->selection(), (TextRange{0, 5}));

    press(Qt::Key_G, Qt::ControlModifier);
    EXPECT_EQ(text(window)->selection(), (TextRange{11, 5}));
    EXPECT_EQ(editor(window)->findCurrent(), 2);
    press(Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(text(window)->selection(), (TextRange{0, 5}));

    press(Qt::Key_Escape);
    EXPECT_TRUE(spinUntil([&] { return findBar(window) == nullptr; }));
    EXPECT_EQ(QApplication::focusWidget(), text(window));
    EXPECT_EQ(shownText(window), before);

    // The menu item opens it again, with the query kept.
    QAction* find = nullptr;
    for (QAction* action : window->findChildren<QAction*>())
        if (action->text() == u"Find…"_s)
            find = action;
    ASSERT_NE(find, nullptr);
    find->trigger();
    ASSERT_NE(findBar(window), nullptr);
    EXPECT_EQ(findBar(window)->searchField()->text(), u"alpha"_s);
}

TEST_F(DocumentWindowKeysTest, ReplaceAndReplaceAllAreUndoableAndReachTheFile)
{
    DocumentWindow* window = openPaper(u"alpha beta alpha gamma alpha"_s);
    ASSERT_NE(window, nullptr);
    press(Qt::Key_F, Qt::ControlModifier);
    ASSERT_NE(findBar(window), nullptr);
    type(u"alpha"_s);
    EditorFindBar* bar = findBar(window);
    bar->replacementField()->setText(u"delta"_s);

    bar->replaceButton()->click();
    EXPECT_EQ(shownText(window), u"delta beta alpha gamma alpha"_s);
    EXPECT_EQ(text(window)->selection(), (TextRange{11, 5})) << "on to the next match";
    EXPECT_EQ(editor(window)->findTotal(), 2);

    bar->replaceAllButton()->click();
    EXPECT_EQ(shownText(window), u"delta beta delta gamma delta"_s);
    EXPECT_EQ(editor(window)->findTotal(), 0);

    window->undoStack()->undo();
    EXPECT_EQ(shownText(window), u"delta beta alpha gamma alpha"_s) << "replace all is one step";
    window->undoStack()->undo();
    EXPECT_EQ(shownText(window), u"alpha beta alpha gamma alpha"_s);
    window->undoStack()->redo();
    window->undoStack()->redo();
    EXPECT_EQ(savedManuscript(window), u"delta beta delta gamma delta"_s);
}

TEST_F(DocumentWindowKeysTest, RedoAndSaveAsHaveTheUsualKeys)
{
    DocumentWindow* window = openPaper(u"Text"_s);
    ASSERT_NE(window, nullptr);
    press(Qt::Key_End, Qt::ControlModifier);
    type(u" more"_s);
    press(Qt::Key_Z, Qt::ControlModifier);
    ASSERT_EQ(shownText(window), u"Text"_s);
    press(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(shownText(window), u"Text more"_s);

    const QString copy = dir.filePath(u"Copy.lumivarka"_s);
    prompts->saveLocations.push_back(copy);
    press(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(spinUntil([&] { return window->filePath() == copy; }));
    EXPECT_EQ(apptest::manuscriptOnDisk(copy), u"Text more"_s);
}

TEST_F(DocumentWindowKeysTest, SettingsClosesWithEscapeAndControlW)
{
    for (const QKeyCombination key : {QKeyCombination(Qt::Key_Escape), QKeyCombination(Qt::CTRL | Qt::Key_W)}) {
        SettingsWindow* settings = SettingsWindow::open();
        ASSERT_TRUE(QTest::qWaitForWindowActive(settings));
        QPointer<SettingsWindow> watched(settings);
        QTest::keyClick(settings->areaList(), key.key(), key.keyboardModifiers());
        EXPECT_TRUE(spinUntil([&] { return watched == nullptr; })) << QKeySequence(key).toString().toStdString();
    }
}

} // namespace
} // namespace lumivarka
