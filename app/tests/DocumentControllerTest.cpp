// The document framework driven as the user drives it: real windows and a
// real editor in the offscreen platform, keys typed into the text view, the
// menus' shortcuts, saves written by the save thread, and another process
// changing the package on disk while the window is open.

#include "app/DocumentController.h"

#include "AppTesting.h"
#include "app/DocumentWindow.h"
#include "app/EditorView.h"
#include "app/FocusedWindowValues.h"
#include "app/MetadataCommandTarget.h"
#include "app/window/WindowToolbar.h"
#include "bench/LargeInputs.h"
#include "document/PaperDocument.h"
#include "document/RecentPapers.h"
#include "editor/MarkdownLoads.h"
#include "editor/MarkdownTextCore.h"
#include "editor/MarkdownTextView.h"
#include "editor/MarkdownTextViewCoordinator.h"
#include "editor/PaperColumnTextView.h"
#include "editor/StyledRange.h"
#include "platform/PreferencesStore.h"
#include "richtext/ReadSource.h"
#include "richtext/TextAttributes.h"

#include "testing/FullDescriptorTable.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimer>

namespace lumivarka {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using apptest::spin;
using apptest::spinUntil;

class DocumentControllerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    void TearDown() override
    {
        if (controller) {
            // Whatever a test left open goes without questions.
            for (DocumentWindow* window : controller->windows())
                window->document()->requestEditorFlush();
            prompts->unsavedChoices.assign(8, DocumentPrompts::UnsavedChoice::dontSave);
            controller->quit();
            spinUntil([&] { return controller->windows().isEmpty(); });
        }
        EXPECT_TRUE(prompts->unexpected.isEmpty()) << prompts->unexpected.join(u", "_s).toStdString();
    }

    // A fresh controller, as after a new start of the program.
    DocumentController& startController(std::chrono::milliseconds autosaveDelay = 60s)
    {
        if (controller)
            controller.reset();
        DocumentController::Options options;
        options.prompts = prompts;
        options.autosaveDelay = autosaveDelay;
        options.autosaveCeiling = std::max(autosaveDelay * 4, 1000ms);
        controller = std::make_unique<DocumentController>(options);
        return *controller;
    }

    static PaperColumnTextView* textOf(DocumentWindow* window) { return window->editorView()->editor()->textView(); }

    static void focus(DocumentWindow* window)
    {
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        textOf(window)->setFocus();
        ASSERT_TRUE(spinUntil([&] { return QApplication::focusWidget() == textOf(window); }));
    }

    static void type(DocumentWindow* window, const QString& keys) { QTest::keyClicks(textOf(window), keys); }
    static void press(DocumentWindow* window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(textOf(window), key, modifiers);
    }

    bool save(DocumentWindow* window)
    {
        std::optional<bool> result;
        controller->save(window, [&](bool saved) { result = saved; });
        return spinUntil([&] { return result.has_value(); }) && *result;
    }

    bool quit()
    {
        std::optional<bool> result;
        controller->quit([&](bool closed) { result = closed; });
        return spinUntil([&] { return result.has_value(); }) && *result;
    }

    QTemporaryDir dir;
    std::shared_ptr<apptest::ScriptedPrompts> prompts = std::make_shared<apptest::ScriptedPrompts>();
    std::unique_ptr<DocumentController> controller;
};

// The lines of a manuscript that hold text. The test compares these: it is
// about what reaches the paper, not about how loosely lists are spaced.
QStringList textLines(const QString& manuscript)
{
    QStringList lines = manuscript.split(u'\n');
    lines.removeAll(QString());
    return lines;
}

// What the typing of WritesSavesReopensAndMergesAConcurrentSyncEdit writes.
const QStringList typedLines{u"# Results"_s, u"Plain **bold** and *italic* words."_s, u"- first"_s, u"- second"_s,
    u"> quoted line"_s, u"1. one"_s, u"2. two"_s, u"End."_s};

TEST_F(DocumentControllerTest, WritesSavesReopensAndMergesAConcurrentSyncEdit)
{
    const QString path = dir.filePath(u"Field Notes.lumivarka"_s);

    // First run: a new paper, written with the keyboard and saved.
    {
        DocumentController& first = startController();
        DocumentWindow* window = first.newDocument();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        EXPECT_EQ(window->size(), DocumentWindow::fittedSize(DocumentWindow::defaultSize, window->screen()));
        EXPECT_FALSE(window->toolbar()->shareAction()->isEnabled()) << "no file to share yet";
        focus(window);

        type(window, u"# Results"_s);
        press(window, Qt::Key_Return);
        type(window, u"Plain "_s);
        press(window, Qt::Key_B, Qt::ControlModifier);
        type(window, u"bold"_s);
        press(window, Qt::Key_B, Qt::ControlModifier);
        type(window, u" and "_s);
        press(window, Qt::Key_I, Qt::ControlModifier);
        type(window, u"italic"_s);
        press(window, Qt::Key_I, Qt::ControlModifier);
        type(window, u" words."_s);
        press(window, Qt::Key_Return);
        type(window, u"- first"_s);
        press(window, Qt::Key_Return);
        type(window, u"second"_s);
        press(window, Qt::Key_Return);
        press(window, Qt::Key_Return);
        type(window, u"> quoted line"_s);
        press(window, Qt::Key_Return);
        press(window, Qt::Key_Return);
        type(window, u"1. one"_s);
        press(window, Qt::Key_Return);
        type(window, u"two"_s);
        press(window, Qt::Key_Return);
        press(window, Qt::Key_Return);
        type(window, u"End."_s);
        // Copies of a paper merge change by change when the paper keeps its
        // history (or is shared); otherwise another copy's text is only kept
        // beside the manuscript.
        window->document()->setTrackHistory(true);

        prompts->saveLocations.push_back(path);
        ASSERT_TRUE(save(window)) << "a new paper asks where to go, then saves";
        EXPECT_EQ(textLines(window->document()->manuscript()), typedLines);
        EXPECT_EQ(window->filePath(), std::optional<QString>(path));
        EXPECT_TRUE(window->toolbar()->shareAction()->isEnabled());
        EXPECT_FALSE(window->document()->hasUnsavedChanges());
        EXPECT_FALSE(window->isWindowModified());
        ASSERT_TRUE(quit());
        EXPECT_TRUE(first.windows().isEmpty());
        EXPECT_EQ(first.recentPapers().paths().value(0), path);
    }
    EXPECT_EQ(textLines(apptest::manuscriptOnDisk(path)), typedLines);

    // Second run: open it again; the editor shows what was typed, and the
    // leading "# " line has become the paper's title.
    DocumentController& second = startController();
    const QList<DocumentWindow*> opened = second.open({path});
    ASSERT_EQ(opened.size(), 1);
    DocumentWindow* window = opened.first();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    const QStringList reopenedLines = typedLines.mid(1);
    EXPECT_EQ(window->document()->settings().titlePage.title, u"Results"_s);
    EXPECT_EQ(textLines(window->document()->manuscript()), reopenedLines);
    EXPECT_TRUE(textOf(window)->document()->toPlainText().contains(u"quoted line"_s));
    EXPECT_EQ(window->windowTitle(), u"Results[*]"_s);
    focus(window);

    // Typing, saved with the Save command's shortcut.
    press(window, Qt::Key_End, Qt::ControlModifier);
    type(window, u" Local one."_s);
    press(window, Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(spinUntil([&] { return !window->document()->hasUnsavedChanges() && !window->isSaving(); }));
    EXPECT_TRUE(apptest::manuscriptOnDisk(path).endsWith(u"Local one."_s));

    // Another process replaces the package with its own edit while the user
    // goes on typing.
    QProcess syncClient;
    syncClient.start(
        QStringLiteral(LUMIVARKA_SYNC_CLIENT_EDIT), {path, u"prepend"_s, u"A paragraph from the other machine."_s});
    ASSERT_TRUE(syncClient.waitForStarted());
    for (const QString& word : {u" Typed"_s, u" while"_s, u" syncing."_s}) {
        type(window, word);
        spin(150ms);
    }
    ASSERT_TRUE(spinUntil([&] { return syncClient.state() == QProcess::NotRunning; }));
    ASSERT_EQ(syncClient.exitCode(), 0) << syncClient.readAllStandardError().toStdString();

    const QString remote = u"A paragraph from the other machine."_s;
    QStringList merged = QStringList{remote} + reopenedLines;
    merged.last() = u"End. Local one. Typed while syncing."_s;
    // The window's sync coordinator reads the package once the typing has
    // paused and merges it into the paper.
    EXPECT_TRUE(spinUntil([&] { return textLines(window->document()->manuscript()) == merged; }))
        << window->document()->manuscript().toStdString();
    const QString shown = textOf(window)->document()->toPlainText();
    EXPECT_TRUE(shown.startsWith(remote)) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(merged.last())) << shown.toStdString();

    // Typing goes on after the merge. (The editor keeps the caret's Markdown
    // offset across a reload, so it is put back at the end first.)
    press(window, Qt::Key_End, Qt::ControlModifier);
    type(window, u" After."_s);
    ASSERT_TRUE(quit());
    merged.last() += u" After."_s;
    EXPECT_EQ(textLines(apptest::manuscriptOnDisk(path)), merged);
    EXPECT_TRUE(prompts->errors.isEmpty()) << prompts->errors.value(0).details.toStdString();
}

TEST_F(DocumentControllerTest, OpeningAnOpenPaperBringsItsWindowForward)
{
    const QString path = dir.filePath(u"Once.lumivarka"_s);
    apptest::writePaper(path, u"Text."_s);
    startController();
    const QList<DocumentWindow*> first = controller->open({path});
    ASSERT_EQ(first.size(), 1);
    const QList<DocumentWindow*> again
        = controller->open({path + u"/manuscript.md"_s, QUrl::fromLocalFile(path).toString()});
    EXPECT_EQ(again, (QList<DocumentWindow*>{first.first(), first.first()}));
    EXPECT_EQ(controller->windows().size(), 1);
}

TEST_F(DocumentControllerTest, APaperThatCannotBeReadLeavesNoWindowAndSaysWhy)
{
    const QString notAPaper = dir.filePath(u"Empty.lumivarka"_s);
    QDir().mkpath(notAPaper);
    const QString good = dir.filePath(u"Good.lumivarka"_s);
    apptest::writePaper(good, u"Fine."_s);
    startController();

    const QList<DocumentWindow*> opened = controller->open({notAPaper, dir.filePath(u"Missing.lumivarka"_s), good});
    ASSERT_EQ(opened.size(), 1) << "the readable one still opens";
    EXPECT_EQ(opened.first()->document()->manuscript(), u"Fine."_s);
    ASSERT_EQ(prompts->errors.size(), 2);
    EXPECT_EQ(prompts->errors[0].message, u"The paper “Empty” couldn’t be opened."_s);
    EXPECT_FALSE(prompts->errors[0].details.isEmpty());
    EXPECT_EQ(prompts->errors[1].message, u"The paper “Missing” couldn’t be opened."_s);
}

// The program's own ways of opening read the package on a thread of their
// own: the event loop goes on answering (a timer fires, windows paint) while
// a large paper is read, and the window comes once the reading is done.
TEST_F(DocumentControllerTest, OpeningInTheBackgroundKeepsTheEventLoopAnswering)
{
    const QString small = dir.filePath(u"Small.lumivarka"_s);
    apptest::writePaper(small, u"Short."_s);
    const QString large = dir.filePath(u"Large.lumivarka"_s);
    PaperSettings settings;
    settings.references = largeinputs::citedReferences(20'000);
    apptest::writePaper(large, largeinputs::manyCitations(20'000), settings);
    const QString notAPaper = dir.filePath(u"Empty.lumivarka"_s);
    ASSERT_TRUE(QDir().mkpath(notAPaper));
    startController();
    DocumentWindow* smallWindow = controller->open({small}).value(0);
    ASSERT_NE(smallWindow, nullptr);

    QList<DocumentWindow*> told;
    QObject::connect(controller.get(), &DocumentController::opened, controller.get(),
        [&told](DocumentWindow* window) { told.append(window); });
    controller->openInBackground({large, notAPaper, small, large + u"/manuscript.md"_s}, smallWindow);
    EXPECT_EQ(controller->windows().size(), 1) << "nothing is read on the way in";
    EXPECT_EQ(told, QList<DocumentWindow*>{smallWindow}) << "an open paper comes to the front at once";
    EXPECT_TRUE(controller->isReadingPapers());
    std::optional<qsizetype> windowsWhenTimerFired;
    QTimer::singleShot(0, controller.get(), [&] { windowsWhenTimerFired = controller->windows().size(); });

    ASSERT_TRUE(spinUntil([&] { return controller->windowFor(large) != nullptr && !prompts->errors.isEmpty(); }));
    EXPECT_EQ(windowsWhenTimerFired, std::optional<qsizetype>(1)) << "the timer fired while the paper was read";
    DocumentWindow* largeWindow = controller->windowFor(large);
    EXPECT_EQ(controller->windows().size(), 2) << "a paper asked for twice is read once";
    EXPECT_EQ(told.value(1), largeWindow);
    EXPECT_FALSE(controller->isReadingPapers());
    EXPECT_EQ(largeWindow->document()->manuscript(), largeinputs::manyCitations(20'000));
    EXPECT_FALSE(largeWindow->document()->hasUnsavedChanges());
    EXPECT_EQ(controller->recentPapers().paths().value(0), large);
    ASSERT_EQ(prompts->errors.size(), 1);
    EXPECT_EQ(prompts->errors[0].message, u"The paper “Empty” couldn’t be opened."_s);
    EXPECT_EQ(prompts->errors[0].window.data(), static_cast<QWidget*>(smallWindow)) << "told on the window that asked";

    // A controller that goes while a paper is read waits for the reading
    // and makes no window of it.
    largeWindow->document()->requestEditorFlush();
    controller->close(largeWindow);
    ASSERT_TRUE(spinUntil([&] { return controller->windowFor(large) == nullptr; }));
    controller->openInBackground({large});
    EXPECT_TRUE(controller->isReadingPapers());
    controller->close(smallWindow);
    ASSERT_TRUE(spinUntil([&] { return controller->windows().isEmpty(); }));
    controller.reset();
}

// The document's text as runs, the registry's ids of the attachments left
// out and the ids of the blocks read numbered in order (each reading hands
// out fresh ones): two documents filled with the same text compare equal.
QList<std::tuple<QString, QTextCharFormat, QTextBlockFormat, int>> documentRunsWithoutIDs(const QTextDocument& document)
{
    QList<std::tuple<QString, QTextCharFormat, QTextBlockFormat, int>> runs;
    const StyledText text = StyledText::fromDocument(document);
    QHash<int, int> readIDs;
    const auto renumber = [&readIDs](QTextBlockFormat& paragraph, int property) {
        const int id = paragraph.intProperty(property);
        if (id <= 0)
            return;
        if (!readIDs.contains(id))
            readIDs.insert(id, int(readIDs.size()) + 1);
        paragraph.setProperty(property, readIDs.value(id));
    };
    qsizetype position = 0;
    for (const StyledRun& run : text.runs()) {
        QTextCharFormat format = run.format;
        format.clearProperty(attachmentIDProperty);
        QTextBlockFormat paragraph = run.paragraph;
        for (const int property :
            {readsource::idProperty, readsource::predecessorProperty, readsource::tightListProperty})
            renumber(paragraph, property);
        runs.append({text.text().mid(position, run.length), format, paragraph,
            run.attachment != nullptr ? int(run.attachment->kind()) : -1});
        position += run.length;
    }
    return runs;
}

// A long paper's text is read into its window in steps: the window is there
// at once, the event loop answers between the steps, the text takes no key
// until it is all in, and then it is the text a reading in one go makes.
TEST_F(DocumentControllerTest, ALongPaperIsReadIntoItsWindowInSteps)
{
    const QString path = dir.filePath(u"Cited.lumivarka"_s);
    PaperSettings settings;
    settings.references = largeinputs::citedReferences(20'000);
    const QString manuscript = u"## Abstract\n\nWhat was found.\n\n# Results\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n"_s
        + largeinputs::manyCitations(20'000);
    apptest::writePaper(path, manuscript, settings);
    startController();
    DocumentWindow* window = nullptr;
    QObject::connect(controller.get(), &DocumentController::opened, controller.get(),
        [&window](DocumentWindow* shown) { window = shown; });
    controller->openInBackground({path});
    ASSERT_TRUE(spinUntil([&] { return window != nullptr; }));
    MarkdownTextView* editor = window->editorView()->editor();
    ASSERT_TRUE(editor->loadProgress().has_value()) << "the paper is long enough to be read in steps";
    EXPECT_TRUE(editor->textView()->isReadOnly());

    int loads = 0;
    // What the text's arrival sets off is heard within the last step, the
    // work a request to end need not wait for.
    bool inStep = false;
    bool loadedInStep = false;
    MarkdownLoads& loadsOfEditor = MarkdownLoads::of(*editor->coordinator());
    QObject::connect(&loadsOfEditor, &MarkdownLoads::stepStarting, controller.get(), [&inStep] { inStep = true; });
    QObject::connect(&loadsOfEditor, &MarkdownLoads::stepEnded, controller.get(), [&inStep] { inStep = false; });
    QObject::connect(&loadsOfEditor, &MarkdownLoads::loaded, controller.get(), [&] {
        ++loads;
        loadedInStep = inStep;
    });
    QList<double> progress;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, controller.get(), [&] {
        if (const std::optional<double> now = editor->loadProgress())
            progress.append(*now);
    });
    ticker.start(0);
    QTest::keyClicks(editor->textView(), u"Zq"_s);
    ASSERT_TRUE(spinUntil([&] { return loads > 0; }));
    ticker.stop();
    EXPECT_EQ(loads, 1);
    EXPECT_TRUE(loadedInStep);
    EXPECT_FALSE(inStep);
    EXPECT_GE(progress.size(), 3) << "the timer fired between the steps";
    EXPECT_TRUE(std::ranges::is_sorted(progress)) << "the progress never goes back";
    EXPECT_TRUE(std::ranges::any_of(progress, [](double value) { return value > 0 && value < 1; }));
    EXPECT_FALSE(editor->loadProgress().has_value());
    EXPECT_FALSE(editor->textView()->isReadOnly());
    EXPECT_EQ(window->document()->manuscript(), manuscript) << "nothing typed meanwhile reached the paper";
    EXPECT_FALSE(window->document()->hasUnsavedChanges());

    // The same text as read in one go, before anything changes it.
    MarkdownTextCore& core = editor->coordinator()->core();
    QTextDocument once;
    ASSERT_TRUE(replaceStyled(once, 0, 0, core.renderedText(manuscript)));
    EXPECT_EQ(core.document().toPlainText(), once.toPlainText());
    EXPECT_EQ(core.document().blockCount(), once.blockCount());
    EXPECT_TRUE(documentRunsWithoutIDs(core.document()) == documentRunsWithoutIDs(once));

    // Typing reaches the paper once the text is in.
    focus(window);
    press(window, Qt::Key_End, Qt::ControlModifier);
    type(window, u"Z"_s);
    window->document()->requestEditorFlush();
    EXPECT_TRUE(window->document()->manuscript().trimmed().endsWith(u"Z"_s));
}

TEST_F(DocumentControllerTest, ClosingANewPaperWithChangesAsksFirst)
{
    startController();
    struct Case {
        const char* name;
        std::optional<DocumentPrompts::UnsavedChoice> choice; // none: no question expected
        bool typeSomething;
        std::optional<QString> saveLocation;
        bool closes;
    };
    const QString saved = dir.filePath(u"Kept.lumivarka"_s);
    const Case cases[] = {
        {"UntouchedClosesWithoutAQuestion", std::nullopt, false, std::nullopt, true},
        {"CancelKeepsTheWindow", DocumentPrompts::UnsavedChoice::cancel, true, std::nullopt, false},
        {"DontSaveCloses", DocumentPrompts::UnsavedChoice::dontSave, true, std::nullopt, true},
        {"SaveButNoLocationKeepsTheWindow", DocumentPrompts::UnsavedChoice::save, true, std::nullopt, false},
        {"SaveWritesThenCloses", DocumentPrompts::UnsavedChoice::save, true, saved, true},
    };
    for (const Case& c : cases) {
        DocumentWindow* window = controller->newDocument();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window)) << c.name;
        if (c.typeSomething) {
            focus(window);
            type(window, u"Words."_s);
        }
        const int questionsBefore = prompts->unsavedQuestions;
        if (c.choice)
            prompts->unsavedChoices.push_back(*c.choice);
        if (c.choice == DocumentPrompts::UnsavedChoice::save)
            prompts->saveLocations.push_back(c.saveLocation);
        std::optional<bool> closed;
        controller->close(window, [&](bool result) { closed = result; });
        ASSERT_TRUE(spinUntil([&] { return closed.has_value(); })) << c.name;
        EXPECT_EQ(*closed, c.closes) << c.name;
        EXPECT_EQ(prompts->unsavedQuestions - questionsBefore, c.choice ? 1 : 0) << c.name;
        EXPECT_EQ(controller->windows().contains(window), !c.closes) << c.name;
        if (!c.closes) {
            prompts->unsavedChoices.push_back(DocumentPrompts::UnsavedChoice::dontSave);
            controller->close(window);
            ASSERT_TRUE(spinUntil([&] { return controller->windows().isEmpty(); })) << c.name;
        }
    }
    EXPECT_EQ(apptest::manuscriptOnDisk(saved), u"Words."_s);
}

TEST_F(DocumentControllerTest, AFailedSaveKeepsTheWindowAndEveryChange)
{
    const QString folder = dir.filePath(u"box"_s);
    const QString path = folder + u"/Paper.lumivarka"_s;
    QDir().mkpath(folder);
    apptest::writePaper(path, u"Before."_s);
    startController();
    DocumentWindow* window = controller->open({path}).value(0);
    ASSERT_NE(window, nullptr);
    focus(window);
    press(window, Qt::Key_End, Qt::ControlModifier);
    type(window, u" After."_s);

    // The package's folder is taken away and a plain file stands in its
    // place, so the save cannot be written whatever the user may do.
    const QString away = dir.filePath(u"box-away"_s);
    ASSERT_TRUE(QDir().rename(folder, away));
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    std::optional<bool> closed;
    controller->close(window, [&](bool result) { closed = result; });
    ASSERT_TRUE(spinUntil([&] { return closed.has_value(); }));

    EXPECT_FALSE(*closed);
    EXPECT_TRUE(controller->windows().contains(window));
    ASSERT_EQ(prompts->errors.size(), 1);
    EXPECT_EQ(prompts->errors[0].message, u"The paper “Paper” couldn’t be saved."_s);
    EXPECT_TRUE(prompts->errors[0].details.contains(u"Not a directory"_s)) << "the system's reason is given";
    EXPECT_TRUE(prompts->errors[0].details.contains(path)) << "and the place";
    EXPECT_TRUE(window->document()->hasUnsavedChanges());
    EXPECT_TRUE(window->isWindowModified());
    EXPECT_EQ(window->document()->manuscript(), u"Before. After."_s);
    EXPECT_EQ(apptest::manuscriptOnDisk(away + u"/Paper.lumivarka"_s), u"Before."_s) << "nothing on disk changed";

    // Once the folder is back, closing saves and closes.
    ASSERT_TRUE(QFile::remove(folder));
    ASSERT_TRUE(QDir().rename(away, folder));
    controller->close(window, [&](bool result) { closed = result; });
    ASSERT_TRUE(spinUntil([&] { return controller->windows().isEmpty(); }));
    EXPECT_EQ(apptest::manuscriptOnDisk(path), u"Before. After."_s);
}

TEST_F(DocumentControllerTest, ASaveWithoutFreeFileDescriptorsWaitsAndKeepsEveryChange)
{
    const QString path = dir.filePath(u"Paper.lumivarka"_s);
    apptest::writePaper(path, u"Before."_s);
    startController();
    DocumentWindow* window = controller->open({path}).value(0);
    ASSERT_NE(window, nullptr);
    focus(window);
    press(window, Qt::Key_End, Qt::ControlModifier);
    type(window, u" After."_s);
    QStringList finished;
    QObject listening; // ends the connection with this test, whichever way it leaves
    QObject::connect(controller.get(), &DocumentController::saveFinished, &listening,
        [&](DocumentWindow*, const QString& error) { finished.append(error); });

    std::optional<bool> saved;
    {
        // Two stay free for the sanitizers (see there): a save needs more.
        lumivarka::testing::FullDescriptorTable full(2);
        ASSERT_TRUE(full.isFull());
        controller->save(window, [&](bool result) { saved = result; });
        ASSERT_TRUE(spinUntil([&] { return saved.has_value(); }));
        EXPECT_FALSE(*saved);
        // A second try by the user is told again; nothing aborts.
        saved.reset();
        controller->save(window, [&](bool result) { saved = result; });
        ASSERT_TRUE(spinUntil([&] { return saved.has_value(); }));
        EXPECT_FALSE(*saved);
    }
    // Before the retry comes (nothing here runs the event loop).
    window->document()->requestEditorFlush();
    EXPECT_TRUE(window->document()->hasUnsavedChanges());
    EXPECT_EQ(window->document()->manuscript(), u"Before. After."_s);
    ASSERT_EQ(prompts->errors.size(), 2);
    EXPECT_EQ(prompts->errors[0].message, u"The paper “Paper” couldn’t be saved."_s);
    EXPECT_TRUE(prompts->errors[0].details.startsWith(u"Too many files are open in Lumivarka right now"_s))
        << prompts->errors[0].details.toStdString();
    EXPECT_EQ(apptest::manuscriptOnDisk(path), u"Before."_s) << "nothing on disk changed";

    // Once descriptors are free again the paper is saved by itself.
    ASSERT_TRUE(spinUntil([&] { return !finished.isEmpty() && finished.last().isEmpty(); }));
    EXPECT_EQ(apptest::manuscriptOnDisk(path), u"Before. After."_s);
    EXPECT_FALSE(window->document()->hasUnsavedChanges());
    EXPECT_EQ(prompts->errors.size(), 2) << "the retry tells nothing more";
}

TEST_F(DocumentControllerTest, SaveAsMovesTheWindowToTheNewFileAndKeepsTheOld)
{
    const QString original = dir.filePath(u"Original.lumivarka"_s);
    const QString copy = dir.filePath(u"Copy"_s);
    apptest::writePaper(original, u"Shared start."_s);
    startController();
    DocumentWindow* window = controller->open({original}).value(0);
    ASSERT_NE(window, nullptr);
    focus(window);
    press(window, Qt::Key_End, Qt::ControlModifier);
    type(window, u" Only in the copy."_s);

    prompts->saveLocations.push_back(copy);
    std::optional<bool> saved;
    controller->saveAs(window, [&](bool result) { saved = result; });
    ASSERT_TRUE(spinUntil([&] { return saved.has_value(); }));
    ASSERT_TRUE(*saved);
    const QString copyPackage = copy + u".lumivarka"_s;
    EXPECT_EQ(window->filePath(), std::optional<QString>(copyPackage));
    EXPECT_EQ(window->editorView()->syncCoordinator()->presentedItemPath(), copyPackage);
    EXPECT_EQ(apptest::manuscriptOnDisk(copyPackage), u"Shared start. Only in the copy."_s);
    EXPECT_EQ(apptest::manuscriptOnDisk(original), u"Shared start."_s);
    EXPECT_EQ(controller->recentPapers().paths().mid(0, 2), (QStringList{copyPackage, original}));
    EXPECT_EQ(controller->windowFor(copyPackage), window);
    EXPECT_EQ(controller->windowFor(original), nullptr);
}

// A package renamed, then moved into another folder, by someone else while
// it is open: the window follows it, and the next save goes where it is,
// leaving nothing at the old places. The program's own saves, which swap
// the folder for a new one, are no move.
TEST_F(DocumentControllerTest, APackageMovedOutsideIsFollowedAndSavedWhereItIs)
{
    const QString original = dir.filePath(u"Draft.lumivarka"_s);
    apptest::writePaper(original, u"Start."_s);
    startController();
    DocumentWindow* window = controller->open({original}).value(0);
    ASSERT_NE(window, nullptr);
    focus(window);
    press(window, Qt::Key_End, Qt::ControlModifier);
    type(window, u" One."_s);
    ASSERT_TRUE(save(window));
    EXPECT_EQ(window->filePath(), std::optional<QString>(original)) << "an own save is no move";

    const QString renamed = dir.filePath(u"Final.lumivarka"_s);
    ASSERT_TRUE(QDir().rename(original, renamed));
    ASSERT_TRUE(spinUntil([&] { return window->filePath() == std::optional<QString>(renamed); }))
        << window->filePath().value_or(u"none"_s).toStdString();
    EXPECT_TRUE(window->windowTitle().contains(u"Final"_s)) << window->windowTitle().toStdString();

    ASSERT_TRUE(QDir(dir.path()).mkdir(u"elsewhere"_s));
    const QString moved = dir.filePath(u"elsewhere/Final.lumivarka"_s);
    ASSERT_TRUE(QDir().rename(renamed, moved));
    ASSERT_TRUE(spinUntil([&] { return window->filePath() == std::optional<QString>(moved); }))
        << window->filePath().value_or(u"none"_s).toStdString();
    EXPECT_EQ(window->editorView()->syncCoordinator()->presentedItemPath(), moved);

    type(window, u" Two."_s);
    ASSERT_TRUE(save(window));
    EXPECT_EQ(apptest::manuscriptOnDisk(moved), u"Start. One. Two."_s);
    EXPECT_FALSE(QFileInfo::exists(original));
    EXPECT_FALSE(QFileInfo::exists(renamed));
    EXPECT_EQ(controller->recentPapers().paths().value(0), moved);
}

TEST_F(DocumentControllerTest, AutosaveWritesAFewMomentsAfterTheLastChange)
{
    const QString path = dir.filePath(u"Auto.lumivarka"_s);
    apptest::writePaper(path, u"Start."_s);
    startController(300ms);
    DocumentWindow* window = controller->open({path}).value(0);
    ASSERT_NE(window, nullptr);
    focus(window);
    press(window, Qt::Key_End, Qt::ControlModifier);
    type(window, u" Saved by itself."_s);
    EXPECT_TRUE(spinUntil([&] { return apptest::manuscriptOnDisk(path) == u"Start. Saved by itself."_s; }));
    EXPECT_TRUE(spinUntil([&] { return !window->isWindowModified(); }));
}

TEST_F(DocumentControllerTest, RevertReturnsToThePaperAsOpenedOnlyWhenConfirmed)
{
    const QString path = dir.filePath(u"Revert.lumivarka"_s);
    apptest::writePaper(path, u"On disk."_s);
    startController();
    DocumentWindow* window = controller->open({path}).value(0);
    ASSERT_NE(window, nullptr);
    window->document()->setManuscript(u"Changed."_s);

    prompts->revertAnswers.push_back(false);
    controller->revert(window);
    EXPECT_EQ(window->document()->manuscript(), u"Changed."_s);

    prompts->revertAnswers.push_back(true);
    controller->revert(window);
    EXPECT_EQ(window->document()->manuscript(), u"On disk."_s);
    EXPECT_FALSE(controller->canRevert(window));
    EXPECT_EQ(window->editorView()->document(), window->document());
    EXPECT_TRUE(spinUntil([&] { return textOf(window)->document()->toPlainText() == u"On disk."_s; }))
        << "the editor shows the paper as it was";
    EXPECT_EQ(prompts->askedTitles, (QStringList{u"Revert"_s, u"Revert"_s}));
}

// Autosave writes what the user typed; Revert still goes back to the paper as
// opened, and after an explicit save to what that save wrote.
TEST_F(DocumentControllerTest, RevertIgnoresWhatAutosaveWroteAndFollowsExplicitSaves)
{
    const QString path = dir.filePath(u"Kept.lumivarka"_s);
    apptest::writePaper(path, u"Opened."_s);
    startController(200ms);
    DocumentWindow* window = controller->open({path}).value(0);
    ASSERT_NE(window, nullptr);
    focus(window);
    EXPECT_FALSE(controller->canRevert(window)) << "nothing to revert right after opening";

    press(window, Qt::Key_End, Qt::ControlModifier);
    type(window, u" Typed."_s);
    ASSERT_TRUE(spinUntil([&] { return apptest::manuscriptOnDisk(path) == u"Opened. Typed."_s; }));
    ASSERT_TRUE(spinUntil([&] { return !window->isWindowModified(); })) << "autosave wrote the typing";
    EXPECT_TRUE(controller->canRevert(window)) << "still different from the paper as opened";

    ASSERT_TRUE(controller->revertNow(window));
    EXPECT_EQ(window->document()->manuscript(), u"Opened."_s);
    EXPECT_TRUE(spinUntil([&] { return apptest::manuscriptOnDisk(path) == u"Opened."_s; }))
        << "the reverted paper is written like any edit";

    focus(window);
    press(window, Qt::Key_End, Qt::ControlModifier);
    type(window, u" Kept."_s);
    press(window, Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(spinUntil([&] { return apptest::manuscriptOnDisk(path) == u"Opened. Kept."_s; }));
    ASSERT_TRUE(spinUntil([&] { return !window->isWindowModified(); }));
    EXPECT_FALSE(controller->canRevert(window)) << "Save moved the state Revert returns to";
    type(window, u" Dropped."_s);
    EXPECT_TRUE(controller->canRevert(window));
    ASSERT_TRUE(controller->revertNow(window));
    EXPECT_EQ(window->document()->manuscript(), u"Opened. Kept."_s);
}

// What Revert returns to is kept compact once the paper has moved on from it;
// Revert gives back the opened text character for character and a save
// writes the very bytes the file held, accents, escapes and chips included.
TEST_F(DocumentControllerTest, RevertGivesBackTheOpenedTextExactly)
{
    const QString opened
        = u"Caf\u00e9 \u2014 na\u00efve \\*not emphasis\\* [@smith2020, p. 4] \U0001F600 \u6f22\u5b57.\n\n"
          u"Second paragraph with `code`, a\\_b and $x^2$.\n"_s;
    const QString path = dir.filePath(u"Exact.lumivarka"_s);
    apptest::writePaper(path, opened);
    const auto fileBytes = [&] {
        QFile file(path + u"/manuscript.md"_s);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray bytes = fileBytes();
    ASSERT_EQ(bytes, opened.toUtf8());
    startController();
    DocumentWindow* window = controller->open({path}).value(0);
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->document()->manuscript(), opened);
    EXPECT_FALSE(controller->canRevert(window));

    window->document()->setManuscript(u"Changed \u00fcber. "_s + opened);
    EXPECT_NE(window->document()->diskMarkdown().form(), KeptText::Form::whole) << "the file's text is kept compact";
    EXPECT_TRUE(controller->canRevert(window));
    window->document()->setManuscript(opened + u"\u00e9"_s);
    EXPECT_TRUE(controller->canRevert(window)) << "a text longer by one character is no match";
    ASSERT_TRUE(controller->revertNow(window));
    EXPECT_EQ(window->document()->manuscript(), opened);
    EXPECT_FALSE(controller->canRevert(window));

    window->document()->setManuscript(opened + u"More."_s);
    ASSERT_TRUE(save(window));
    EXPECT_EQ(fileBytes(), (opened + u"More."_s).toUtf8());
    window->document()->setManuscript(u"Dropped."_s);
    ASSERT_TRUE(controller->revertNow(window));
    EXPECT_EQ(window->document()->manuscript(), opened + u"More."_s) << "an explicit save moved the state";
    window->document()->setManuscript(opened);
    ASSERT_TRUE(save(window));
    EXPECT_EQ(fileBytes(), bytes);
}

// Once a word typed into an opened paper is written into it, nothing in the
// window holds the text as it was opened in its UTF-16 form: not the paper's
// copy of the file's text, not Revert's, not the menus' check of whether a
// structure may be added, nor the editor's record, the store or the save copy.
TEST_F(DocumentControllerTest, AWrittenEditLeavesNoCopyOfTheOpenedText)
{
    const QString path = dir.filePath(u"Copies.lumivarka"_s);
    apptest::writePaper(path, u"# Caf\u00e9\n\nThe first paragraph, na\u00efve \\*not emphasis\\* [@smith2020].\n"_s);
    startController();
    DocumentWindow* window = controller->open({path}).value(0);
    ASSERT_NE(window, nullptr);
    focus(window);
    EXPECT_FALSE(controller->canRevert(window));
    const FocusedWindowValues values = FocusedValuesBoard::instance().valuesOf(window);
    ASSERT_NE(values.metadataCommands, nullptr);
    EXPECT_FALSE(values.metadataCommands->canApplyStructure());
    spin(500ms);
    const QString opened = window->document()->manuscript();

    press(window, Qt::Key_End, Qt::ControlModifier);
    type(window, u" Typed."_s);
    ASSERT_TRUE(spinUntil([&] { return window->document()->manuscript() != opened; }));
    spin(500ms);
    EXPECT_TRUE(opened.isDetached()) << "another holder keeps the opened text";
    EXPECT_TRUE(controller->canRevert(window));
    EXPECT_FALSE(values.metadataCommands->canApplyStructure());
    ASSERT_TRUE(controller->revertNow(window));
    EXPECT_EQ(window->document()->manuscript(), opened);
}

TEST_F(DocumentControllerTest, QuitSavesEveryPaperAndStopsAtACancel)
{
    const QString first = dir.filePath(u"First.lumivarka"_s);
    const QString second = dir.filePath(u"Second.lumivarka"_s);
    apptest::writePaper(first, u"One."_s);
    apptest::writePaper(second, u"Two."_s);
    startController();
    const QList<DocumentWindow*> windows = controller->open({first, second});
    ASSERT_EQ(windows.size(), 2);
    windows[0]->document()->setManuscript(u"One changed."_s);
    windows[1]->document()->setManuscript(u"Two changed."_s);
    DocumentWindow* fresh = controller->newDocument();
    fresh->document()->setManuscript(u"Never saved."_s);

    prompts->unsavedChoices.push_back(DocumentPrompts::UnsavedChoice::cancel);
    EXPECT_FALSE(quit()) << "the new paper's question was cancelled";
    EXPECT_EQ(controller->windows(), (QList<DocumentWindow*>{fresh}));
    EXPECT_EQ(apptest::manuscriptOnDisk(first), u"One changed."_s);
    EXPECT_EQ(apptest::manuscriptOnDisk(second), u"Two changed."_s);

    prompts->unsavedChoices.push_back(DocumentPrompts::UnsavedChoice::dontSave);
    EXPECT_TRUE(quit());
    EXPECT_TRUE(controller->windows().isEmpty());
}

TEST_F(DocumentControllerTest, RecentPapersListTheNewestFirstWithoutRepeats)
{
    PreferencesStore preferences(dir.filePath(u"prefs.ini"_s));
    RecentPapers recent(preferences);
    for (int i = 0; i < 12; ++i)
        recent.note(u"/papers/%1.lumivarka"_s.arg(i));
    recent.note(u"/papers/5.lumivarka"_s);
    const QStringList paths = recent.paths();
    ASSERT_EQ(paths.size(), RecentPapers::maximumCount);
    EXPECT_EQ(paths.first(), u"/papers/5.lumivarka"_s);
    EXPECT_EQ(paths.count(u"/papers/5.lumivarka"_s), 1);
    EXPECT_EQ(paths.at(1), u"/papers/11.lumivarka"_s);
    EXPECT_FALSE(paths.contains(u"/papers/0.lumivarka"_s));
    recent.clear();
    EXPECT_TRUE(recent.paths().isEmpty());
}

} // namespace
} // namespace lumivarka
