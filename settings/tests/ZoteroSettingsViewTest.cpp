/*
 * Tests the status row on its own and then the Zotero section built on it, both alone and inside
 * the settings window. A local HTTP server and a fake desktop stand in for Zotero, so a test
 * decides how the probe is answered and whether launching works. Probing starts when the view is
 * shown, and its answers come in through the event loop; the tests therefore check the state right
 * after showing and wait for what follows.
 */
#include "settings/ZoteroSettingsView.h"
#include "references/ZoteroSettingsSection.h"
#include "references/tests/FixtureHttpServer.h"
#include "references/tests/ZoteroTesting.h"
#include "settings/SettingsWindow.h"
#include "settings/StatusRow.h"
#include "testing/Waiting.h"
#include "theme/SystemFonts.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace lumivarka {
namespace {

using testing::FakeZoteroDesktop;
using testing::FixtureHttpServer;
using testing::waitUntil;

TEST(StatusRowTest, ShowsEachState)
{
    // An empty button text means that the row must show no button, and an empty detail that the
    // detail label stays hidden. One row object goes through the cases in turn, so leftovers from
    // an earlier state would be noticed. The last case must remain the openZotero one, because the
    // click after the loop uses the button it leaves behind.
    const struct {
        RuntimeStatus status;
        QString text;
        std::optional<QString> detail;
        QString button;
    } cases[] = {
        {{RuntimeStatus::Checking{}, std::nullopt}, u"Checking…"_s, std::nullopt, QString()},
        {{RuntimeStatus::Off{}, std::nullopt}, u"Code cells won’t run."_s, std::nullopt, QString()},
        {{RuntimeStatus::Ready{u"Python 3.12.4"_s, u"/usr/bin/python3"_s}, RuntimeAction::removeManaged},
            u"Python 3.12.4"_s, u"/usr/bin/python3"_s, u"Remove"_s},
        {{RuntimeStatus::Attention{u"Broken"_s, std::nullopt}, RuntimeAction::chooseRscript}, u"Broken"_s, std::nullopt,
            u"Choose Rscript…"_s},
        {{RuntimeStatus::WebFallback{u"Not installed."_s}, RuntimeAction::getZotero}, u"Not installed."_s, std::nullopt,
            u"Get Zotero"_s},
        {{RuntimeStatus::WebFallback{u"Reason"_s}, RuntimeAction::openZotero}, u"Reason"_s, std::nullopt,
            u"Open Zotero"_s},
    };
    StatusRow row(true);
    row.resize(400, 40);
    // The row has to be shown first, because isVisible is false for children of a hidden widget.
    row.show();
    for (const auto& test : cases) {
        row.setStatus(test.status);
        EXPECT_EQ(row.textLabel()->text(), test.text);
        EXPECT_EQ(row.detailLabel()->isVisible(), test.detail.has_value()) << test.text.toStdString();
        if (test.detail) {
            EXPECT_EQ(row.detailLabel()->toolTip(), *test.detail);
            // The fixed-width font is expected exactly when the detail starts with a slash, as
            // "/usr/bin/python3" does; other details would keep the normal font.
            EXPECT_EQ(row.detailLabel()->font().family() == SystemFonts::monospacedSystemFont(11).family(),
                test.detail->startsWith(u'/'));
        }
        EXPECT_EQ(row.actionButton()->isVisible(), !test.button.isEmpty()) << test.text.toStdString();
        if (!test.button.isEmpty()) {
            EXPECT_EQ(row.actionButton()->text(), test.button);
        }
    }

    std::optional<RuntimeAction> pressed;
    QObject::connect(&row, &StatusRow::actionTriggered, [&](RuntimeAction action) { pressed = action; });
    QTest::mouseClick(row.actionButton(), Qt::LeftButton);
    EXPECT_EQ(pressed, RuntimeAction::openZotero);

    // The same status gave a button in the row above, so the constructor argument alone makes the
    // difference here.
    StatusRow passive(false);
    passive.show();
    passive.setStatus({RuntimeStatus::WebFallback{u"Reason"_s}, RuntimeAction::openZotero});
    EXPECT_FALSE(passive.actionButton()->isVisible()) << "a row that takes no actions has no button";
}

class ZoteroSettingsViewTest : public ::testing::Test {
protected:
    // Gives the fake desktop a Zotero entry before each test, so that the section offers to open
    // the program.
    ZoteroSettingsViewTest() { desktop.m_entry = u"/usr/share/applications/zotero.desktop"_s; }

    RuntimeStatus::State state(const ZoteroSettingsView& view) const { return view.statusRow()->status().state; }

    // The server and the desktop are members while the views are local to the tests, so both
    // outlive the view that uses them.
    FixtureHttpServer server;
    FakeZoteroDesktop desktop;
};

TEST_F(ZoteroSettingsViewTest, ProbesOnShowingAndOpensZotero)
{
    // A refusal still proves that something is listening, so the section reports that access is
    // not allowed instead of treating Zotero as absent.
    server.answer("/api/", {.status = 403});
    ZoteroSettingsView view(server.url(u"/api/"_s), desktop, std::chrono::milliseconds(20));
    EXPECT_TRUE(server.requests().isEmpty()) << "nothing is probed before the section shows";
    view.show();
    // No event has been handled since show, so the probe cannot have been answered yet and the row
    // must still say that it is checking, without a button.
    EXPECT_EQ(state(view), RuntimeStatus::State(RuntimeStatus::Checking{}));
    EXPECT_FALSE(view.statusRow()->actionButton()->isVisible());
    ASSERT_TRUE(waitUntil([&] { return view.section().availability().has_value(); }));
    EXPECT_EQ(view.statusRow()->textLabel()->text(), u"Zotero doesn't let other apps read its library"_s);
    ASSERT_TRUE(view.statusRow()->actionButton()->isVisible());
    EXPECT_FALSE(view.problemLabel()->isVisible());

    // The fake now fails to launch. The reason it gives is put after "Couldn't open Zotero: " in a
    // label that was hidden until then.
    desktop.m_launchError = u"Permission denied"_s;
    QTest::mouseClick(view.statusRow()->actionButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return view.problemLabel()->isVisible(); }));
    EXPECT_EQ(view.problemLabel()->text(), u"Couldn't open Zotero: Permission denied"_s);

    // Both changes come before the click: the launch has to succeed, and the probe that follows
    // has to get a normal answer instead of the 403.
    desktop.m_launchError.reset();
    server.answer("/api/", {.body = "Nothing here."});
    QTest::mouseClick(view.statusRow()->actionButton(), Qt::LeftButton);
    // Waits for the text itself, since an availability value already exists from the first probe
    // and would end the wait too early.
    ASSERT_TRUE(waitUntil([&] { return view.statusRow()->textLabel()->text() == u"Zotero is connected"; }));
    EXPECT_FALSE(view.problemLabel()->isVisible());
    // The failed launch counts as well, so two clicks give two recorded launches.
    EXPECT_EQ(desktop.m_launched.size(), 2);
}

TEST(ZoteroSettingsInWindowTest, ReferencesAreaHoldsTheSection)
{
    QPointer<SettingsWindow> window = SettingsWindow::open();
    ASSERT_NE(window, nullptr);
    // The window starts on another area and builds a pane only when its area is shown, so the
    // section cannot be found before the switch.
    EXPECT_EQ(window->pane()->findChild<ZoteroSettingsView*>(), nullptr) << "another area is shown first";
    window->showArea(SettingsArea::references);
    auto* view = window->pane()->findChild<ZoteroSettingsView*>();
    ASSERT_NE(view, nullptr);
    window->close();
    EXPECT_TRUE(lumivarka::testing::spinUntil([&] { return window == nullptr; }));
}

} // namespace
} // namespace lumivarka
