/*
 * Tests how code cells follow script files: linking, updating, the mark for a file changed on
 * disk, the messages shown in a cell and the paths offered for opening. The fixture opens a text
 * with two Python cells and puts the handlers on that editor's coordinator and script records.
 * Links and updates take effect before the call returns, while a comparison with the disk answers
 * later through the checked signal. A test that looks at the marks therefore links with the
 * fixture's link and waits with check, which keep count of the checks together.
 */
#include "codecells/LinkedScriptHandlers.h"
#include "elements/CodeBlockContainerView.h"
#include "richtext/CodeBlockTextAttachment.h"

#include "ElementsFixture.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace lumivarka;
using namespace lumivarka::elementstest;
using lumivarka::testing::spinUntil;

namespace {

class LinkedScriptHandlersTest : public ElementsFixture {
protected:
    void SetUp() override
    {
        open(u"Intro\n\n```python\nprint(1)\n```\n\n```python\nprint(2)\n```\n"_s);
        const QList<int> positions = positionsOf(AttachmentKind::codeBlock);
        // Both cells are fetched by index below, so a different number ends the set-up here.
        ASSERT_EQ(positions.size(), 2);
        first = attachmentAt<CodeBlockTextAttachment>(positions[0]);
        second = attachmentAt<CodeBlockTextAttachment>(positions[1]);
        handlers = new LinkedScriptHandlers(*coordinator(), editor->inputs().scriptSources);
        // A spy records only what is emitted after its creation, so it has to exist before the
        // first link starts a check.
        checks = std::make_unique<QSignalSpy>(handlers, &LinkedScriptHandlers::checked);
    }

    // Makes missing folders and replaces an earlier file of that path. The file closes on return,
    // so the bytes are on disk before a handler reads them.
    QString write(const QString& relativePath, const QByteArray& bytes)
    {
        const QString path = files.filePath(relativePath);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        return path;
    }

    // Links start a check of their own: each check waits for every one
    // started before it, so that a late answer is never taken for its own.
    void link(const std::shared_ptr<CodeBlockTextAttachment>& cell, const QString& path)
    {
        handlers->link(cell, path);
        ++startedChecks;
    }

    void check()
    {
        handlers->syncLinkedScripts();
        ++startedChecks;
        // After two links the first check waits for three signals. The count must match exactly,
        // so a test that uses check must not call handlers->link directly, which would start a
        // check that startedChecks misses.
        ASSERT_TRUE(spinUntil([&] { return checks->count() == startedChecks; }));
    }

    std::unique_ptr<QSignalSpy> checks;
    int startedChecks = 0;

    QTemporaryDir files;
    std::shared_ptr<CodeBlockTextAttachment> first;
    std::shared_ptr<CodeBlockTextAttachment> second;
    LinkedScriptHandlers* handlers = nullptr; // child of the coordinator
};

} // namespace

TEST_F(LinkedScriptHandlersTest, TwoScriptsOfOneNameKeepTheirOwnCells)
{
    const QString study = write(u"study/analysis.py"_s, "print('study')\n");
    const QString pilot = write(u"pilot/analysis.py"_s, "print('pilot')\n");
    // Linked without the fixture's counter, as this test waits for no check.
    handlers->link(first, study);
    handlers->link(second, pilot);
    const QList<int> positions = positionsOf(AttachmentKind::codeBlock);
    for (const auto& [position, source] :
        {std::pair{positions[0], u"print('study')\n"_s}, std::pair{positions[1], u"print('pilot')\n"_s}}) {
        auto* view = viewAt<CodeBlockContainerView>(position);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->sourceView()->toPlainText(), source) << "each cell's view shows its own file";
    }
    EXPECT_EQ(first->linkedFileName, u"analysis.py"_s);
    // The plain name already stands for the study file, so the second one gets its folder's name
    // before the suffix.
    EXPECT_EQ(second->linkedFileName, u"analysis (pilot).py"_s);

    // Updating the first cell reads its own file, not the one linked last.
    write(u"study/analysis.py"_s, "print('study, revised')\n");
    handlers->updateFromFile(first);
    handlers->updateFromFile(second);
    EXPECT_EQ(first->source, u"print('study, revised')\n"_s);
    EXPECT_EQ(second->source, u"print('pilot')\n"_s);

    waitForSync();
    const QString manuscript = paper->manuscript();
    // The plain name may stand with or without quotes; the one with blanks and brackets below is
    // expected in quotes.
    EXPECT_TRUE(manuscript.contains(u"file=analysis.py"_s) || manuscript.contains(u"file=\"analysis.py\""_s))
        << manuscript.toStdString();
    EXPECT_TRUE(manuscript.contains(u"file=\"analysis (pilot).py\""_s)) << manuscript.toStdString();
}

TEST_F(LinkedScriptHandlersTest, CellsAreMarkedWhenTheirFileChangesOnDisk)
{
    const QString fit = write(u"fit.py"_s, "x = 1\n");
    const QString plot = write(u"plot.py"_s, "y = 2\n");
    link(first, fit);
    link(second, plot);
    check();
    EXPECT_FALSE(first->linkedFileChangedOnDisk);

    write(u"fit.py"_s, "x = 10\n");
    // Only blanks and empty lines are added after the code, while fit.py above gets another
    // number.
    write(u"plot.py"_s, "y = 2   \n\n");
    QList<std::shared_ptr<TextAttachment>> told;
    // Serves as the connection's context. Declared after told, it is destroyed first and cuts the
    // connection before the list goes away.
    const QObject listening;
    // Connected after the first check has been answered, so told holds only what the second one
    // causes.
    QObject::connect(coordinator(), &MarkdownTextViewCoordinator::codeOutputChanged, &listening,
        [&](const std::shared_ptr<TextAttachment>& cell) { told.append(cell); });
    check();
    EXPECT_TRUE(first->linkedFileChangedOnDisk);
    EXPECT_FALSE(second->linkedFileChangedOnDisk) << "trailing blanks are no change";
    EXPECT_EQ(told, (QList<std::shared_ptr<TextAttachment>>{first})) << "only the cell whose mark changed is told";

    // A cell whose record went away counts as unchanged again.
    editor->inputs().scriptSources.set({});
    // fit.py still differs from the cell's text, so it is the missing record alone that takes the
    // mark away.
    check();
    EXPECT_FALSE(first->linkedFileChangedOnDisk);
}

TEST_F(LinkedScriptHandlersTest, ACheckBegunBeforeARunReadTheFileLeavesTheRunsMark)
{
    const QString fit = write(u"fit.py"_s, "x = 1\n");
    const QString plot = write(u"plot.py"_s, "y = 2\n");
    link(first, fit);
    link(second, plot);
    check();
    write(u"fit.py"_s, "x = 10\n");
    write(u"plot.py"_s, "y = 20\n");

    // The check compares both files with the sources as they are now; its
    // answer reaches the main thread only after the run below read the
    // first file, whichever way the pool thread goes.
    handlers->syncLinkedScripts();
    // The check is counted but not waited for. The test's check() would let its answer in before
    // the run reads the file.
    ++startedChecks;
    // Takes the file's new text into the cell, which makes the comparison already under way out of
    // date for this cell but not for the second.
    handlers->readBeforeRun(first);
    EXPECT_EQ(first->source, u"x = 10\n"_s);
    EXPECT_FALSE(first->linkedFileChangedOnDisk);
    ASSERT_TRUE(spinUntil([&] { return checks->count() == startedChecks; }));
    EXPECT_FALSE(first->linkedFileChangedOnDisk) << "the run read the file after the check began";
    EXPECT_TRUE(second->linkedFileChangedOnDisk) << "a cell no run read still gets the check's answer";

    // The next check starts after the read and answers for the first cell again.
    write(u"fit.py"_s, "x = 100\n");
    // The cell now holds x = 10 from the run, so x = 100 is a new difference.
    check();
    EXPECT_TRUE(first->linkedFileChangedOnDisk);
}

TEST_F(LinkedScriptHandlersTest, MissingAndUnreadableFilesAreToldInTheCell)
{
    // The byte 0xFF can't occur in UTF-8, so the file exists but can't be read as text.
    const QString binary = write(u"data.py"_s, "\xff\xfe\x00");
    handlers->link(first, binary);
    EXPECT_EQ(first->errorText, u"Couldn't read data.py as text."_s);
    // A link that fails leaves the cell as it was: no file name, and its own source.
    EXPECT_EQ(first->linkedFileName, std::nullopt);
    EXPECT_EQ(first->source, u"print(1)"_s);

    const QString fit = write(u"fit.py"_s, "x = 1\n");
    handlers->link(first, fit);
    // A link that succeeds also takes away the message of the failed one.
    EXPECT_EQ(first->errorText, std::nullopt);
    QFile::remove(fit);
    handlers->updateFromFile(first);
    EXPECT_EQ(first->errorText, u"Linked file fit.py not found on this computer."_s);
    // An update that finds no file keeps the text read last.
    EXPECT_EQ(first->source, u"x = 1\n"_s);
    EXPECT_EQ(handlers->revealablePath(first), std::nullopt);

    handlers->unlink(first);
    EXPECT_EQ(first->linkedFileName, std::nullopt);
    EXPECT_EQ(first->source, u"x = 1\n"_s) << "unlinking keeps the text";
    // The single record is that of fit.py: the failed link to data.py added none, and unlinking
    // removed none.
    EXPECT_EQ(editor->inputs().scriptSources.get().size(), 1) << "and the record";
}

TEST_F(LinkedScriptHandlersTest, OnlyAScriptOfTheCellsLanguageIsOpened)
{
    const QString notes = write(u"notes.txt"_s, "x = 1\n");
    handlers->link(first, notes);
    ASSERT_EQ(first->linkedFileName, u"notes.txt"_s);
    // Showing a file asks only that it is linked and there; opening it also asks for a script of
    // the cell's language, which a .txt file is not.
    EXPECT_TRUE(handlers->revealablePath(first).has_value());
    EXPECT_EQ(handlers->openablePath(first), std::nullopt);
    // A refusal to open is told in the cell in the same words as a missing file.
    EXPECT_EQ(first->errorText, u"Linked file notes.txt not found on this computer."_s);

    const QString script = write(u"fit.py"_s, "x = 1\n");
    handlers->link(second, script);
    EXPECT_EQ(handlers->openablePath(second), QFileInfo(script).absoluteFilePath());
}
