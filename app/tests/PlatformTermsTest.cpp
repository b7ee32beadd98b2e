// The window speaks this desktop's language: no text names the Mac, its
// Finder or its settings, and shortcuts read as the menus print them
// ("Ctrl+Shift+G"), never in the Mac's key symbols.

#include "WritingWindow.h"
#include "app/DocumentWindow.h"
#include "editor/EditorFindBar.h"
#include "elements/CodeBlockContainerView.h"

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QToolButton>

namespace lumivarka {
namespace {

using namespace Qt::StringLiterals;
using PlatformTermsTest = apptest::WritingWindowTest;

// Every text a widget under `root` may show the user: titles, labels,
// tooltips, placeholders and the names screen readers say, with the texts
// and shortcuts of every action reachable from it, menus included.
QStringList userVisibleTexts(QWidget* root)
{
    QStringList texts;
    QList<QAction*> actions;
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* widget : std::as_const(widgets)) {
        texts << widget->windowTitle() << widget->toolTip() << widget->statusTip() << widget->whatsThis()
              << widget->accessibleName() << widget->accessibleDescription();
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            texts << button->text();
        if (auto* label = qobject_cast<QLabel*>(widget))
            texts << label->text();
        if (auto* field = qobject_cast<QLineEdit*>(widget))
            texts << field->placeholderText();
        actions << widget->actions();
    }
    actions << root->findChildren<QAction*>();
    for (qsizetype i = 0; i < actions.size(); ++i) {
        const QAction* action = actions[i];
        texts << action->text() << action->toolTip() << action->statusTip()
              << action->shortcut().toString(QKeySequence::NativeText);
        if (const QMenu* submenu = action->menu())
            actions << submenu->actions();
    }
    texts.removeAll(QString());
    texts.removeDuplicates();
    return texts;
}

TEST_F(PlatformTermsTest, NoTextInTheWindowNamesTheMac)
{
    ASSERT_NE(openPaper(u"Some text.\n\n```python\nx = 1\n```\n\nMore text."_s), nullptr);
    press(Qt::Key_F, Qt::ControlModifier);
    EditorFindBar* findBar = nullptr;
    ASSERT_TRUE(apptest::spinUntil([&] {
        findBar = window->findChild<EditorFindBar*>();
        return findBar != nullptr && findBar->isVisible();
    }));
    CodeBlockContainerView* cell = nullptr;
    ASSERT_TRUE(apptest::spinUntil([&] { return (cell = window->findChild<CodeBlockContainerView*>()) != nullptr; }));

    // The texts these show are built from the shortcuts they name.
    QAction* findNext = nullptr;
    QAction* findPrevious = nullptr;
    for (QAction* action : window->findChildren<QAction*>()) {
        if (action->text() == u"Find Next"_s)
            findNext = action;
        if (action->text() == u"Find Previous"_s)
            findPrevious = action;
    }
    ASSERT_NE(findNext, nullptr);
    ASSERT_NE(findPrevious, nullptr);
    struct Row {
        const char* where;
        QString shown;
        QString expected;
    };
    const std::vector<Row> rows{
        {"find bar, previous", findBar->previousButton()->toolTip(), u"Previous match (Ctrl+Shift+G)"_s},
        {"find bar, next", findBar->nextButton()->toolTip(), u"Next match (Ctrl+G)"_s},
        {"Edit menu, Find Previous", findPrevious->shortcut().toString(QKeySequence::NativeText), u"Ctrl+Shift+G"_s},
        {"Edit menu, Find Next", findNext->shortcut().toString(QKeySequence::NativeText), u"Ctrl+G"_s},
        // The run button names these keys once a runner is in the window.
        {"code cell, run keys", CodeSourceTextView::runKeys().toString(QKeySequence::NativeText), u"Ctrl+Return"_s},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.shown, row.expected) << row.where;

    static const QRegularExpression macTerms(
        u"\\bMacs?\\b|macOS|Finder|System (Settings|Preferences)|Command-|Option-|[\u2318\u2325\u21e7\u2303]"_s);
    const QStringList texts = userVisibleTexts(window);
    EXPECT_GT(texts.size(), 50) << "the walk reached the menus, the toolbar, the find bar and the cell";
    for (const QString& text : texts)
        EXPECT_FALSE(macTerms.match(text).hasMatch()) << text.toStdString();
}

} // namespace
} // namespace lumivarka
