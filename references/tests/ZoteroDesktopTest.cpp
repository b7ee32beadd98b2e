/*
 * Checks the two steps before Zotero can be started: finding its desktop entry in a list of
 * applications folders, and turning the entry's Exec value into a program with arguments. Folders
 * given earlier win for an id that a later one holds too.
 */
#include "references/ZoteroDesktop.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace lumivarka;

namespace {

QString fixtureFolder(const QString& name)
{
    return QStringLiteral(LUMIVARKA_TEST_FIXTURES "/zotero/") + name;
}

} // namespace

TEST(ZoteroDesktopTest, FindsTheEntryThatRegistersTheScheme)
{
    const QString user = fixtureFolder(u"applications-user"_s);
    const QString system = fixtureFolder(u"applications-system"_s);
    EXPECT_EQ(zotero::findDesktopEntry({system}), system + u"/zotero.desktop"_s);
    // The user's hidden entry of the same id removes the system's; another
    // entry that registers the scheme still counts, a link does not.
    EXPECT_EQ(zotero::findDesktopEntry({user, system}), system + u"/zz-vendor/zotero-beta.desktop"_s);
    EXPECT_EQ(zotero::findDesktopEntry({user}), std::nullopt);
    EXPECT_EQ(zotero::findDesktopEntry({fixtureFolder(u"missing"_s), u""_s}), std::nullopt);

    const std::optional<QHash<QString, QString>> entry = zotero::readDesktopEntry(system + u"/zotero.desktop"_s);
    ASSERT_TRUE(entry.has_value());
    // The main group's Exec is wanted, with %U still in it; field codes are dropped later, by
    // commandFromExec().
    EXPECT_EQ(entry->value(u"Exec"_s), u"\"/opt/Zotero App/zotero\" -url %U"_s) << "not the action's command";
    EXPECT_EQ(entry->value(u"Name"_s), u"Zotero"_s);
    EXPECT_EQ(zotero::readDesktopEntry(fixtureFolder(u"search.json"_s)), std::nullopt);
}

TEST(ZoteroDesktopTest, CommandFromExec)
{
    // Words are split by the quoting rules alone, without a shell: the semicolon stays in its word
    // and $HOME is not expanded. A run of spaces separates once, %% becomes %, and a quoted empty
    // word may be an argument but not the program. "%U %f" holds field codes alone, so no command
    // is left.
    const struct {
        QString exec;
        std::optional<QStringList> command;
    } cases[] = {
        {u"zotero -url %U"_s, QStringList{u"zotero"_s, u"-url"_s}},
        {u"\"/opt/Zotero App/zotero\" %u"_s, QStringList{u"/opt/Zotero App/zotero"_s}},
        {u"zotero  100%% \"\""_s, QStringList{u"zotero"_s, u"100%"_s, u""_s}},
        {u"sh -c \"echo \\\\$HOME \\\"x\\\"\""_s, QStringList{u"sh"_s, u"-c"_s, u"echo $HOME \"x\""_s}},
        {u"zotero; rm -rf ~"_s, QStringList{u"zotero;"_s, u"rm"_s, u"-rf"_s, u"~"_s}},
        {u"\"unterminated"_s, std::nullopt},
        {u""_s, std::nullopt},
        {u"%U %f"_s, std::nullopt},
        {u"\"\" zotero"_s, std::nullopt},
    };
    for (const auto& test : cases)
        EXPECT_EQ(zotero::commandFromExec(test.exec), test.command) << test.exec.toStdString();
}
