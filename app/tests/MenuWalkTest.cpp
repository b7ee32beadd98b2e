// Every item of a paper's window menus, and of a code cell's menu, is tried
// once as a writer would try it: an enabled item must do something one can
// see (the text, the selection, the undo history, the widgets on screen, a
// question, the clipboard, the open windows or the recent papers change),
// and a disabled item must say why in its tooltip or status tip. An item
// that does nothing when chosen fails by name.

#include "WritingWindow.h"
#include "document/RecentPapers.h"
#include "elements/CodeBlockContainerView.h"

#include <QClipboard>
#include <QDialog>
#include <QMenuBar>
#include <QMimeData>
#include <QTimer>
#include <QUndoStack>

#include <chrono>
#include <iostream>

namespace lumivarka {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using apptest::spinUntil;

// Two numbered lists, the second continuing the first, so that the list
// numbering items have something to change; a heading keeps the body text out
// of an abstract inserted above it.
const QString paper = u"# Field Notes\n\n## Introduction\n\nSome words here and there.\n\n1. alpha\n2. beta\n\n"
                      u"Between lists.\n\n3. gamma words\n4. delta\n\n```python\nx = 1\n```\n"_s;

// What a writer can see of the program, compared before and after an item.
struct Observed {
    QString markdown;
    int anchor = 0;
    int position = 0;
    int undoIndex = 0;
    int undoCount = 0;
    QSet<QWidget*> shown;
    QWidget* focus = nullptr;
    QByteArray clipboard;
    int windows = 0;
    qsizetype questions = 0;
    QStringList recent;
    QString title;
    QString findQuery;

    bool operator==(const Observed&) const = default;
};

// The text an item names, without its mnemonic.
QString plainTitle(const QAction* item)
{
    return QString(item->text()).remove(u'&');
}

// Whether the item says why it is disabled: Qt's own tooltip is the title.
bool saysWhy(const QAction* item)
{
    return !item->statusTip().isEmpty() || item->toolTip() != QAction(item->text()).toolTip();
}

class MenuWalkTest : public apptest::WritingWindowTest {
protected:
    Observed observe() const
    {
        Observed seen;
        if (window) {
            seen.markdown = shownMarkdown();
            seen.anchor = textView()->textCursor().anchor();
            seen.position = textView()->textCursor().position();
            seen.undoIndex = window->undoStack()->index();
            seen.undoCount = window->undoStack()->count();
            seen.title = window->windowTitle();
            seen.findQuery = editor()->findQuery();
            for (QWidget* child : window->findChildren<QWidget*>())
                if (child->isVisible())
                    seen.shown.insert(child);
        }
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible())
                seen.shown.insert(top);
        seen.focus = QApplication::focusWidget();
        if (const QMimeData* data = QGuiApplication::clipboard()->mimeData())
            for (const QString& format : data->formats())
                seen.clipboard += format.toUtf8() + data->data(format);
        seen.windows = int(controller->windows().size());
        seen.questions = prompts->askedTitles.size() + prompts->suggestedSavePaths.size() + prompts->openFolders.size()
            + prompts->errors.size() + prompts->unsavedQuestions;
        seen.recent = controller->recentPapers().paths();
        return seen;
    }

    // The answers a writer gives to the questions items ask: cancel each.
    void scriptCancellingAnswers()
    {
        prompts->saveLocations.assign(4, std::nullopt);
        prompts->openAnswers.assign(4, QStringList{});
        prompts->revertAnswers.assign(4, false);
    }

    // Puts the keyboard back in the first window's text, with a word selected,
    // and closes what earlier items left open.
    void settle()
    {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->isVisible() && top != window && qobject_cast<DocumentWindow*>(top) == nullptr && top->isWindow()
                && !top->inherits("QMenu"))
                top->close();
        }
        for (DocumentWindow* other : controller->windows()) {
            if (other == window)
                continue;
            prompts->unsavedChoices.push_back(DocumentPrompts::UnsavedChoice::dontSave);
            std::optional<bool> closed;
            controller->close(other, [&](bool done) { closed = done; });
            spinUntil([&] { return closed.has_value(); });
        }
        prompts->unsavedChoices.clear();
        // The find bar closed and the clipboard holding other text, so that
        // Find, Copy and Cut each have something to change.
        if (editor()->isFindPresented())
            editor()->setIsFindPresented(false);
        QGuiApplication::clipboard()->setText(u"pasted"_s);
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        textView()->setFocus();
        spinUntil([&] { return QApplication::focusWidget() == textView(); }, 5s);
        // A word selected in the second list, for the items that act on a
        // selection; the Insert items insert at a caret before it.
        // An item that took it (Cut, an insertion over the selection) is
        // undone by returning to the paper as opened.
        if (!shownText().contains(u"gamma"_s))
            restorePaper();
        const int start = int(shownText().indexOf(u"gamma"_s));
        ASSERT_GE(start, 0) << "an item took the word the walk selects: " << shownMarkdown().toStdString();
        textView()->setSelection(selectsWord ? TextRange{start, 5} : TextRange{start - 1, 0});
        QApplication::processEvents();
    }

    // The paper as it was opened, in a fresh view.
    void restorePaper()
    {
        prompts->revertAnswers.assign(1, true);
        if (controller->canRevert(window)) {
            EXPECT_TRUE(controller->revertNow(window));
        }
        prompts->revertAnswers.clear();
        QApplication::processEvents();
        textView()->setFocus();
        spinUntil([&] { return QApplication::focusWidget() == textView(); }, 5s);
    }

    // Triggers `item`, answering every modal dialog and popup it opens by
    // closing it (a dialog counts as something seen); gives whether anything
    // changed.
    bool triggerAndSee(QAction* item)
    {
        const Observed before = observe();
        bool dialogShown = false;
        QTimer closer;
        closer.setInterval(20);
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                dialogShown = true;
                if (auto* dialog = qobject_cast<QDialog*>(modal))
                    dialog->reject();
                else
                    modal->close();
            }
            if (QWidget* popup = QApplication::activePopupWidget()) {
                dialogShown = true;
                popup->close();
            }
        });
        closer.start();
        item->trigger();
        const bool changed = spinUntil([&] { return dialogShown || !(observe() == before); }, 10s);
        closer.stop();
        return changed;
    }

    // Walks `menu` and its submenus, checking each item as the header says;
    // `deferred` collects items that end the window, tried last.
    void walk(QMenu* menu, const QString& where, const QStringList& deferredTitles, QList<QAction*>& deferred)
    {
        Q_EMIT menu->aboutToShow();
        const QList<QAction*> items = menu->actions();
        for (qsizetype i = 0; i < items.size(); ++i) {
            QAction* item = menu->actions().value(i);
            if (item == nullptr || item->isSeparator() || !item->isVisible())
                continue;
            const QString name = where + u" › "_s + plainTitle(item);
            if (!item->isEnabled()) {
                EXPECT_TRUE(saysWhy(item)) << name.toStdString() << " is disabled without saying why";
                disabled.append(name + u": "_s + (item->statusTip().isEmpty() ? item->toolTip() : item->statusTip()));
                continue;
            }
            if (item->menu() != nullptr) {
                walk(item->menu(), name, deferredTitles, deferred);
                continue;
            }
            if (deferredTitles.contains(plainTitle(item))) {
                deferred.append(item);
                continue;
            }
            // A checked choice shows the current state; choosing it again
            // changes nothing by design.
            if (item->isCheckable() && item->isChecked() && item->actionGroup() != nullptr)
                continue;
            // Opening the paper that is already open and in front.
            if (window && item->toolTip() == window->filePath().value_or(QString()))
                continue;
            settle();
            if (::testing::Test::HasFatalFailure())
                return;
            scriptCancellingAnswers();
            EXPECT_TRUE(triggerAndSee(item))
                << name.toStdString() << " changed nothing; the keyboard was in "
                << (QApplication::focusWidget() != nullptr ? QApplication::focusWidget()->metaObject()->className()
                                                           : "nothing")
                << ", the text: " << shownMarkdown().toStdString();
            tried.append(name);
            // The menu may have been rebuilt by the item.
            Q_EMIT menu->aboutToShow();
        }
    }

    QStringList tried;
    QStringList disabled;
    bool selectsWord = true;
};

TEST_F(MenuWalkTest, EveryWindowMenuItemActsOrSaysWhyNot)
{
    ASSERT_NE(openPaper(paper), nullptr);
    // A recent paper to reopen.
    controller->recentPapers().note(dir.filePath(u"Other.lumivarka"_s));

    QList<QAction*> deferred;
    const QStringList endsWindow{u"Close"_s, u"Quit"_s};
    for (QAction* top : window->menuBar()->actions()) {
        ASSERT_NE(top->menu(), nullptr);
        // Each menu starts from the paper as opened: the Insert items leave
        // blocks where the Format items would act.
        settle();
        restorePaper();
        selectsWord = plainTitle(top) != u"Insert"_s;
        walk(top->menu(), plainTitle(top), endsWindow, deferred);
    }
    selectsWord = true;
    settle();
    EXPECT_GT(tried.size(), 20) << tried.join(u", "_s).toStdString();
    // Close and Quit end the window: each is seen by the window going.
    for (const QString& title : endsWindow) {
        QAction* item = nullptr;
        for (QAction* candidate : deferred)
            if (plainTitle(candidate) == title)
                item = candidate;
        ASSERT_NE(item, nullptr) << title.toStdString();
    }
    QPointer<DocumentWindow> first = window.data();
    DocumentWindow* second = controller->newDocument();
    ASSERT_NE(second, nullptr);
    QAction* closeItem = lumivarka::testing::menuBarItem(*second->menuBar(), u"Close"_s);
    ASSERT_NE(closeItem, nullptr);
    closeItem->trigger();
    EXPECT_TRUE(spinUntil([&] { return controller->windows().size() == 1; }));
    prompts->unsavedChoices.assign(2, DocumentPrompts::UnsavedChoice::dontSave);
    lumivarka::testing::menuBarItem(*first->menuBar(), u"Quit"_s)->trigger();
    EXPECT_TRUE(spinUntil([&] { return controller->windows().isEmpty(); }));
    std::cout << "Disabled items:\n  " << disabled.join(u"\n  "_s).toStdString() << std::endl;
}

// The Edit menu's Cut takes the text the way Ctrl+X does: one step that Edit ›
// Undo puts back.
TEST_F(MenuWalkTest, CutFromTheMenuCanBeUndone)
{
    ASSERT_NE(openPaper(paper), nullptr);
    settle();
    const QString before = shownMarkdown();
    menuItem(u"Cut"_s)->trigger();
    EXPECT_FALSE(shownText().contains(u"gamma"_s));
    EXPECT_TRUE(QGuiApplication::clipboard()->text().contains(u"gamma"_s));
    // Its title names the step ("Undo Cut").
    QAction* undo = nullptr;
    const auto* edit = qobject_cast<QMenu*>(menuItem(u"Cut"_s)->associatedObjects().value(0));
    ASSERT_NE(edit, nullptr);
    for (QAction* item : edit->actions())
        if (item->text().startsWith(u"Undo"_s))
            undo = item;
    ASSERT_NE(undo, nullptr);
    ASSERT_TRUE(spinUntil([&] { return undo->isEnabled(); }));
    undo->trigger();
    EXPECT_TRUE(shownText().contains(u"gamma words"_s)) << shownMarkdown().toStdString();
    EXPECT_EQ(shownMarkdown(), before);
}

// A Revert gives the window a new view; the menus act on it, not on nothing.
TEST_F(MenuWalkTest, MenusActOnTheViewARevertBrings)
{
    ASSERT_NE(openPaper(paper), nullptr);
    settle();
    type(u"x"_s);
    ASSERT_TRUE(controller->revertNow(window));
    textView()->setFocus();
    ASSERT_TRUE(spinUntil([&] { return QApplication::focusWidget() == textView(); }));
    QAction* table = menuItem(u"Table"_s);
    Q_EMIT qobject_cast<QMenu*>(table->associatedObjects().value(0))->aboutToShow();
    EXPECT_TRUE(table->isEnabled()) << table->toolTip().toStdString();
    table->trigger();
    EXPECT_TRUE(spinUntil([&] { return shownMarkdown().contains(u"| --- |"_s); })) << shownMarkdown().toStdString();
}

TEST_F(MenuWalkTest, EveryCodeCellMenuItemActsOrSaysWhyNot)
{
    ASSERT_NE(openPaper(paper), nullptr);
    const auto cell = [&] { return window->findChild<CodeBlockContainerView*>(); };
    ASSERT_TRUE(spinUntil([&] { return cell() != nullptr && cell()->isVisible(); }));
    // The window runs code: Run is on and names its shortcut.
    EXPECT_TRUE(cell()->runButton()->isEnabled());
    EXPECT_TRUE(cell()->runButton()->toolTip().startsWith(u"Run ("_s)) << cell()->runButton()->toolTip().toStdString();

    // Items that remove the cell or make it an equation (whose menu has none
    // of the code items) go last.
    const QStringList last{u"LaTeX"_s, u"Delete Code Cell"_s};
    QList<QAction*> deferred;
    std::unique_ptr<QMenu> menu = cell()->makeMenu();
    walk(menu.get(), u"Cell"_s, last, deferred);
    // The window attaches data files, links scripts and shows the package
    // drawer.
    for (const QString& title : {u"Attach Data File…"_s, u"Link Script File…"_s, u"Manage Packages…"_s}) {
        EXPECT_FALSE(
            std::any_of(disabled.begin(), disabled.end(), [&](const QString& entry) { return entry.contains(title); }))
            << title.toStdString() << " has its provider";
    }
    ASSERT_EQ(deferred.size(), 2);
    const auto asEquation = std::find_if(
        deferred.begin(), deferred.end(), [](const QAction* item) { return item->text() == u"LaTeX"_s; });
    ASSERT_NE(asEquation, deferred.end());
    settle();
    EXPECT_TRUE(triggerAndSee(*asEquation)) << "LaTeX changed nothing";
    std::unique_ptr<QMenu> fresh = cell()->makeMenu();
    settle();
    EXPECT_TRUE(triggerAndSee(lumivarka::testing::menuItem(*fresh, u"Delete Code Cell"_s)));
    EXPECT_FALSE(shownMarkdown().contains(u"x = 1"_s));
    std::cout << "Disabled cell items:\n  " << disabled.join(u"\n  "_s).toStdString() << std::endl;
}

} // namespace
} // namespace lumivarka
