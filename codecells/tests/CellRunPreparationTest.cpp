// What happens before a cell's code runs, through a real editor and its run
// queue over a scripted engine: packages installed, then data files staged,
// then a linked script read again, then the run; the code run before an
// export going through the same queues; a cell's ▶ or Ctrl+Return
// reaching the run queue of its own editor only; and the value pills after a
// run: every pill of the names the cell assigned shows its value, drawn again
// without an edit of the text, and an edit made while the values are being
// read leaves each value on its own pill.

#include "codecells/CellRunPreparation.h"
#include "codecells/CodeBlockHandlers.h"
#include "codecells/CranSnapshot.h"
#include "codecells/DataFileStaging.h"
#include "codecells/LinkedScriptHandlers.h"
#include "codecells/RunQueue.h"
#include "compute/CodeTrustOrigin.h"
#include "compute/ComputeRuntimePreference.h"
#include "editor/EditorController.h"
#include "editor/EditorNotifications.h"
#include "editor/ElementObservers.h"
#include "editor/ElementViewHost.h"
#include "editor/MarkdownTextCore.h"
#include "editor/MarkdownTextViewCoordinator.h"
#include "editor/PaperColumnTextView.h"
#include "elements/CodeBlockContainerView.h"
#include "elements/EmbeddedElements.h"
#include "platform/Bookmark.h"
#include "platform/Json.h"
#include "platform/NotificationCenter.h"
#include "platform/RawEnum.h"
#include "richtext/AttachmentWalk.h"
#include "richtext/CodeBlockTextAttachment.h"
#include "richtext/InlineChip.h"
#include "richtext/TextAttributes.h"
#include "runtime/PaperRuntimeChoices.h"

#include "PaperEditorTesting.h"
#include "ScriptedRuntime.h"
#include "testing/Waiting.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimeZone>

using namespace Qt::StringLiterals;
using namespace lumivarka;
using lumivarka::testing::ScriptedEngine;
using lumivarka::testing::spinUntil;

namespace {

using Cell = std::shared_ptr<CodeBlockTextAttachment>;

// Gives the digest as lower-case hex, the spelling in which the tests compare a data source's
// contentHash.
QString sha256(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// An editor on a paper made here, its code running on a scripted engine,
// with the preparation the window installs.
struct PreparedEditor {
    // Comes first because members are destroyed in reverse order: the folder holds the preferences
    // file and the data files, so it is removed after everything that was built on them.
    QTemporaryDir files;
    // A store of its own for each fixture, so a runtime choice or switched-off code in one test
    // does not reach the next.
    PreferencesStore defaults{files.filePath(u"prefs.ini"_s)};
    // The same object is handed to the handlers in open(), so a test can script replies before a
    // run and read the sent messages after it.
    std::shared_ptr<ScriptedEngine> engine = std::make_shared<ScriptedEngine>();
    EditorController controller;
    std::unique_ptr<PaperDocument> paper;
    std::unique_ptr<CellRunPreparation> preparation;
    std::unique_ptr<MarkdownTextView> editor;
    // Null until open() has run; tests reach the run queue through it.
    CodeBlockHandlers* handlers = nullptr;
    LinkedScriptHandlers* scripts = nullptr;
    int dataFileWrites = 0;

    // The editor goes before any other member. Its run queue was given a plain pointer to the
    // preparation, which in turn refers to the paper and the engine's preferences, so those must
    // still be there while the editor is taken down.
    ~PreparedEditor() { editor.reset(); }

    // Builds the parts in the order they depend on each other: the editor on its paper, then
    // staging and linked scripts on the editor's inputs, then the preparation over both, and last
    // the handlers that own the run queue. Anything that must be in place at opening, such as a
    // failing engine or a stored preference, has to be set before this call.
    void open(const QString& manuscript, PaperSettings settings = {})
    {
        // Recorded under the paper's id and in the same preferences the handlers get later, and
        // before the editor exists, so the record is there by the time anything asks about this
        // paper's code.
        recordPaperCreatedHere(settings.id, defaults);
        editortest::showPaperEditor(controller, manuscript, paper, editor, settings);
        // A QPointer turns null when the document is destroyed. The bindings below then answer
        // with empty settings instead of reading a deleted paper.
        QPointer<PaperDocument> held(paper.get());
        const auto alive = [held] { return held != nullptr; };
        auto* staging = new DataFileStaging(editor->inputs().dataSources, editor.get());
        scripts = new LinkedScriptHandlers(*editor->coordinator(), editor->inputs().scriptSources);
        // The bindings read the paper's settings at the moment they are asked, not when they are
        // made. That is why a test can call setSettings() between two runs and see the new package
        // list used without opening the paper again.
        CellRunPreparation::Paper inputs{
            .documentID = settings.id,
            .packages = Binding<PackageManifest>(
                [held] { return held ? held->settings().packages : PackageManifest{}; }, {}, alive),
            .environment = Binding<ComputeEnvironment>(
                [held] { return held ? held->settings().environment : ComputeEnvironment{}; }, {}, alive),
            .dataSources = editor->inputs().dataSources,
            .scriptSources = editor->inputs().scriptSources,
        };
        // As in the window, it outlives the editor's run queue.
        preparation = std::make_unique<CellRunPreparation>(
            *editor->coordinator(), std::move(inputs), *staging, scripts, defaults);
        handlers = new CodeBlockHandlers(editor.get(), nullptr, preparation.get(),
            Binding<ComputeEnvironment>(
                [held] { return held ? held->settings().environment : ComputeEnvironment{}; }, {}, alive),
            editor->inputs().dataSources, Binding<HostFigureDocumentStyle>(), engine, defaults);
    }

    // Walks the document afresh at each call and returns the cells in text order, as the very
    // attachment objects the editor uses, so their flags and output can be watched during a run. A
    // paper without cells gives an empty list, on which value(0) is a null pointer.
    QList<Cell> cells() const
    {
        QList<Cell> found;
        forEachAttachment(editor->coordinator()->core().document(),
            [&](int, const QTextCharFormat&, const QTextBlockFormat&, const std::shared_ptr<TextAttachment>& item) {
                // The cast passes over value pills and other attachments; the contains check keeps
                // a cell to one entry should the walk report it again.
                if (auto cell = std::dynamic_pointer_cast<CodeBlockTextAttachment>(item); cell && !found.contains(cell))
                    found.append(cell);
            });
        return found;
    }

    // Queues one cell and spins the event loop until it is done. A timeout is a fatal failure, but
    // it only leaves this helper: the calling test goes on with its next line.
    void run(const Cell& cell)
    {
        handlers->runs().handleRunRequest(cell, false);
        // The queue itself must be idle too, not just the cell's own flags, since the tests read
        // pills and requests right after this returns with no further wait.
        ASSERT_TRUE(spinUntil([&] { return !cell->isRunning && !cell->isQueued && !handlers->runs().isBusy(); }));
    }

    // The install, file and cell run requests the engine got, in order: the
    // packages, the file's path or the code. The editor's own value captures
    // are left out.
    QStringList requests() const
    {
        QStringList seen;
        // The engine has no web side until something starts it, so a paper that started nothing
        // gives an empty list.
        if (engine->web == nullptr)
            return seen;
        // Only three kinds of message are taken over. Others, such as warmUp, leave no entry, so
        // an index given to mid() in a test counts installs, writes and runs alone.
        for (const ComputeMessage& message : engine->web->sent()) {
            if (message.kind == u"install"_s) {
                QStringList names;
                for (const PackageSpec& spec : message.packages.value_or(QList<PackageSpec>{}))
                    names.append(spec.name);
                // Two packages in one request become "install numpy,pandas"; with a repository the
                // entry ends in " from " and its address.
                seen.append(u"install "_s + names.join(u',') + (message.repos ? u" from "_s + *message.repos : u""_s));
            } else if (message.kind == u"writeFile"_s) {
                seen.append(u"write "_s + message.path.value_or(QString()));
            } else if (message.kind == u"run"_s && !message.code.value_or(QString()).contains(u"lumivarka_one"_s)) {
                // The marker text tells a value capture from a cell's run. A test cell must
                // therefore not contain it, or its run would be left out here.
                seen.append(u"run "_s + message.code.value_or(QString()));
            }
        }
        return seen;
    }

    // Puts a file in the fixture's folder and returns its full path, replacing earlier content
    // under that name. A test that rewrites a file passes another minute, between 0 and 59, so
    // that the two versions carry different dates.
    QString write(const QString& name, const QByteArray& bytes, int minute)
    {
        const QString path = files.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        // A date of its own, whatever the file system's time resolution.
        file.setFileTime(
            QDateTime(QDate(2025, 1, 1), QTime(12, minute), QTimeZone::utc()), QFileDevice::FileModificationTime);
        return path;
    }

    // Leaves contentHash unset, so a hash found in the paper after a run was recorded by the
    // staging. If no bookmark can be made, the reference holds empty bytes.
    DataSourceRef dataSource(const QString& name, const QString& path, const QString& languageRaw = u"python"_s)
    {
        DataSourceRef ref;
        ref.name = name;
        ref.languageRaw = languageRaw;
        ref.bookmark = makeBookmark(path).value_or(QByteArray());
        return ref;
    }
};

// What the capture program prints for the values it was asked for, one
// record each.
QString printedValues(const QStringList& values)
{
    // The character 0x1D stands between records and not after the last. An empty value still takes
    // its place: "2.5" and "" become 2.5 followed by one separator, which the test uses for a name
    // that has no value any more.
    return values.join(QChar(0x1D));
}

// Each pill in text order as "language expression: label", the label
// marked "(neutral)" in the neutral tone.
QStringList pills(const PreparedEditor& paper)
{
    QStringList seen;
    forEachAttachment(paper.editor->coordinator()->core().document(),
        [&](int, const QTextCharFormat& format, const QTextBlockFormat&, const std::shared_ptr<TextAttachment>& item) {
            // A pill needs both signs: the chip as attachment and the expression in its character
            // format. An attachment with just one of them is skipped.
            const auto chip = std::dynamic_pointer_cast<InlineChipAttachment>(item);
            const std::optional<QString> expression = stringAttribute(format, TextAttribute::paperValueExpression);
            if (chip == nullptr || !expression)
                return;
            // Before a run the label is the expression itself, giving "python m: m (neutral)";
            // with a value it becomes "python m: 2.5".
            seen.append(stringAttribute(format, TextAttribute::paperValueLanguage).value_or(QString()) + u' '
                + *expression + u": "_s + chip->label
                + (chip->tone == InlineChipTone::neutral ? u" (neutral)"_s : QString()));
        });
    return seen;
}

// Finds the first pill of an expression in text order, whatever its language: "m" gives the Python
// pill at the start, not the R pill of the same name further on. Returns -1 when there is none. A
// pill is one character long, so the position and a length of 1 cover it.
int pillPosition(const PreparedEditor& paper, const QString& expression)
{
    int found = -1;
    forEachAttachment(paper.editor->coordinator()->core().document(),
        [&](int position, const QTextCharFormat& format, const QTextBlockFormat&, const auto&) {
            // An attachment without the attribute yields an empty optional, which never equals a
            // string, so it cannot match by accident.
            if (found < 0 && stringAttribute(format, TextAttribute::paperValueExpression) == expression)
                found = position;
        });
    return found;
}

} // namespace

// Three runs of one cell add to one growing list of requests: entries 0 to 2 come from the first,
// entry 3 from the second, and those from 4 on from the third. Each check looks only at what its
// own run added.
TEST(CellRunPreparationTest, DeclaredPackagesGoInThenDataFilesThenTheCodeRunsAndNothingUnchangedIsRepeated)
{
    PreparedEditor f;
    const QString data = f.write(u"m.csv"_s, "a,b\n1,2\n", 0);
    PaperSettings settings;
    settings.dataSources = {f.dataSource(u"m.csv"_s, data)};
    settings.packages.python = {u"numpy"_s};
    f.open(u"```python\nimport numpy\nimport scipy\nx = 1\n```\n"_s, settings);
    const Cell cell = f.cells().value(0);
    ASSERT_NE(cell, nullptr);

    // The cell's code is what lies between the fences, without the line break before the closing
    // one.
    const QString code = u"import numpy\nimport scipy\nx = 1"_s;
    f.run(cell);
    EXPECT_EQ(f.requests(), (QStringList{u"install numpy"_s, u"write /data/m.csv"_s, u"run "_s + code}))
        << "what the code imports without the paper declaring it is never installed";
    EXPECT_EQ(f.paper->settings().dataSources.value(0).contentHash, sha256("a,b\n1,2\n"))
        << "the staged file's hash is recorded in the paper";
    EXPECT_FALSE(cell->errorText.has_value());

    // Nothing changed since the first run, so neither the package list nor the file is sent a
    // second time.
    f.run(cell);
    EXPECT_EQ(f.requests().mid(3), QStringList{u"run "_s + code}) << "same packages, same file: only the run";

    // A newly declared package and a changed file: the whole list again, the file again.
    PaperSettings changed = f.paper->settings();
    changed.packages.python.append(u"pandas"_s);
    // The preparation reads the list through its binding at the next run, so the open editor needs
    // no other notice.
    f.paper->setSettings(changed);
    // Both versions are 8 bytes long, so the size cannot give the change away.
    f.write(u"m.csv"_s, "a,b\n1,3\n", 5);
    f.run(cell);
    EXPECT_EQ(f.requests().mid(4), (QStringList{u"install numpy,pandas"_s, u"write /data/m.csv"_s, u"run "_s + code}));
    // The hash follows the new content, replacing the one the first run recorded.
    EXPECT_EQ(f.paper->settings().dataSources.value(0).contentHash, sha256("a,b\n1,3\n"));

    // A cell with no imports in a paper that declares nothing: no install, no text.
    PreparedEditor plain;
    // This code does import numpy; it is the empty package list of the paper that keeps an install
    // from being asked for.
    plain.open(u"```python\nimport numpy\nprint(1)\n```\n"_s);
    plain.run(plain.cells().value(0));
    EXPECT_EQ(plain.requests(), QStringList{u"run import numpy\nprint(1)"_s});
    EXPECT_TRUE(plain.cells().value(0)->outputText.isEmpty()) << "no install text, no warning";
}

// A new runtime starts without the files staged for the old one, so the marks of its language must
// be dropped, and only those. The two routes that announce such a change are put through the same
// four steps: run, change R, run, change Python and run again.
TEST(CellRunPreparationTest, AChangedRuntimeOfTheLanguageTakesItsDataFilesAgain)
{
    using Change = void (*)(MarkdownTextViewCoordinator&, ComputeLanguage);
    // The changes are plain function pointers, so the lambdas can capture nothing and get the
    // coordinator passed in, which the second route leaves unused.
    const struct {
        const char* name;
        Change change;
    } routes[] = {
        {"this paper's runtime, through its editor",
            [](MarkdownTextViewCoordinator& editor, ComputeLanguage language) {
                // Goes to one coordinator directly and so concerns this editor alone.
                editor.runtimeConfigurationChanged(language);
            }},
        {"every paper's runtime",
            [](MarkdownTextViewCoordinator&, ComputeLanguage language) {
                // Posted to the shared centre with the language's raw value and no editor named,
                // so it is for whoever listens.
                NotificationCenter::defaultCenter().post(
                    notifications::paperComputeRuntimeConfigurationChanged, rawValue(language));
            }},
    };
    for (const auto& route : routes) {
        SCOPED_TRACE(route.name);
        // A fresh fixture for each route: marks left by the first would decide what the second
        // sends.
        PreparedEditor f;
        const QString data = f.write(u"m.csv"_s, "a,b\n1,2\n", 0);
        PaperSettings settings;
        settings.dataSources = {f.dataSource(u"m.csv"_s, data)};
        f.open(u"```python\nx = 1\n```\n"_s, settings);
        const Cell cell = f.cells().value(0);
        ASSERT_NE(cell, nullptr);
        // Looks at the end of the list, since each step cares only about the newest requests.
        const auto last = [&f](qsizetype count) { return f.requests().mid(f.requests().size() - count); };
        const QStringList stagedRun{u"write /data/m.csv"_s, u"run x = 1"_s};

        f.run(cell);
        ASSERT_EQ(last(2), stagedRun);
        route.change(*f.editor->coordinator(), ComputeLanguage::r);
        f.run(cell);
        // Two runs side by side, the one before the change and the one after it, show that no file
        // was written in between.
        EXPECT_EQ(last(2), (QStringList{u"run x = 1"_s, u"run x = 1"_s})) << "R's change leaves Python's files";
        route.change(*f.editor->coordinator(), ComputeLanguage::python);
        f.run(cell);
        // The file did not change, yet it is written again ahead of the run, because its mark went
        // with the old runtime.
        EXPECT_EQ(last(2), stagedRun);
    }
}

TEST(CellRunPreparationTest, RPackagesComeFromTheLocksSnapshotAndNeverGoIntoAnEnvironmentOfThePapersOwn)
{
    {
        PreparedEditor f;
        PaperSettings settings;
        settings.environment.rLock = u"{}"_s;
        // Only the day matters to the address: 8 March 2024 at 04:30 UTC gives /cran/2024-03-08.
        settings.environment.rLockAt = Date::fromDateTime(QDateTime(QDate(2024, 3, 8), QTime(4, 30), QTimeZone::utc()));
        settings.packages.r = {u"ggplot2"_s};
        // The code also loads stats, which the paper does not declare, so the install below names
        // ggplot2 alone.
        f.open(u"```r\nlibrary(ggplot2)\nlibrary(stats)\n```\n"_s, settings);
        f.run(f.cells().value(0));
        EXPECT_EQ(
            f.requests().value(0), u"install ggplot2 from "_s + cranSnapshotBase.toString() + u"/cran/2024-03-08"_s);
    }
    {
        PreparedEditor f;
        PaperSettings settings;
        // The choice is stored under the paper's id in the fixture's preferences, so the settings
        // opened below must be this same object with this same id, and the choice must be written
        // before open().
        PaperRuntimeChoices(f.defaults)
            .setExternalEnvironmentPath(
                f.files.filePath(u"library"_s), ComputeLanguage::r, json::uuidString(settings.id));
        f.open(u"```r\nlibrary(ggplot2)\n```\n"_s, settings);
        f.run(f.cells().value(0));
        EXPECT_EQ(f.requests(), QStringList{u"run library(ggplot2)"_s});
    }
}

// The two failures end differently. A refused install is a warning in the output, after which the
// code runs all the same; an engine that cannot start is an error on the cell, and its code is
// never sent.
TEST(CellRunPreparationTest, AFailedInstallShowsOnTheCellAndAnEngineThatCannotStartEndsTheRun)
{
    {
        PreparedEditor f;
        // The scripted answer to the install request; its message has to turn up in the cell's
        // output.
        f.engine->installReply = ComputeMessage{.kind = u"failed"_s,
            .errorMessage = u"No matching distribution found for numpy"_s,
            .errorKind = u"execution"_s};
        PaperSettings settings;
        settings.packages.python = {u"numpy"_s};
        f.open(u"```python\nimport numpy\nprint(1)\n```\n"_s, settings);
        const Cell cell = f.cells().value(0);
        f.run(cell);
        // The warning comes first in the output, ahead of anything the code prints, and names the
        // package.
        EXPECT_TRUE(cell->outputText.startsWith(u"⚠︎ Couldn't install numpy: "_s))
            << cell->outputText.toStdString();
        EXPECT_TRUE(cell->outputText.contains(u"No matching distribution found for numpy"_s));
        EXPECT_FALSE(cell->errorText.has_value()) << "the cell still ran";
        // The run is the last request, so the failed install did not hold it back.
        EXPECT_EQ(f.requests().last(), u"run import numpy\nprint(1)"_s);
    }
    {
        PreparedEditor f;
        // Set before open(), because opening a paper with Python cells already starts the engine.
        f.engine->failToStart = true;
        const QString data = f.write(u"m.csv"_s, "1\n", 0);
        PaperSettings settings;
        settings.dataSources = {f.dataSource(u"m.csv"_s, data)};
        settings.packages.python = {u"numpy"_s};
        f.open(u"```python\nimport numpy\n```\n"_s, settings);
        const Cell cell = f.cells().value(0);
        f.run(cell);
        ASSERT_TRUE(cell->errorText.has_value());
        EXPECT_FALSE(cell->errorText->isEmpty());
        EXPECT_TRUE(cell->outputText.isEmpty()) << cell->outputText.toStdString();
        // No source is noted as run, so the cell does not pass for one whose output matches its
        // code.
        EXPECT_FALSE(cell->lastRunSource.has_value());
        EXPECT_FALSE(f.requests().contains(u"write /data/m.csv"_s)) << "nothing staged, nothing run";
        EXPECT_FALSE(f.requests().contains(u"run import numpy"_s));
        EXPECT_FALSE(f.handlers->runs().isBusy()) << "the language was given back";
    }
}

TEST(CellRunPreparationTest, ALinkedCellRunsWhatItsFileHoldsNowOrSaysItRanTheStoredSnapshot)
{
    PreparedEditor f;
    f.open(u"```python\nplaceholder = 0\n```\n"_s);
    const Cell cell = f.cells().value(0);
    const QString script = f.write(u"fit.py"_s, "y = 1\n", 0);
    // The spy is in place before link() is called, so the end of the check that linking starts
    // cannot be missed.
    QSignalSpy checked(f.scripts, &LinkedScriptHandlers::checked);
    // Linking takes the file's text into the cell before it returns: the source is compared at
    // once, with no wait.
    f.scripts->link(cell, script);
    ASSERT_EQ(cell->source, u"y = 1\n"_s);
    // The check that linking starts ends before the file changes.
    ASSERT_TRUE(checked.wait(20'000));

    // The new text has the same length and a later date, and nobody tells the editor about it. The
    // run has to find it by reading the file.
    f.write(u"fit.py"_s, "y = 2\n", 1);
    f.run(cell);
    EXPECT_EQ(f.requests().last(), u"run y = 2\n"_s);
    // The text read for the run is also kept in the cell, which makes it the snapshot used once
    // the file is gone.
    EXPECT_EQ(cell->source, u"y = 2\n"_s);
    EXPECT_FALSE(cell->linkedFileChangedOnDisk);

    // With the file removed, the cell falls back to the text of the last reading, "y = 2", not to
    // the one it was linked with.
    ASSERT_TRUE(QFile::remove(script));
    f.run(cell);
    EXPECT_EQ(f.requests().last(), u"run y = 2\n"_s);
    EXPECT_TRUE(
        cell->outputText.contains(u"Linked file fit.py not found on this computer — ran the stored snapshot."_s))
        << cell->outputText.toStdString();
}

// Four export runs in a row share one queue and build on each other: one with a failing cell, one
// cancelled, one that succeeds, and one that finds nothing left to run.
TEST(CellRunPreparationTest, TheExportRunGoesThroughTheQueuesWithProgressAndFailures)
{
    PreparedEditor f;
    // The error text starts with an empty line and has a second line after the message. The
    // failure list keeps only "NameError: x" of it.
    f.engine->failingCode.insert(u"print(x)"_s, u"\nNameError: x\n  line 1"_s);
    f.open(u"```python\na = 1\n```\n\n```python\nprint(x)\n```\n\n```r\nb <- 2\n```\n"_s);
    ASSERT_EQ(f.cells().size(), 3);
    QList<QPair<int, int>> progress;
    std::optional<QStringList> failures;
    RunQueue& runs = f.handlers->runs();
    // Each call hands over callbacks that write to the same two locals, so these are cleared
    // between runs to tell one run's reports from the next.
    const auto begin = [&] {
        runs.runCodeForExport(
            [&](int done, int total) {
                progress.append({done, total});
            },
            [&](const QStringList& list) { failures = list; });
    };

    begin();
    ASSERT_TRUE(spinUntil([&] { return failures.has_value(); }));
    // Cells are counted from 1 through the whole paper: the failing one is the second block, and
    // it is named by its number and language.
    EXPECT_EQ(*failures, QStringList{u"Cell 2 (Python): NameError: x"_s});
    EXPECT_EQ(progress.first(), qMakePair(0, 3));
    EXPECT_EQ(progress.last(), qMakePair(3, 3));
    // One report of 0 out of 3 at the start and one for each finished cell, the failed one
    // included, make 4.
    EXPECT_EQ(progress.size(), 4);
    EXPECT_FALSE(runs.exportRun().isActive());

    // Cancelled while its cells run and wait: never finished.
    progress.clear();
    failures.reset();
    // The first and third cells ran without error before, yet the total is 3 again: one cell that
    // failed brings the whole paper back into the run.
    begin();
    ASSERT_TRUE(runs.exportRun().isActive());
    runs.cancelExportRun();
    // Cancelling takes effect before the call returns, so the queue and the cells' flags are
    // checked without spinning the event loop.
    EXPECT_FALSE(runs.isBusy());
    for (const Cell& cell : f.cells())
        EXPECT_TRUE(!cell->isQueued && !cell->isRunning);
    // There is no event to wait for when nothing should happen. The pause gives a late answer of
    // the cancelled cells time to arrive and do harm if it could.
    QTest::qWait(200);
    EXPECT_FALSE(failures.has_value());
    // The opening report is the only one: no cell was counted as finished, and the completion
    // callback was not called.
    EXPECT_EQ(progress, (QList<QPair<int, int>>{{0, 3}}));

    // Every cell ran its source cleanly: nothing runs, the export goes ahead.
    f.engine->failingCode.clear();
    // The engine no longer fails the second cell, so this run leaves all three clean and sets up
    // the last case.
    begin();
    ASSERT_TRUE(spinUntil([&] { return failures.has_value(); }));
    EXPECT_EQ(*failures, QStringList{});
    progress.clear();
    failures.reset();
    // Counted after the clean run, so any request of the next call would show as a larger number.
    const qsizetype sent = f.requests().size();
    begin();
    // The completion callback is called inside begin() itself when no cell needs a run, so it is
    // checked without a wait.
    ASSERT_TRUE(failures.has_value()) << "answered at once";
    EXPECT_EQ(*failures, QStringList{});
    EXPECT_TRUE(progress.isEmpty());
    EXPECT_EQ(f.requests().size(), sent);
}

// The web engine takes seconds to load the first time: a paper whose cells
// run on it starts it as it opens, before any run; a paper without Python or
// R cells, or one whose code may not run, starts none.
TEST(CellRunPreparationTest, OpeningAPaperWithWebCellsStartsItsEngineBeforeAnyRun)
{
    PreparedEditor withCells;
    withCells.open(u"Intro.\n\n```python\nx = 1\n```\n\n```r\ny <- 2\n```\n"_s);
    ASSERT_TRUE(spinUntil([&] { return withCells.engine->sent(u"warmUp"_s).size() == 2; }));
    QStringList languages;
    for (const ComputeMessage& message : withCells.engine->sent(u"warmUp"_s))
        languages.append(message.language.value_or(QString()));
    // The order in which the two languages are started is not part of the rule, so the names are
    // sorted before the comparison.
    languages.sort();
    EXPECT_EQ(languages, (QStringList{u"python"_s, u"r"_s}));
    EXPECT_TRUE(withCells.engine->sent(u"run"_s).isEmpty());
    // The first run goes to the engine already loaded.
    withCells.run(withCells.cells().constFirst());
    // Still one start for each language: the run did not start the engine a second time.
    EXPECT_EQ(withCells.engine->sent(u"warmUp"_s).size(), 2);
    EXPECT_EQ(withCells.requests(), QStringList{u"run x = 1"_s});

    // Opens a paper and tells whether its engine was left alone. The preference is written before
    // open(), since the decision to start falls while the paper opens.
    const auto startsNothing = [](const QString& manuscript, bool codeOn) {
        PreparedEditor opened;
        if (!codeOn)
            opened.defaults.setString(computeRuntimePreferenceKey, u"off"_s);
        opened.open(manuscript);
        // The start is queued behind the opening's own events.
        for (int round = 0; round < 3; ++round)
            QCoreApplication::processEvents();
        // A missing web side means that nothing was ever asked of the engine.
        return opened.engine->web == nullptr;
    };
    // A LaTeX block is neither a Python nor an R cell, so it gives no reason to start the engine.
    EXPECT_TRUE(startsNothing(u"Only words, and an equation.\n\n```latex\nx^2\n```\n"_s, true));
    EXPECT_TRUE(startsNothing(u"```python\nx = 1\n```\n"_s, false)) << "code switched off";
}

TEST(CellRunPreparationTest, TwoOpenPapersEachRunOnlyTheirOwnCells)
{
    PreparedEditor first;
    first.open(u"```python\nprint(\"first\")\n```\n"_s);
    PreparedEditor second;
    second.open(u"Intro.\n\n```python\nprint(\"second\")\n```\n\nEnd.\n"_s);
    // Makes the views that show the cells, among them the run button clicked below, so it has to
    // follow open(), which creates the editor.
    new EmbeddedElements(first.editor.get());
    new EmbeddedElements(second.editor.get());
    const Cell mine = first.cells().value(0);
    const Cell theirs = second.cells().value(0);
    ASSERT_TRUE(mine && theirs);

    // The ▶ of the first paper's cell.
    first.editor->textView()->elementViewHost().updateViews();
    CodeBlockContainerView* view = nullptr;
    for (CodeBlockContainerView* candidate : first.editor->findChildren<CodeBlockContainerView*>()) {
        // Views are matched by the attachment they show, as an editor may hold several.
        if (candidate->attachment() == mine)
            view = candidate;
    }
    ASSERT_NE(view, nullptr);
    // A disabled button swallows the click; checked here, that shows as itself and not as a
    // timeout.
    ASSERT_TRUE(view->runButton()->isEnabled());
    QTest::mouseClick(view->runButton(), Qt::LeftButton);
    // The queue is also idle before the click has led to anything, so the wait asks for a recorded
    // run as well.
    ASSERT_TRUE(spinUntil([&] { return !first.handlers->runs().isBusy() && mine->lastRunSource.has_value(); }));
    EXPECT_EQ(first.requests(), QStringList{u"run print(\"first\")"_s});
    EXPECT_TRUE(second.requests().isEmpty()) << "the other paper's queue never hears of the cell";
    EXPECT_FALSE(theirs->lastRunSource.has_value());

    // Ctrl+Return on the second paper's selected cell.
    PaperColumnTextView* text = second.editor->textView();
    // The cell follows a paragraph, so its position is looked up and not taken to be 0.
    const std::optional<int> location = second.editor->coordinator()->observers().attachmentLocation(theirs);
    ASSERT_TRUE(location.has_value());
    text->setFocus();
    // A selection of one character covers the attachment, which makes the cell the selected
    // element for the key press.
    text->setSelection({*location, 1});
    QTest::keyClick(text, Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(spinUntil([&] { return !second.handlers->runs().isBusy() && theirs->lastRunSource.has_value(); }));
    EXPECT_EQ(second.requests(), QStringList{u"run print(\"second\")"_s});
    EXPECT_EQ(first.requests().size(), 1) << "the first paper ran nothing more";
}

// Four pills for one cell that assigns m and n: two that get a value, k, which the cell never
// assigns, and an R pill named m, which a Python run must leave alone although the name is the
// same.
const QString paperWithPills = u"Mean `{python} m`, count `{python} n`, other `{python} k`, in R `{r} m`.\n\n"
                               u"```python\nm = 2.5\nn = 4\n```\n"_s;

TEST(CellRunPreparationTest, ARunShowsTheValueOnEveryPillOfItsNamesWithoutEditingTheText)
{
    PreparedEditor paper;
    paper.open(paperWithPills);
    const Cell cell = paper.cells().value(0);
    ASSERT_NE(cell, nullptr);
    // Before a run each pill shows its expression in the neutral tone.
    ASSERT_EQ(pills(paper),
        (QStringList{u"python m: m (neutral)"_s, u"python n: n (neutral)"_s, u"python k: k (neutral)"_s,
            u"r m: m (neutral)"_s}));
    // The names m and n, asked for once each.
    paper.engine->printedOutput.insert(u"lumivarka_one"_s, printedValues({u"2.5"_s, u"4"_s}));
    const QString before = paper.editor->coordinator()->core().document().toPlainText();
    // Qt emits contentsChange for new formatting as well as for text, so a count of 0 also rules
    // out pills redrawn by rewriting their format.
    QSignalSpy edits(&paper.editor->coordinator()->core().document(), &QTextDocument::contentsChange);

    paper.run(cell);

    EXPECT_EQ(pills(paper),
        (QStringList{u"python m: 2.5"_s, u"python n: 4"_s, u"python k: k (neutral)"_s, u"r m: m (neutral)"_s}));
    EXPECT_EQ(edits.count(), 0) << "the pills take their values in place";
    EXPECT_EQ(paper.editor->coordinator()->core().document().toPlainText(), before);

    // A value that went away takes its pill back to the expression.
    paper.engine->printedOutput.insert(u"lumivarka_one"_s, printedValues({u"2.5"_s, u""_s}));
    // The source is unchanged, but a run asked for by hand is carried out again and its values are
    // read again.
    paper.run(cell);
    EXPECT_EQ(pills(paper),
        (QStringList{
            u"python m: 2.5"_s, u"python n: n (neutral)"_s, u"python k: k (neutral)"_s, u"r m: m (neutral)"_s}));
}

// Values are asked for at one moment and shown at a later one. Each case moves or removes pills
// between the two, so a position remembered from before the request would put a value on the wrong
// pill or on none.
TEST(CellRunPreparationTest, AnEditWhileTheValuesAreReadLeavesEachValueOnItsOwnPill)
{
    struct Case {
        const char* name;
        // Made on the text while the capture program runs.
        std::function<void(PreparedEditor&)> edit;
        // What pills() must return after the run; a deleted pill is simply missing from it.
        QStringList pills;
    };
    const QList<Case> cases{
        {"text typed before the pills",
            [](PreparedEditor& paper) {
                // The inserted text is 9 characters long, so every pill stands 9 places further on
                // when the answer arrives.
                ASSERT_TRUE((*paper.editor->coordinator()).replaceProgrammatically(0, 0, u"Results. "_s));
            },
            {u"python m: 2.5"_s, u"python n: 4"_s, u"python k: k (neutral)"_s, u"r m: m (neutral)"_s}},
        {"the first pill deleted",
            [](PreparedEditor& paper) {
                const int at = pillPosition(paper, u"m"_s);
                ASSERT_GE(at, 0);
                // Removing the first pill moves the others back by one and leaves the value of m
                // without a Python pill to go to. It must not land on the R pill of that name.
                ASSERT_TRUE((*paper.editor->coordinator()).replaceProgrammatically(at, 1, QString()));
            },
            {u"python n: 4"_s, u"python k: k (neutral)"_s, u"r m: m (neutral)"_s}},
        {"a pill deleted and text typed before the others",
            [](PreparedEditor& paper) {
                const int at = pillPosition(paper, u"k"_s);
                ASSERT_GE(at, 0);
                ASSERT_TRUE((*paper.editor->coordinator()).replaceProgrammatically(at, 1, QString()));
                // Deleting k takes one character and this adds three, so m and n move on by 3 but
                // the R pill by 2. No single shift puts every pill right.
                ASSERT_TRUE((*paper.editor->coordinator()).replaceProgrammatically(0, 0, u"k: "_s));
            },
            {u"python m: 2.5"_s, u"python n: 4"_s, u"r m: m (neutral)"_s}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        PreparedEditor paper;
        paper.open(paperWithPills);
        const Cell cell = paper.cells().value(0);
        ASSERT_NE(cell, nullptr);
        // The pills are looked at once before the run.
        ASSERT_EQ(pills(paper).size(), 4);
        paper.engine->printedOutput.insert(u"lumivarka_one"_s, printedValues({u"2.5"_s, u"4"_s}));
        // Keeps the edit to one time, even if the capture program is sent more than once.
        bool edited = false;
        paper.engine->beforeAnswer = [&](const QString& code) {
            // The cell's own run does not contain the marker, so the edit waits for the request
            // that reads the values and happens before its answer.
            if (!edited && code.contains(u"lumivarka_one"_s)) {
                edited = true;
                row.edit(paper);
            }
        };

        paper.run(cell);

        // The first case expects the same pills as an undisturbed run would give, so without this
        // check it could pass with no edit made.
        EXPECT_TRUE(edited);
        EXPECT_EQ(pills(paper), row.pills);
    }
}
