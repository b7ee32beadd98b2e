#pragma once

// A paper written in its window as a writer writes it: keys and clicks go
// to the focused widget, and after each step the text on screen is checked
// against what the package keeps.
//
// `expectScreenMatchesFile` is the check every writing test ends with: it
// saves, compares the Markdown the screen's text writes with manuscript.md,
// then reopens the paper in a fresh window and compares that window's text
// with the one before. A screen that shows one thing while the file keeps
// another fails it.

#include "AppTesting.h"
#include "ControllerTest.h"
#include "app/DocumentController.h"
#include "app/DocumentWindow.h"
#include "app/EditorView.h"
#include "compute/CodeTrustOrigin.h"
#include "editor/EditorController.h"
#include "editor/MarkdownTextView.h"
#include "editor/PaperColumnTextView.h"
#include "platform/PreferencesStore.h"
#include "richtext/MarkdownRichText.h"
#include "testing/MenuTesting.h"

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace lumivarka::apptest {

// What stands for a chip in the text on screen.
constexpr QChar chipCharacter = QChar::ObjectReplacementCharacter;

class WritingWindowTest : public ControllerTest {
protected:
    // The item of the window's menu bar titled `title` (submenus included);
    // a failure of the test when there is none.
    QAction* menuItem(const QString& title) const
    {
        if (QAction* item = lumivarka::testing::menuBarItem(*window->menuBar(), title))
            return item;
        ADD_FAILURE() << "no menu item " << title.toStdString();
        static QAction missing;
        return &missing;
    }

    // A saved paper with `manuscript` (and `settings`), open in its window
    // with the keyboard focus in the text; the caret at the end of the text.
    DocumentWindow* openPaper(const QString& manuscript, const PaperSettings& settings = {})
    {
        path = dir.filePath(QStringLiteral("Writing.lumivarka"));
        writePaper(path, manuscript, settings);
        return openSaved();
    }

    // The same, as a paper made on this computer and saved where it is, so
    // that its code runs without asking.
    DocumentWindow* openOwnPaper(const QString& manuscript)
    {
        PaperSettings settings;
        settings.id = QUuid::createUuid();
        recordPaperCreatedHere(settings.id, PreferencesStore::standard());
        recordPaperSavedHere(
            settings.id, dir.filePath(QStringLiteral("Writing.lumivarka")), std::nullopt, PreferencesStore::standard());
        return openPaper(manuscript, settings);
    }

    // The paper at `path`, open and focused in a window of its own.
    DocumentWindow* openSaved()
    {
        DocumentWindow* opened = controller->open({path}).value(0);
        if (opened == nullptr || !QTest::qWaitForWindowExposed(opened))
            return nullptr;
        opened->activateWindow();
        if (!QTest::qWaitForWindowActive(opened))
            return nullptr;
        window = opened;
        textView()->setFocus();
        spinUntil([&] { return QApplication::focusWidget() == textView(); });
        const int end = textView()->document()->characterCount() - 1;
        textView()->setSelection({end, 0});
        return opened;
    }

    PaperColumnTextView* textView() const { return window->editorView()->editor()->textView(); }
    EditorController* editor() const { return window->editorView()->controller(); }
    QTextDocument* shownDocument() const { return textView()->document(); }

    // The text the screen shows, as characters (a chip is one U+FFFC).
    QString shownText() const { return shownDocument()->toPlainText(); }
    // The Markdown the screen's text writes: what a save must put on disk.
    QString shownMarkdown() const { return MarkdownRichText::markdown(*shownDocument()); }

    // Keys go where the user's keys go: to the focused widget.
    static void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget* target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr) << "no widget has the keyboard focus";
        QTest::keyClick(target, key, modifiers);
    }
    static void type(const QString& keys)
    {
        QWidget* target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr) << "no widget has the keyboard focus";
        QTest::keyClicks(target, keys);
    }

    // Where `position` of the text is drawn, in the text view's viewport.
    QPoint viewportPoint(int position) const
    {
        QTextCursor cursor(shownDocument());
        cursor.setPosition(position);
        return textView()->cursorRect(cursor).center();
    }

    // A click in the text view's viewport at `point`, as the mouse gives it.
    void clickAt(QPoint point, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget* viewport = textView()->viewport();
        QTest::mouseClick(viewport, Qt::LeftButton, modifiers, point);
        QApplication::processEvents();
    }
    // A double click as the mouse gives it: a click, then the second press
    // that makes it double.
    void doubleClickAt(QPoint point)
    {
        clickAt(point);
        QTest::mouseDClick(textView()->viewport(), Qt::LeftButton, Qt::NoModifier, point);
        QApplication::processEvents();
    }
    // The rectangle of the character at `index` (a chip: the chip), in the
    // text view's viewport.
    QRect characterRect(int index) const
    {
        QTextCursor at(shownDocument());
        at.setPosition(index);
        const QRect start = textView()->cursorRect(at);
        at.setPosition(index + 1);
        const QRect end = textView()->cursorRect(at);
        return QRect(QPoint(start.left(), start.top()), QPoint(end.left(), start.bottom()));
    }
    // A click below the end of the text, in the empty part of the column.
    void clickBelowText()
    {
        QWidget* viewport = textView()->viewport();
        QTextCursor end(shownDocument());
        end.movePosition(QTextCursor::End);
        const QRect last = textView()->cursorRect(end);
        const int y = std::min(viewport->height() - 4, last.bottom() + 40);
        clickAt({viewport->width() / 2, y});
    }

    // Saves the paper the way Ctrl+S does and gives manuscript.md as a fresh
    // open reads it.
    QString save()
    {
        std::optional<bool> result;
        controller->save(window, [&](bool saved) { result = saved; });
        if (!spinUntil([&] { return result.has_value(); }) || !*result)
            return QStringLiteral("<not saved>");
        return manuscriptOnDisk(path);
    }

    // Closes the window without another save and opens the paper again.
    DocumentWindow* reopen()
    {
        prompts->unsavedChoices.push_back(DocumentPrompts::UnsavedChoice::dontSave);
        QPointer<DocumentWindow> closing = window.data();
        std::optional<bool> closed;
        controller->close(closing, [&](bool done) { closed = done; });
        spinUntil([&] { return closed.has_value(); });
        prompts->unsavedChoices.clear();
        return openSaved();
    }

    // Saves; manuscript.md must be what the screen's text writes, and a
    // fresh window on the saved paper must show the same text. Gives the
    // saved manuscript.
    QString expectScreenMatchesFile()
    {
        const QString screenText = shownText();
        const QString screenMarkdown = shownMarkdown();
        const QString saved = save();
        EXPECT_EQ(saved, screenMarkdown) << "the file keeps other than the screen shows";
        if (reopen() == nullptr) {
            ADD_FAILURE() << "the saved paper did not open again";
            return saved;
        }
        EXPECT_EQ(shownText(), screenText) << "the reopened paper shows other text";
        EXPECT_EQ(shownMarkdown(), saved) << "the reopened paper writes other Markdown";
        return saved;
    }

    QString path;
    QPointer<DocumentWindow> window;
};

} // namespace lumivarka::apptest
