#include "update/AppInfo.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QTextDocument>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace lumivarka {
namespace {

TEST(AppInfoTest, VersionLineStatusNoteAndCredits)
{
    const QString note = u"Lumivarka is still taking shape: its look and behaviour may change between versions."_s;
    const struct {
        const char* name;
        AppBundleInfo info;
        QString versionLine;
        bool noted;
    } cases[] = {
        {"early version with build", {u"0.9"_s, u"42"_s, std::nullopt}, u"0.9 (42)"_s, true},
        {"no build number", {u"0.12"_s, std::nullopt, std::nullopt}, u"0.12"_s, true},
        {"first release", {u"1.0"_s, u"7"_s, u"© 2026 The authors"_s}, u"1.0 (7)"_s, false},
        {"ten is not zero", {u"10.1"_s, u"1"_s, std::nullopt}, u"10.1 (1)"_s, false},
        {"nothing stamped", {}, u"\u2013"_s, false},
    };
    // The note belongs to versions whose first part is zero. "10.1" contains "0.1" and must still
    // get none, which rules out a plain text search.
    for (const auto& c : cases) {
        EXPECT_EQ(AppInfo::versionLine(c.info), c.versionLine) << c.name;
        EXPECT_EQ(AppInfo::statusNote(c.info), c.noted ? std::optional<QString>(note) : std::nullopt) << c.name;
        QTextDocument credits;
        // The credits are HTML, so they are compared as the text a reader would see, and a
        // paragraph break counts as one line feed.
        credits.setHtml(AppInfo::aboutCredits(c.info));
        const QString expected = c.noted ? AppInfo::tagline + u'\n' + note : AppInfo::tagline;
        EXPECT_EQ(credits.toPlainText().trimmed(), expected) << c.name;
        EXPECT_EQ(AppInfo::copyright(c.info), c.info.copyright.value_or(QString())) << c.name;
    }
}

TEST(AppInfoTest, HelpMenuOffersAboutAndSaysWhyUpdatesAreOff)
{
    QWidget window;
    QMenu* help = makeHelpMenu(&window);
    // Stops the test here on a wrong count, because the lines below index both actions.
    ASSERT_EQ(help->actions().size(), 2);
    EXPECT_EQ(help->actions()[0]->text(), u"About Lumivarka"_s);
    EXPECT_TRUE(help->actions()[0]->isEnabled());
    EXPECT_EQ(help->actions()[1]->text(), u"Check for Updates…"_s);
    EXPECT_FALSE(help->actions()[1]->isEnabled());
    EXPECT_EQ(help->actions()[1]->toolTip(), u"No update feed is configured."_s);
}

} // namespace
} // namespace lumivarka
