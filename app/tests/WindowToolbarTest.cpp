/*
 * Checks the rules that tie a window's toolbar buttons to its panels: one panel open at a time,
 * which changes are animated, and when Share can be pressed. The toolbar is built on a
 * WindowPanels object, and pressing a panel button changes that object, which reports each change
 * by signal. RecordedPanels listens to those signals, so a test can compare the order and
 * animation of the changes as well as the final state. The remaining tests read the animation
 * settings and the Share action directly, with no window involved.
 */
#include "app/window/WindowToolbar.h"
#include "app/window/WindowPanels.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QSignalSpy>

#include <functional>

using namespace Qt::StringLiterals;

namespace lumivarka {
namespace {

using Panel = WindowPanels::Panel;

// One report of panelChanged. The defaulted comparison lets whole lists of changes be compared, so
// a wrong order or a missing animation fails just as a wrong panel does.
struct Change {
    Panel panel;
    bool shown;
    bool animated;
    friend bool operator==(const Change&, const Change&) = default;
};

// GoogleTest uses this to print a change when a comparison fails. The panel appears as its enum
// number, and "at once" stands for a change that is not animated.
std::ostream& operator<<(std::ostream& out, const Change& change)
{
    return out << "{panel " << static_cast<int>(change.panel) << (change.shown ? " shown" : " hidden")
               << (change.animated ? " animated}" : " at once}");
}

// A window's panels with the changes they report recorded in order.
struct RecordedPanels {
    WindowPanels panels;
    std::vector<Change> changes;
    int metadataRequests = 0;

    // Both handlers capture this object, and their connections are bound to the panels member, so
    // they end when that member is destroyed.
    RecordedPanels()
    {
        QObject::connect(&panels, &WindowPanels::panelChanged, &panels, [this](Panel panel, bool shown, bool animated) {
            changes.push_back({panel, shown, animated});
        });
        QObject::connect(&panels, &WindowPanels::metadataSectionRequested, &panels, [this] {
            ++metadataRequests;
            // The section is turned before the inspector shows.
            EXPECT_FALSE(panels.showInspector());
        });
    }

    // The order inspector, setup, library, packages is the one Row::expected is written in. The
    // two lists are compared position by position, so they have to change together.
    std::vector<bool> flags() const
    {
        return {
            panels.showInspector(), panels.showSetupDrawer(), panels.showLibraryDrawer(), panels.showPackagesDrawer()};
    }
};

// Each row brings the panels into a starting state, makes one request, and lists the open panels
// and the reported changes it expects. Where one panel replaces another, the closing is reported
// before the opening.
TEST(WindowToolbarTest, AtMostOnePanelIsOpen)
{
    using Start = std::function<void(WindowPanels&)>;
    using Request = std::function<void(WindowPanels&, WindowToolbar&)>;
    // For rows that start with all panels closed.
    const Start nothing = [](WindowPanels&) {};
    // The changes hold only what the request causes. An empty list therefore means that the
    // request reported nothing, as when the setup drawer is opened while it is already open.
    struct Row {
        const char* name;
        Start start;
        Request request;
        std::vector<bool> expected; // inspector, setup, library, packages
        std::vector<Change> changes;
    };
    // Animation depends on the request, not only on the panel. The library button animates both
    // halves of a switch: with the setup drawer open it reports setup hidden animated, then
    // library shown animated. Opening the setup or library drawer directly animates the closing
    // but opens at once, and the metadata inspector does the reverse.
    const Row rows[] = {
        {"library button with the setup drawer open: one animated change", [](WindowPanels& p) { p.openSetupDrawer(); },
            [](WindowPanels&, WindowToolbar& t) { t.libraryAction()->trigger(); }, {false, false, true, false},
            {{Panel::setupDrawer, false, true}, {Panel::libraryDrawer, true, true}}},
        {"library button with the library drawer open closes everything",
            [](WindowPanels& p) { p.toggleLibraryDrawer(); },
            [](WindowPanels&, WindowToolbar& t) { t.libraryAction()->trigger(); }, {false, false, false, false},
            {{Panel::libraryDrawer, false, true}}},
        {"sidebar button with the package drawer open shows the inspector",
            [](WindowPanels& p) { p.openPackageManager(ComputeLanguage::r); },
            [](WindowPanels&, WindowToolbar& t) { t.sidebarAction()->trigger(); }, {true, false, false, false},
            {{Panel::packagesDrawer, false, true}, {Panel::inspector, true, true}}},
        {"sidebar button twice", nothing,
            [](WindowPanels&, WindowToolbar& t) {
                // Two presses within one request: the first opens the inspector and the second
                // closes it, so two animated changes are expected and no panel stays open.
                t.sidebarAction()->trigger();
                t.sidebarAction()->trigger();
            },
            {false, false, false, false}, {{Panel::inspector, true, true}, {Panel::inspector, false, true}}},
        {"setup drawer over the inspector: closing animated, opening at once",
            [](WindowPanels& p) { p.toggleInspector(); }, [](WindowPanels& p, WindowToolbar&) { p.openSetupDrawer(); },
            {false, true, false, false}, {{Panel::inspector, false, true}, {Panel::setupDrawer, true, false}}},
        {"library drawer over the package drawer",
            [](WindowPanels& p) { p.openPackageManager(ComputeLanguage::python); },
            [](WindowPanels& p, WindowToolbar&) { p.openLibraryDrawer(); }, {false, false, true, false},
            {{Panel::packagesDrawer, false, true}, {Panel::libraryDrawer, true, false}}},
        {"setup drawer when already open changes nothing", [](WindowPanels& p) { p.openSetupDrawer(); },
            [](WindowPanels& p, WindowToolbar&) { p.openSetupDrawer(); }, {false, true, false, false}, {}},
        {"showing the open inspector again does not close it on the way", [](WindowPanels& p) { p.toggleInspector(); },
            [](WindowPanels& p, WindowToolbar&) { p.showPanel(SidePanel::inspector, true); },
            {true, false, false, false}, {}},
        {"package drawer over the library", [](WindowPanels& p) { p.toggleLibraryDrawer(); },
            [](WindowPanels& p, WindowToolbar&) { p.openPackageManager(ComputeLanguage::r); },
            {false, false, false, true}, {{Panel::libraryDrawer, false, true}, {Panel::packagesDrawer, true, true}}},
        {"metadata inspector over the setup drawer: drawers at once, inspector animated",
            [](WindowPanels& p) { p.openSetupDrawer(); },
            [](WindowPanels& p, WindowToolbar&) { p.openMetadataInspector(); }, {true, false, false, false},
            {{Panel::setupDrawer, false, false}, {Panel::inspector, true, true}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Fresh panels for each row, so no open panel carries over from the row before. The
        // toolbar is declared after them because it works on a pointer to them, and it is
        // destroyed first.
        RecordedPanels recorded;
        WindowToolbar toolbar(&recorded.panels);
        row.start(recorded.panels);
        // Forgets the changes made by the starting step, which would otherwise come before those
        // of the request and fail the comparison.
        recorded.changes.clear();
        row.request(recorded.panels, toolbar);
        EXPECT_EQ(recorded.flags(), row.expected);
        EXPECT_EQ(recorded.changes, row.changes);
    }
}

// Opening a panel can carry a purpose: the package drawer keeps the language it was asked for,
// which is unset before the first request, and the metadata inspector asks for its section.
TEST(WindowToolbarTest, RequestsRememberWhatTheyOpenOn)
{
    RecordedPanels recorded;
    EXPECT_EQ(recorded.panels.packageManagerLanguage(), std::nullopt);
    recorded.panels.openPackageManager(ComputeLanguage::r);
    EXPECT_EQ(recorded.panels.packageManagerLanguage(), ComputeLanguage::r);
    // The request has to be sent before the inspector shows. The handler in RecordedPanels checks
    // that at the moment of the signal, and the last line here checks that the inspector did open
    // afterwards.
    recorded.panels.openMetadataInspector();
    EXPECT_EQ(recorded.metadataRequests, 1);
    EXPECT_TRUE(recorded.panels.showInspector());
}

TEST(WindowToolbarTest, ReduceMotionChoosesTheEaseOut)
{
    WindowPanels panels;
    const WindowAnimation spring = panels.animation();
    EXPECT_NE(spring.curve.type(), QEasingCurve::OutQuad);
    EXPECT_GT(spring.durationMs, 300);
    // An under-damped spring overshoots a little, then lands exactly.
    qreal peak = 0;
    // Samples the curve at 101 points from 0 to 1. Dividing by 100.0 keeps the fraction, where
    // whole-number division would give 0 for each step before the last. The highest sample must
    // lie above 1 but below 1.01, an overshoot of less than one percent.
    for (int step = 0; step <= 100; ++step)
        peak = std::max(peak, spring.curve.valueForProgress(step / 100.0));
    EXPECT_GT(peak, 1.0);
    EXPECT_LT(peak, 1.01);
    // The ends have to be exact, or a panel would start with a jump or come to rest slightly off
    // its place.
    EXPECT_DOUBLE_EQ(spring.curve.valueForProgress(0), 0);
    EXPECT_DOUBLE_EQ(spring.curve.valueForProgress(1), 1);

    panels.setReduceMotion(true);
    // The animation is asked for again because the one fetched above is a value of its own. With
    // reduced motion it is a plain ease-out of 200 ms without the spring's overshoot.
    const WindowAnimation reduced = panels.animation();
    EXPECT_EQ(reduced.curve.type(), QEasingCurve::OutQuad);
    EXPECT_EQ(reduced.durationMs, 200);
}

TEST(WindowToolbarTest, ButtonsInOrderAndShareFollowsTheWindow)
{
    WindowPanels panels;
    WindowToolbar toolbar(&panels);
    QStringList titles;
    for (const QAction* action : toolbar.actions())
        titles.append(action->text());
    // Compares the whole list, so an added, missing or reordered button fails as well as a changed
    // title.
    EXPECT_EQ(titles, (QStringList{u"Share"_s, u"Bibliography Library"_s, u"Sidebar"_s}));
    EXPECT_EQ(toolbar.libraryAction()->toolTip(), u"Manage the reference library"_s);
    EXPECT_EQ(toolbar.sidebarAction()->toolTip(), u"Inspector — outline, format, metadata, comments & history"_s);

    // A paper that was never saved cannot be shared; the panel buttons work.
    EXPECT_FALSE(toolbar.shareAction()->isEnabled());
    EXPECT_TRUE(toolbar.libraryAction()->isEnabled());
    EXPECT_TRUE(toolbar.sidebarAction()->isEnabled());

    // The spy does more than count presses. Share also needs a receiver for its signal before it
    // is enabled, and the spy is that receiver, so it has to exist before the action is triggered.
    QSignalSpy shares(&toolbar, &WindowToolbar::shareRequested);
    toolbar.setHasFileLocation(true);
    toolbar.setShareHelpText(u"Share this paper"_s);
    toolbar.shareAction()->trigger();
    EXPECT_EQ(shares.count(), 1);
    EXPECT_EQ(toolbar.shareAction()->toolTip(), u"Share this paper"_s);

    // Sharing changes the button's title in both directions, so a paper that stops being shared
    // gets its first title back.
    toolbar.setShared(true);
    EXPECT_EQ(toolbar.shareAction()->text(), u"Shared"_s);
    toolbar.setShared(false);
    EXPECT_EQ(toolbar.shareAction()->text(), u"Share"_s);
}

// Share is enabled only while two conditions hold together: the paper has a file location and
// something is connected to shareRequested. The steps add them one at a time, then take the
// location away and give it back.
TEST(WindowToolbarTest, ShareWaitsForAFileLocationAndAReceiver)
{
    WindowPanels panels;
    WindowToolbar toolbar(&panels);
    QAction* share = toolbar.shareAction();
    EXPECT_FALSE(share->isEnabled());

    toolbar.setHasFileLocation(true);
    EXPECT_FALSE(share->isEnabled()) << "nothing receives the press yet";

    // Connecting the spy is the only thing that happens between the disabled check above and the
    // enabled check below, so the toolbar has to notice a new receiver by itself.
    QSignalSpy presses(&toolbar, &WindowToolbar::shareRequested);
    EXPECT_TRUE(share->isEnabled());
    share->trigger();
    EXPECT_EQ(presses.count(), 1);

    // The receiver is still connected here, so the location alone decides. Setting it again must
    // enable the button without a new connection.
    toolbar.setHasFileLocation(false);
    EXPECT_FALSE(share->isEnabled()) << "an unsaved paper cannot be shared";
    toolbar.setHasFileLocation(true);
    EXPECT_TRUE(share->isEnabled());
}

} // namespace
} // namespace lumivarka
