/*
 * Checks the settings window itself: that there is only one at a time, how its area list and its
 * shown pane follow each other, and how the panes are styled. The open window is found through a
 * static accessor, so the tests share it and each ends by closing it. Closing deletes the window
 * later, through the event loop, which is why the helper waits instead of just calling close.
 */
#include "settings/SettingsWindow.h"
#include "formkit/FormGroupStyle.h"
#include "formkit/FormSectionHeader.h"
#include "settings/SettingsPane.h"
#include "testing/Waiting.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QTest>

using namespace Qt::StringLiterals;

namespace lumivarka {
namespace {

// Goes through the application's top-level widgets instead of asking SettingsWindow, so a second
// window unknown to the accessor would be counted. Hidden windows that are not yet deleted count
// too.
int settingsWindowCount()
{
    int count = 0;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<SettingsWindow*>(widget) != nullptr)
            ++count;
    }
    return count;
}

// Closes the window and lets its deferred deletion run.
void closeSettings()
{
    // The pointer turns null when the window is destroyed, which is what the wait looks for. With
    // no window open there is nothing to do, so this can be called at any time.
    QPointer<SettingsWindow> window = SettingsWindow::openWindow();
    if (window == nullptr)
        return;
    window->close();
    EXPECT_TRUE(lumivarka::testing::spinUntil([&] { return window == nullptr; }));
}

TEST(SettingsWindowTest, OneWindowThatOpensOnWriting)
{
    // The action is made without a parent, so the test owns it and has to delete it.
    std::unique_ptr<QAction> action(makeSettingsAction(nullptr));
    EXPECT_EQ(action->text(), u"Settings…"_s);
    // The portable form reads the same on each platform, whereas the native form would use the
    // platform's own key symbols.
    EXPECT_EQ(action->shortcut().toString(QKeySequence::PortableText), u"Ctrl+,"_s);

    action->trigger();
    SettingsWindow* window = SettingsWindow::openWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->area(), SettingsArea::writing);
    EXPECT_EQ(window->areaList()->currentRow(), 0);

    window->showArea(SettingsArea::compute);
    action->trigger();
    EXPECT_EQ(SettingsWindow::openWindow(), window) << "the open window is shown again";
    EXPECT_EQ(settingsWindowCount(), 1);
    EXPECT_EQ(window->area(), SettingsArea::compute) << "showing the open window keeps its area";

    closeSettings();
    EXPECT_EQ(SettingsWindow::openWindow(), nullptr);
    EXPECT_EQ(SettingsWindow::open()->area(), SettingsArea::writing) << "every new window starts on writing";
    EXPECT_EQ(settingsWindowCount(), 1);
    closeSettings();
}

TEST(SettingsWindowTest, AreaListBuildsEachPaneAfresh)
{
    SettingsWindow* window = SettingsWindow::open();
    QStringList listed;
    for (int row = 0; row < window->areaList()->count(); ++row)
        listed.append(window->areaList()->item(row)->text());
    EXPECT_EQ(listed, (QStringList{u"Writing"_s, u"People"_s, u"Brands"_s, u"References"_s, u"Compute"_s, u"About"_s}));

    QList<SettingsArea> reported;
    QObject::connect(window, &SettingsWindow::areaChanged, window, [&](SettingsArea area) { reported.append(area); });
    // Tests both directions: choosing row 2 in the list moves the window to brands, then moving
    // the window to about selects row 5. Each move is reported once, so updating the list from the
    // window must not send a second signal.
    window->areaList()->setCurrentRow(2);
    EXPECT_EQ(window->area(), SettingsArea::brands);
    window->showArea(SettingsArea::about);
    EXPECT_EQ(window->areaList()->currentRow(), 5);
    EXPECT_EQ(reported, (QList<SettingsArea>{SettingsArea::brands, SettingsArea::about}));

    // A click on no row keeps the area.
    window->areaList()->setCurrentRow(-1);
    // Clearing the selection is undone: the list goes back to row 5, so it keeps matching the pane
    // on show.
    EXPECT_EQ(window->area(), SettingsArea::about);
    EXPECT_EQ(window->areaList()->currentRow(), 5);

    for (const SettingsArea area : allCases<SettingsArea>()) {
        window->showArea(area);
        // Tracks the pane without owning it, so the check after leaving can tell that it was
        // deleted and not merely hidden.
        QPointer<QWidget> pane = window->pane();
        EXPECT_EQ(pane->property("settingsArea").toString(), rawValue(area));
        // The frame on screen: the pane itself or its first page.
        SettingsPane* frame = qobject_cast<SettingsPane*>(pane.data());
        for (SettingsPane* page : pane->findChildren<SettingsPane*>()) {
            if (frame == nullptr && page->isVisibleTo(pane))
                frame = page;
        }
        ASSERT_NE(frame, nullptr) << rawValue(area).toStdString();
        EXPECT_EQ(frame->title(), title(area));
        // Has to move to a different area for the pane to be dropped, so writing goes to people
        // and the others go to writing.
        window->showArea(area == SettingsArea::writing ? SettingsArea::people : SettingsArea::writing);
        EXPECT_TRUE(pane.isNull()) << "leaving an area drops its pane";
    }
    // After visiting the areas the window still has this size, so no pane's contents have
    // stretched it.
    EXPECT_EQ(window->size(), QSize(760, 540));
    closeSettings();
}

TEST(SettingsWindowTest, PanesDrawTheirFormsFlat)
{
    SettingsWindow* window = SettingsWindow::open();
    window->showArea(SettingsArea::references);
    auto* header = window->pane()->findChild<FormSectionHeader*>();
    ASSERT_NE(header, nullptr);
    ASSERT_TRUE(lumivarka::testing::spinUntil([&] { return header->isVisible(); }));
    // The style depends on where a widget sits: the header inside a pane gets the flat one, while
    // a widget outside the settings window falls back to boxed.
    EXPECT_EQ(formGroupStyle(header), FormGroupStyle::flat);
    EXPECT_EQ(header->font().pointSizeF(), 13) << "the flat header look";
    QWidget elsewhere;
    EXPECT_EQ(formGroupStyle(&elsewhere), FormGroupStyle::boxed);
    closeSettings();
}

} // namespace
} // namespace lumivarka
