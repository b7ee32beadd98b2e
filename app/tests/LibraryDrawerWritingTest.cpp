/*
 * Checks, in a real writing window, the ways into the bibliography library and what comes back
 * from it to the paper. A test opens a paper whose settings hold two references, asks for the
 * library or a citation through the toolbar, the menu, the format bar's picker or the editor's
 * provider, and then compares the drawer's sheet, the panels' flag and the text. Sheets and popups
 * come and go through the event loop, so the tests wait for a state before they read it, and a
 * drawer pointer is fetched again after each closing.
 */
#include "app/window/FormatBar.h"
#include "app/window/WindowLibraryDrawer.h"
#include "app/window/WindowPanels.h"
#include "app/window/WindowToolbar.h"
#include "bibliography/CitationPickerList.h"
#include "bibliography/library/BibliographyLibraryDrawer.h"
#include "bibliography/library/LibraryListModel.h"
#include "bibliography/library/ReferenceFormView.h"
#include "editor/EditorProviderRegistry.h"
#include "editor/LibraryDrawerProvider.h"

#include "WritingWindow.h"

#include <QAbstractButton>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QTextCursor>

namespace lumivarka {
namespace {

using namespace Qt::StringLiterals;
using apptest::spinUntil;

class LibraryDrawerWritingTest : public apptest::WritingWindowTest {
protected:
    // Both tests of keys and tests of counts lean on this order: alpha is the first reference,
    // which the rename test reads back with first().
    static PaperSettings withReferences()
    {
        PaperSettings settings;
        for (const auto& [key, author, title] : {std::tuple{u"alpha"_s, u"Alpha, Ann"_s, u"On Beginnings"_s},
                 std::tuple{u"beta"_s, u"Beta, Ben"_s, u"Second Thoughts"_s}}) {
            Reference reference;
            reference.key = key;
            reference.author = author;
            reference.title = title;
            reference.year = 2020;
            settings.references.append(reference);
        }
        return settings;
    }

    // Spins the event loop until the host has a visible sheet, and gives nullptr if that wait runs
    // out, so callers must check the result before using it. The sheet is asked for anew on every
    // turn, as it does not exist before the drawer is opened.
    BibliographyLibraryDrawer* shownDrawer() const
    {
        WindowLibraryDrawer* host = window->libraryDrawer();
        if (!spinUntil([&] { return host->sheet() != nullptr && host->sheet()->isVisible(); }))
            return nullptr;
        return host->drawer();
    }
};

TEST_F(LibraryDrawerWritingTest, ToolbarButtonOpensAndDoneClosesTheDrawer)
{
    ASSERT_NE(openPaper(u"Text [@alpha].\n"_s, withReferences()), nullptr);
    EXPECT_EQ(window->libraryDrawer()->sheet(), nullptr);
    window->toolbar()->libraryAction()->trigger();
    BibliographyLibraryDrawer* drawer = shownDrawer();
    ASSERT_NE(drawer, nullptr);
    EXPECT_TRUE(window->panels()->showLibraryDrawer());
    // Both references are listed although the text cites only alpha; the count below comes from
    // the text, where [@alpha] stands once.
    EXPECT_EQ(drawer->listModel()->rowCount(), 2);
    EXPECT_EQ(drawer->counts()->value(u"alpha"_s), 1);
    EXPECT_FALSE(drawer->isFormPresented());
    Q_EMIT drawer->doneRequested();
    // Closing is complete only when the host has let go of its sheet, not when the sheet is merely
    // hidden.
    ASSERT_TRUE(spinUntil([&] { return window->libraryDrawer()->sheet() == nullptr; }));
    EXPECT_FALSE(window->panels()->showLibraryDrawer());
}

TEST_F(LibraryDrawerWritingTest, InsertCitationOpensTheBarsPickerAndWithoutTheBarTheDrawer)
{
    ASSERT_NE(openPaper(u"Text.\n"_s, withReferences()), nullptr);
    FormatBar* bar = window->formatBar();
    ASSERT_NE(bar, nullptr);
    // The bar takes a citation request only while it is on screen; the second half of this test
    // hides it to get the other answer.
    ASSERT_TRUE(spinUntil([&] { return bar->isVisible(); }));
    press(Qt::Key_C, Qt::ControlModifier | Qt::AltModifier);
    if (bar->citationPicker() == nullptr) {
        // Where the platform gives the chord to something else, the menu item.
        menuItem(u"Citation…"_s)->trigger();
    }
    CitationPickerList* picker = bar->citationPicker();
    ASSERT_NE(picker, nullptr);
    EXPECT_FALSE(editor()->wantsCitationPicker()) << "the bar takes the request";
    picker->list()->setCurrentRow(0);
    // Read before Return is pressed, since the picker need not outlive the insertion. The marker
    // awaited below is built from this key, so the test does not depend on how the list is sorted:
    // alpha in row 0 means waiting for "[@alpha]".
    const std::optional<Reference> chosen = picker->selectedReference();
    ASSERT_TRUE(chosen.has_value());
    QTest::keyClick(picker->list(), Qt::Key_Return);
    ASSERT_TRUE(spinUntil([&] { return shownMarkdown().contains(u"[@"_s + chosen->key + u']'); }))
        << shownMarkdown().toStdString();
    // Gives an opening of the drawer that is still queued the chance to happen, so that the checks
    // for its absence mean something.
    QCoreApplication::processEvents();
    EXPECT_EQ(window->libraryDrawer()->sheet(), nullptr) << "one answer: the library stays closed";
    EXPECT_FALSE(window->panels()->showLibraryDrawer());

    // A request the bar cannot take (it is off screen) opens the library.
    // (The offscreen platform leaves no window active once a popup closes.)
    QApplication::setActiveWindow(window);
    textView()->setFocus();
    // A disabled action ignores trigger(), so the item must have followed the focus back to the
    // text first.
    ASSERT_TRUE(spinUntil([&] { return menuItem(u"Citation…"_s)->isEnabled(); }));
    bar->hide();
    menuItem(u"Citation…"_s)->trigger();
    ASSERT_NE(shownDrawer(), nullptr);
    EXPECT_FALSE(editor()->wantsCitationPicker()) << "the request is taken";
    EXPECT_TRUE(window->panels()->showLibraryDrawer());
}

TEST_F(LibraryDrawerWritingTest, TheCitationPickerOpensAtTheCaretsLineInsideTheWindow)
{
    QString manuscript;
    // Enough text to fill the viewport. In a short paper cursorForPosition would answer a point
    // near the foot with the last line, far above it.
    for (int i = 1; i <= 60; ++i)
        manuscript += u"Paragraph "_s + QString::number(i) + u" of the text.\n\n"_s;
    ASSERT_NE(openPaper(manuscript, withReferences()), nullptr);
    FormatBar* bar = window->formatBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(spinUntil([&] { return bar->isVisible(); }));
    // The window's content area in screen coordinates, the same system in which the popup's
    // geometry and the mapped caret are compared.
    const QRect frame(window->mapToGlobal(QPoint(0, 0)), window->size());

    struct Case {
        const char* name;
        int viewportY; // where the caret's line is put
        bool above;
    };
    const int height = textView()->viewport()->height();
    for (const Case& c :
        {Case{"a line near the top: below it", 40, false}, Case{"a line near the foot: above it", height - 40, true}}) {
        SCOPED_TRACE(c.name);
        QTextCursor cursor = textView()->cursorForPosition(QPoint(120, c.viewportY));
        // The paragraph's start puts the caret at the left edge of the text, whatever word lay
        // under the point.
        cursor.movePosition(QTextCursor::StartOfBlock);
        textView()->setTextCursor(cursor);
        textView()->setFocus();
        QApplication::processEvents();
        const QRect caretInView = textView()->cursorRect();
        // cursorRect() is in viewport coordinates; only its corner needs mapping, the size stays
        // the same.
        const QRect caret(textView()->viewport()->mapToGlobal(caretInView.topLeft()), caretInView.size());
        ASSERT_TRUE(frame.contains(caret)) << "the caret's line is on screen";

        QTest::mouseClick(bar->button(FormatBar::Control::insertReference), Qt::LeftButton);
        CitationPickerList* picker = bar->citationPicker();
        ASSERT_NE(picker, nullptr);
        const QRect popup = picker->window()->geometry();
        EXPECT_TRUE(frame.contains(popup)) << "inside the window";
        EXPECT_FALSE(popup.intersects(caret)) << "the caret's line stays in view";
        if (c.above) {
            EXPECT_NEAR(popup.bottom(), caret.top(), 10) << "right above the caret's line";
        } else {
            EXPECT_NEAR(popup.top(), caret.bottom(), 10) << "right below the caret's line";
        }
        EXPECT_NEAR(popup.left(), caret.left(), 2) << "starting at the caret";
        bar->closeCitationPicker();
        // Without this wait the next pass could be handed the picker of this one.
        ASSERT_TRUE(spinUntil([&] { return bar->citationPicker() == nullptr; }));
        QApplication::setActiveWindow(window);
    }
}

TEST_F(LibraryDrawerWritingTest, TheBarsPickerOffersANewReferenceInTheDrawer)
{
    ASSERT_NE(openPaper(u"Text.\n"_s, withReferences()), nullptr);
    FormatBar* bar = window->formatBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(spinUntil([&] { return bar->isVisible(); }));
    QTest::mouseClick(bar->button(FormatBar::Control::insertReference), Qt::LeftButton);
    CitationPickerList* picker = bar->citationPicker();
    ASSERT_NE(picker, nullptr);
    ASSERT_NE(picker->addNewButton(), nullptr) << "the picker offers the add row";
    QTest::mouseClick(picker->addNewButton(), Qt::LeftButton);
    BibliographyLibraryDrawer* drawer = shownDrawer();
    ASSERT_NE(drawer, nullptr);
    // Checked without a wait: once the drawer is visible, the picker must already be gone.
    EXPECT_EQ(bar->citationPicker(), nullptr) << "the picker closes first";
    EXPECT_TRUE(drawer->isFormPresented()) << "the drawer opens on a new entry";
    EXPECT_NE(drawer->form()->titleLabel()->text(), u"Edit Reference"_s) << "a new reference, not one of the paper's";
}

TEST_F(LibraryDrawerWritingTest, ProviderOpensAtAnEntryAndARenameReachesTheSavedText)
{
    ASSERT_NE(openPaper(u"First [@alpha] then [@beta] and [@alpha]."_s, withReferences()), nullptr);
    LibraryDrawerProvider* provider = editor()->providers().get<LibraryDrawerProvider>();
    ASSERT_NE(provider, nullptr);
    provider->openBibliographyLibrary(BibliographyLibraryFocus::entry(u"alpha"_s));
    BibliographyLibraryDrawer* drawer = shownDrawer();
    ASSERT_NE(drawer, nullptr);
    ASSERT_TRUE(drawer->isFormPresented());
    QLineEdit* key = drawer->form()->keyField();
    key->setFocus();
    // The typed key replaces the old one instead of being added to it.
    key->selectAll();
    QTest::keyClicks(key, u"Alpha2020"_s);
    // Return commits the key; it does not press the sheet's Save as well.
    QTest::keyClick(key, Qt::Key_Return);
    EXPECT_TRUE(drawer->isFormPresented());
    // The rename reaches the paper's settings while the form is still open, before Done, and the
    // entry keeps its place in the list.
    EXPECT_EQ(window->document()->settings().references.first().key, u"Alpha2020"_s);
    Q_EMIT drawer->doneRequested();
    ASSERT_TRUE(spinUntil([&] { return window->libraryDrawer()->sheet() == nullptr; }));
    // Both citations of alpha follow the new key and the one of beta stays, on screen as in the
    // file.
    EXPECT_EQ(expectScreenMatchesFile(), u"First [@Alpha2020] then [@beta] and [@Alpha2020]."_s);
    EXPECT_EQ(window->document()->settings().references.first().key, u"Alpha2020"_s);

    // A new entry with a key prefilled, as the @ panel and a popover ask.
    editor()->providers().get<LibraryDrawerProvider>()->openBibliographyLibrary(
        BibliographyLibraryFocus::newEntry(u"fresh"_s));
    // The earlier sheet went away with Done, so the old pointer must not be used for the new
    // opening.
    drawer = shownDrawer();
    ASSERT_NE(drawer, nullptr);
    ASSERT_TRUE(drawer->isFormPresented());
    EXPECT_EQ(drawer->form()->keyField()->text(), u"fresh"_s);
}

} // namespace
} // namespace lumivarka
