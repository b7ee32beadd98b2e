/*
 * Tests the Zotero row of the settings: the status it shows, the probes that feed it, and the
 * actions behind its button. A probe's answer sets the availability and emits changed; the status
 * is then worked out from that availability and from whether the desktop has an entry for Zotero.
 * Opening Zotero launches that entry and then probes at an interval until a usable answer or a
 * refusal comes, or the chances run out. A fake desktop and a local server stand in for the real
 * ones, so launches, opened pages and probes can be counted.
 */
#include "references/ZoteroSettingsSection.h"

#include "FixtureHttpServer.h"
#include "ZoteroTesting.h"

#include <QNetworkAccessManager>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace lumivarka;
using lumivarka::testing::FakeZoteroDesktop;
using lumivarka::testing::FixtureHttpServer;
using lumivarka::testing::spin;
using lumivarka::testing::waitUntil;

namespace {

// Short enough that ten probes after an opening take roughly 200 ms.
constexpr std::chrono::milliseconds probeInterval(20);

class ZoteroSettingsSectionTest : public ::testing::Test {
protected:
    ZoteroSettingsSectionTest()
        : section(ZoteroClient(network, server.url(u"/api/"_s)), desktop, nullptr, probeInterval)
    {
        // Setting the entry after the section was built is enough, because the section asks the
        // desktop each time it works out its status.
        desktop.m_entry = u"/usr/share/applications/zotero.desktop"_s;
        QObject::connect(&section, &ZoteroSettingsSection::changed, [this] { ++changes; });
    }

    qsizetype probes() const { return server.requestCount("/api/"); }

    // The section is built from the three members above it, so they have to be declared first.
    FixtureHttpServer server;
    QNetworkAccessManager network;
    FakeZoteroDesktop desktop;
    ZoteroSettingsSection section;
    int changes = 0;
};

} // namespace

TEST(ZoteroSettingsStatus, RowForEachState)
{
    using A = ZoteroAvailability;
    const QString settingsHint = u"In Zotero \u25B8 Settings \u25B8 Advanced, turn on \u201CAllow other applications "
                                 u"on this computer to communicate with Zotero\u201D."_s;
    // In these rows installation matters just for notRunning, where it decides between opening and
    // getting Zotero. An answer from Zotero outweighs a missing desktop entry: available and
    // disabled are shown as such with installed false.
    const struct {
        std::optional<A> availability;
        bool installed;
        RuntimeStatus status;
    } cases[] = {
        {std::nullopt, true, {RuntimeStatus::Checking{}, std::nullopt}},
        {std::nullopt, false, {RuntimeStatus::Checking{}, std::nullopt}},
        {A::available, false,
            {RuntimeStatus::Ready{u"Zotero is connected"_s, u"Type @ in a paper to cite from your Zotero library."_s},
                std::nullopt}},
        {A::disabled, false,
            {RuntimeStatus::Attention{u"Zotero doesn't let other apps read its library"_s, settingsHint},
                RuntimeAction::openZotero}},
        {A::notRunning, true,
            {RuntimeStatus::WebFallback{u"Open Zotero to cite from your library."_s}, RuntimeAction::openZotero}},
        {A::notRunning, false,
            {RuntimeStatus::WebFallback{u"Zotero isn't installed on this computer."_s}, RuntimeAction::getZotero}},
    };
    for (const auto& test : cases) {
        // A row without an availability prints as -1 in the failure message.
        EXPECT_EQ(ZoteroSettingsSection::status(test.availability, test.installed), test.status)
            << int(test.availability.value_or(A(-1))) << " installed " << test.installed;
    }
}

TEST_F(ZoteroSettingsSectionTest, ProbesShowTheLastAnswer)
{
    // Before the first probe has answered, the row says it is checking.
    EXPECT_EQ(section.status().state, RuntimeStatus::State(RuntimeStatus::Checking{}));

    const struct {
        FixtureHttpServer::Answer answer;
        ZoteroAvailability availability;
    } cases[] = {
        {{.body = "Nothing here.", .contentType = "text/plain"}, ZoteroAvailability::available},
        {{.status = 403}, ZoteroAvailability::disabled},
        {{.hangUp = true}, ZoteroAvailability::notRunning},
    };
    for (const auto& test : cases) {
        server.answer("/api/", test.answer);
        // Taken anew for each case, so the wait ends with the change this refresh causes and not
        // an earlier one.
        const int before = changes;
        section.refresh();
        ASSERT_TRUE(waitUntil([&] { return changes == before + 1; }));
        EXPECT_EQ(section.availability(), test.availability);
    }
    // The last case left the availability at notRunning, the state in which the desktop entry
    // decides the action.
    EXPECT_EQ(section.status().action, RuntimeAction::openZotero);
    desktop.m_entry.reset();
    EXPECT_EQ(section.status().action, RuntimeAction::getZotero) << "installation is asked again on every drawing";

    // A probe bound to a section that left the screen changes nothing.
    server.answer("/api/", {.body = "late", .delayMs = 100});
    auto binding = std::make_unique<QObject>();
    section.refresh(binding.get());
    ASSERT_TRUE(waitUntil([&] { return server.requests().size() == 4; }));
    // The binding goes while the answer is held back for 100 ms. That answer would have meant
    // available, so a row still at notRunning shows that it was dropped.
    binding.reset();
    spin(std::chrono::milliseconds(300));
    EXPECT_EQ(section.availability(), ZoteroAvailability::notRunning);
}

TEST_F(ZoteroSettingsSectionTest, GetZoteroOpensTheDownloadPage)
{
    desktop.m_entry.reset();
    section.perform(RuntimeAction::getZotero);
    EXPECT_EQ(desktop.m_opened, QList<QUrl>{ZoteroSettingsSection::downloadPage()});
    EXPECT_EQ(ZoteroSettingsSection::downloadPage().scheme(), u"https"_s);

    // Opening with nothing installed does nothing at all; so do other actions.
    section.perform(RuntimeAction::openZotero);
    section.perform(RuntimeAction::installManaged);
    // Five probe intervals, enough for wrongly started probing to reach the server.
    spin(std::chrono::milliseconds(100));
    EXPECT_TRUE(desktop.m_launched.isEmpty());
    EXPECT_EQ(desktop.m_opened.size(), 1);
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(ZoteroSettingsSectionTest, OpeningZotero)
{
    // A failed start is reported and stays until a start succeeds.
    desktop.m_launchError = u"No such file or directory"_s;
    section.perform(RuntimeAction::openZotero);
    ASSERT_TRUE(waitUntil([&] { return section.problem().has_value(); }));
    EXPECT_EQ(section.problem(), u"Couldn't open Zotero: No such file or directory"_s);
    // The entry handed to launch() is the one the desktop reported, and a failed start is not
    // tried again.
    EXPECT_EQ(desktop.m_launched, QList<QString>{*desktop.m_entry});
    spin(probeInterval * 3);
    EXPECT_TRUE(server.requests().isEmpty()) << "no probe after a failed start";

    // Zotero starts and answers on the third probe.
    desktop.m_launchError.reset();
    server.answer("/api/", {.status = 500});
    // The server switches to a good answer while two probes have been counted. This needs the
    // section to emit changed for an unusable answer too; without that signal the third probe
    // would get status 500 again.
    QObject::connect(&section, &ZoteroSettingsSection::changed, [this] {
        if (probes() == 2)
            server.answer("/api/", {.body = "Nothing here."});
    });
    section.perform(RuntimeAction::openZotero);
    ASSERT_TRUE(waitUntil([&] { return section.availability() == ZoteroAvailability::available; }));
    EXPECT_EQ(section.problem(), std::nullopt);
    // Time for five more probes, in case the probing did not stop.
    spin(probeInterval * 5);
    EXPECT_EQ(probes(), 3) << "probing ends once Zotero answers";
}

TEST_F(ZoteroSettingsSectionTest, ProbingAfterOpeningEnds)
{
    // Zotero starts but never answers usably: ten chances, then the row stays.
    // (A dropped connection would be tried again by the network layer itself,
    // which would blur the count.)
    server.answer("/api/", {.status = 500});
    section.perform(RuntimeAction::openZotero);
    ASSERT_TRUE(waitUntil([&] { return probes() == ZoteroSettingsSection::probesAfterOpening; }));
    spin(probeInterval * 5);
    // The literal fixes the number itself; the wait above would follow the constant if it changed.
    EXPECT_EQ(probes(), 10);
    // Status 500 is treated like Zotero not running, and the fixture's desktop entry makes the row
    // offer to open it.
    EXPECT_EQ(section.status().state,
        RuntimeStatus::State(RuntimeStatus::WebFallback{u"Open Zotero to cite from your library."_s}));

    // Zotero refuses other applications: the first answer ends the probing.
    server.answer("/api/", {.status = 403});
    section.perform(RuntimeAction::openZotero);
    ASSERT_TRUE(waitUntil([&] { return section.availability() == ZoteroAvailability::disabled; }));
    spin(probeInterval * 5);
    // Ten from the first opening and one from the second. A refusal is a definite answer, so it
    // ends the probing as availability does.
    EXPECT_EQ(probes(), 11);
}
