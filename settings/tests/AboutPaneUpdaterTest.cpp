// The About pane over a real updater: its switches, "Check Now" and what it
// says while a check waits and after it gives up.

#include "formkit/ToggleRow.h"
#include "settings/AboutSettingsView.h"
#include "testing/Waiting.h"
#include "update/AppUpdater.h"
#include "update/UpdatePrompts.h"
#include "update/tests/UpdaterFixture.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>

using namespace Qt::StringLiterals;

namespace lumivarka {
namespace {

using Outcome = AppUpdater::CheckResult::Outcome;
using lumivarka::testing::spinUntil;
using updatetest::feedFor;
using updatetest::SigningKey;

class AboutPaneUpdaterTest : public updatetest::UpdaterFixture { };

TEST_F(AboutPaneUpdaterTest, AboutPaneShowsAndChangesTheUpdaterSettings)
{
    const std::unique_ptr<AppUpdater> updater = makeUnconfiguredUpdater();
    AboutSettingsView about(AppBundleInfo{u"0.9"_s, u"42"_s, std::nullopt}, nullptr, updater.get());
    EXPECT_TRUE(about.checksRow()->isOn());
    EXPECT_FALSE(about.downloadsRow()->isOn());
    EXPECT_FALSE(about.downloadsRow()->isLocked());
    EXPECT_EQ(about.lastCheckLabel()->text(), u"Not checked yet"_s);
    EXPECT_FALSE(about.checkNowButton()->isEnabled());
    EXPECT_EQ(about.checkNowButton()->toolTip(), u"No update feed is configured."_s);

    about.downloadsRow()->toggle()->click();
    EXPECT_TRUE(updater->downloadsAutomatically());
    // Turning checks off locks the download row and keeps its value.
    about.checksRow()->toggle()->click();
    EXPECT_FALSE(updater->checksAutomatically());
    EXPECT_TRUE(about.downloadsRow()->isLocked());
    EXPECT_FALSE(about.downloadsRow()->toggle()->isEnabled());
    EXPECT_TRUE(about.downloadsRow()->isOn());
    EXPECT_TRUE(updater->downloadsAutomatically());
    about.checksRow()->toggle()->click();
    EXPECT_FALSE(about.downloadsRow()->isLocked());
    EXPECT_TRUE(about.downloadsRow()->isOn());

    // Configured, a verified check enables "Check Now" and dates it.
    const SigningKey key = SigningKey::ed25519();
    const QByteArray feed = feedFor(u"0.9"_s, server.url(u"/Lumivarka-0.9"_s));
    serveFeed(feed, key.sign(feed));
    const std::unique_ptr<AppUpdater> configured = makeUpdater(key.publicPem());
    AboutSettingsView withFeed(AppBundleInfo{u"0.9"_s, u"42"_s, std::nullopt}, nullptr, configured.get());
    ASSERT_TRUE(withFeed.checkNowButton()->isEnabled());
    withFeed.checkNowButton()->click();
    EXPECT_FALSE(withFeed.checkNowButton()->isEnabled());
    EXPECT_TRUE(spinUntil([&] { return withFeed.lastCheckLabel()->text().startsWith(u"Last checked "_s); }));
    EXPECT_TRUE(withFeed.checkNowButton()->isEnabled());
}

// A server that takes the connection and never answers: the check gives up
// after its time-out, names the server, and About says so; while it waits
// About says it is checking and the writer sees a progress dialog.
TEST_F(AboutPaneUpdaterTest, AServerThatNeverAnswersIsNamedWhenTheCheckGivesUp)
{
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    QObject::connect(&silent, &QTcpServer::newConnection, &silent, [&silent] {
        // Held open, unread and unanswered, until the server goes.
        while (QTcpSocket* socket = silent.nextPendingConnection())
            socket->setParent(&silent);
    });
    const QString feed = u"http://127.0.0.1:%1/feed.json"_s.arg(silent.serverPort());
    preferences->setString(AppUpdater::feedKey, feed);
    preferences->setString(AppUpdater::publicKeyKey, QString::fromLatin1(SigningKey::ed25519().publicPem()));
    AppUpdater updater(AppUpdater::Options{.preferences = preferences.get(),
        .currentVersion = u"0.9"_s,
        .programPath = program,
        .downloadFolder = dir.filePath(u"downloads"_s),
        .endsApplication = false,
        .checkTimeout = std::chrono::milliseconds(400)});
    AboutSettingsView about(AppBundleInfo{u"0.9"_s, u"42"_s, std::nullopt}, nullptr, &updater);
    UpdatePrompts prompts(updater);
    EXPECT_EQ(about.lastCheckLabel()->text(), u"Not checked yet"_s);

    std::optional<AppUpdater::CheckResult> result;
    QObject::connect(&updater, &AppUpdater::checkFinished,
        [&](const AppUpdater::CheckResult& finished, bool) { result = finished; });
    updater.checkForUpdates();
    ASSERT_FALSE(result.has_value()) << "the server has not answered yet";
    EXPECT_EQ(about.lastCheckLabel()->text(), u"Checking for updates…"_s);
    EXPECT_FALSE(about.checkNowButton()->isEnabled());
    const auto progress = [] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == u"updateCheckProgress"_s && widget->isVisible())
                return true;
        }
        return false;
    };
    EXPECT_TRUE(progress()) << "the writer sees the check wait";

    ASSERT_TRUE(spinUntil([&] { return result.has_value(); }));
    EXPECT_EQ(result->outcome, Outcome::failed);
    const QString expected = u"The update server 127.0.0.1 didn’t answer within 0.4 seconds."_s;
    EXPECT_EQ(result->message, expected);
    EXPECT_EQ(updater.lastFailure(), expected);
    EXPECT_EQ(about.lastCheckLabel()->toolTip(), expected);
    // The label may be cut short; its tooltip holds the whole reason.
    EXPECT_TRUE(about.lastCheckLabel()->text().startsWith(u"Couldn’t check: "_s))
        << about.lastCheckLabel()->text().toStdString();
    EXPECT_TRUE(about.checkNowButton()->isEnabled());
    EXPECT_FALSE(progress());
    ASSERT_NE(prompts.currentPrompt(), nullptr) << "the check the writer asked for says why it failed";
    EXPECT_EQ(prompts.currentPrompt()->text(), expected);
    prompts.currentPrompt()->close();
}

} // namespace
} // namespace lumivarka
