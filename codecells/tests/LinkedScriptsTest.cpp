/*
 * Tests the list of script records behind linked cells, with no editor involved. ScriptFolder
 * writes real files and links them with bookmarks made on this machine; the name that linking
 * returns is then, together with the language, the key for reading, opening and comparing the
 * file. Linking changes the caller's list in place, so the order of links within a test decides
 * which names are still free.
 */
#include "codecells/LinkedScripts.h"
#include "model/SourceHash.h"
#include "platform/Bookmark.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace lumivarka;

namespace {

// Holds a folder that goes away with the test, so each test starts with no files and no records.
struct ScriptFolder {
    QTemporaryDir root;

    QString write(const QString& relativePath, const QByteArray& bytes)
    {
        const QString path = root.filePath(relativePath);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        return path;
    }

    // The file must be written first, since the bookmark is made from its path; value() throws if
    // none could be made. Returns the name the record got, which need not be the file's own.
    QString link(QList<DataSourceRef>& sources, const QString& path, ComputeLanguage language = ComputeLanguage::python)
    {
        return rememberScriptSource(sources, path, makeBookmark(path).value(), language);
    }
};

} // namespace

TEST(LinkedScriptsTest, ScriptsOfTheSameNameFromTwoFoldersStayDistinct)
{
    ScriptFolder folder;
    const QString first = folder.write(u"study/analysis.py"_s, "print('study')\n");
    const QString second = folder.write(u"pilot/analysis.py"_s, "print('pilot')\n");
    QList<DataSourceRef> sources;

    const QString firstName = folder.link(sources, first);
    const QString secondName = folder.link(sources, second);
    EXPECT_EQ(firstName, u"analysis.py"_s);
    // The name analysis.py is held by a file from another folder, so the parent folder is added
    // before the suffix.
    EXPECT_EQ(secondName, u"analysis (pilot).py"_s);
    ASSERT_EQ(sources.size(), 2);
    EXPECT_EQ(readLinkedScriptText(sources, firstName, ComputeLanguage::python), u"print('study')\n"_s);
    EXPECT_EQ(readLinkedScriptText(sources, secondName, ComputeLanguage::python), u"print('pilot')\n"_s);

    // Linking either file again keeps its name and replaces only its record.
    EXPECT_EQ(folder.link(sources, second), secondName);
    // The two links in turn move each record to the end, so the list now holds pilot's first and
    // study's last, still two in all.
    EXPECT_EQ(folder.link(sources, first), firstName);
    ASSERT_EQ(sources.size(), 2);
    EXPECT_EQ(sources.last().name, firstName) << "the new record goes last";

    // A third folder's file takes a number when its tagged name is taken.
    const QString third = folder.write(u"other/pilot/analysis.py"_s, "print('third')\n");
    // This file also lies in a folder called pilot, so both analysis.py and analysis (pilot).py
    // are held by other files, and counting goes on with 2.
    EXPECT_EQ(folder.link(sources, third), u"analysis (pilot) 2.py"_s);
    EXPECT_EQ(sources.size(), 3);
}

TEST(LinkedScriptsTest, TheSameNameInTwoLanguagesIsTwoRecords)
{
    ScriptFolder folder;
    const QString path = folder.write(u"fit.R"_s, "x <- 1\n");
    QList<DataSourceRef> sources;
    EXPECT_EQ(folder.link(sources, path, ComputeLanguage::r), u"fit.R"_s);
    // Names need to be distinct only within one language, so the second record needs no folder or
    // number.
    EXPECT_EQ(folder.link(sources, path, ComputeLanguage::python), u"fit.R"_s);
    EXPECT_EQ(sources.size(), 2);
}

TEST(LinkedScriptsTest, ARecordThatDoesNotResolveHereIsNotReplaced)
{
    ScriptFolder folder;
    const QString path = folder.write(u"mine/analysis.py"_s, "mine = 1\n");
    DataSourceRef received;
    received.name = u"analysis.py"_s;
    // Made with another key, the bookmark can't be resolved with this machine's, although it was
    // made from the very file linked below.
    received.bookmark = makeBookmark(path, BookmarkKey(QByteArray(BookmarkKey::size, 'k'))).value();
    QList<DataSourceRef> sources{received};

    EXPECT_EQ(folder.link(sources, path), u"analysis (mine).py"_s)
        << "another machine's record may stand for another file";
    EXPECT_EQ(sources.size(), 2);
    // The plain name still belongs to the received record, so it gives no text; the file is
    // reached only under its new name.
    EXPECT_EQ(readLinkedScriptText(sources, u"analysis.py"_s, ComputeLanguage::python), std::nullopt);
}

TEST(LinkedScriptsTest, OnlyScriptsOfTheCellsLanguageLinkedHereAreOpened)
{
    ScriptFolder folder;
    const QString script = folder.write(u"fit.py"_s, "x = 1\n");
    const QString rScript = folder.write(u"model.r"_s, "x <- 1\n");
    const QString program = folder.write(u"fit.desktop"_s, "[Desktop Entry]\n");
    QList<DataSourceRef> sources;
    folder.link(sources, script);
    folder.link(sources, rScript, ComputeLanguage::r);
    // Any file can be linked to a Python cell; what is tested below is that linking doesn't make
    // it openable.
    folder.link(sources, program);
    DataSourceRef foreign;
    foreign.name = u"foreign.py"_s;
    // The path behind this bookmark is a real Python script, so only the foreign key can be what
    // keeps it closed.
    foreign.bookmark = makeBookmark(script, BookmarkKey(QByteArray(BookmarkKey::size, 'x'))).value();
    sources.append(foreign);

    // Each refusal has one cause: fit.desktop has the wrong suffix, foreign.py doesn't resolve
    // here, fit.py has a record for Python but none for R, and missing.py has no record.
    const struct {
        const char16_t* name;
        ComputeLanguage language;
        bool opens;
    } cases[] = {
        {u"fit.py", ComputeLanguage::python, true},
        {u"model.r", ComputeLanguage::r, true},
        {u"fit.desktop", ComputeLanguage::python, false},
        {u"foreign.py", ComputeLanguage::python, false},
        {u"fit.py", ComputeLanguage::r, false},
        {u"missing.py", ComputeLanguage::python, false},
    };
    for (const auto& c : cases) {
        const QString name = QString::fromUtf16(c.name);
        EXPECT_EQ(openableScriptPath(sources, name, c.language).has_value(), c.opens) << name.toStdString();
    }
    EXPECT_TRUE(linkedScriptPath(sources, u"fit.desktop"_s, ComputeLanguage::python).has_value())
        << "it may still be shown in the file manager";
}

TEST(LinkedScriptsTest, OnlyAChangeOfTheCodeMarksTheCell)
{
    ScriptFolder folder;
    const QString path = folder.write(u"fit.py"_s, "x = 1\n");
    QList<DataSourceRef> sources;
    folder.link(sources, path);
    // The cell's text has no final line break and the file has one, yet both must give the same
    // hash, or each linked cell would be marked at once.
    const QString cellHash = normalizedSourceHash(u"x = 1"_s);
    const struct {
        QByteArray onDisk;
        bool changed;
    } cases[] = {
        {"x = 1\n", false}, {"x = 1   \t\n\n\n", false}, {"x = 2\n", true},
        {"\xff\xfe", false}, // not UTF-8: unreadable, so unchanged
    };
    for (const auto& c : cases) {
        // The record made above stays in use while the contents at its path are replaced.
        folder.write(u"fit.py"_s, c.onDisk);
        EXPECT_EQ(linkedScriptChanged(sources, u"fit.py"_s, ComputeLanguage::python, cellHash), c.changed)
            << c.onDisk.toStdString();
    }
    // A missing file and, below, a missing record say nothing about the code, so neither counts as
    // a change.
    QFile::remove(path);
    EXPECT_FALSE(linkedScriptChanged(sources, u"fit.py"_s, ComputeLanguage::python, cellHash));
    EXPECT_FALSE(linkedScriptChanged({}, u"fit.py"_s, ComputeLanguage::python, cellHash));
}
