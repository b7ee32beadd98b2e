// A paper's data files and the run before an export in its real window: a
// data file changed while the paper was closed, or before its text was
// reloaded, marks the values computed from it stale; the export's code run
// goes through the editor's run queues with the native Python worker; the
// drawer's installs and those before a run hear of each other.

#include "../../codecells/tests/ScriptedRuntime.h"
#include "WritingWindow.h"
#include "app/window/WindowCodeSupport.h"
#include "app/window/WindowPackageStatus.h"
#include "codecells/CellRunPreparation.h"
#include "codecells/CodeBlockHandlers.h"
#include "codecells/DataFileStaging.h"
#include "codecells/EditorPackageStatus.h"
#include "codecells/PackageInstall.h"
#include "codecells/PackageManagerMessages.h"
#include "codecells/RunQueue.h"
#include "codecells/ValueCapture.h"
#include "codecells/ValuePillRefresh.h"
#include "compute/CodeTrustOrigin.h"
#include "editor/CodeRunProvider.h"
#include "editor/EditorProviderRegistry.h"
#include "editor/MarkdownTextCore.h"
#include "editor/MarkdownTextViewCoordinator.h"
#include "editor/PaperCompute.h"
#include "editor/PaperInputs.h"
#include "inline/ValueElements.h"
#include "inline/ValueSourceCells.h"
#include "inline/ValueSourceIndex.h"
#include "manuscript/CodeVariables.h"
#include "platform/Bookmark.h"
#include "platform/PreferencesStore.h"
#include "richtext/AttachmentWalk.h"
#include "richtext/CodeBlockTextAttachment.h"
#include "runtime/NativeProcessTransport.h"
#include "testing/Waiting.h"

#include <QCryptographicHash>
#include <QStandardPaths>
#include <QTimeZone>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace lumivarka::apptest {
namespace {

// Gives lower-case hex, the form in which the tests compare the contentHash recorded for a data
// source.
QString sha256(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

class CodeSupportWindowTest : public WritingWindowTest {
protected:
    void TearDown() override
    {
        // The base teardown has to come first: the wait below is for the workers of windows that
        // are already closed, and it allows half a second beyond their grace period.
        WritingWindowTest::TearDown();
        // Let the closed windows' workers stop within their grace period.
        lumivarka::testing::spinUntilChildProcessesEnd(
            NativeProcessTransport::defaultStopGrace + std::chrono::milliseconds(500));
    }

    // A paper made and saved here, which runs its code without asking.
    DocumentWindow* openOwnPaper(const QString& manuscript, PaperSettings settings = {})
    {
        // Both records are keyed by settings.id, so they must be made from the same settings that
        // are then opened, and before the opening.
        recordPaperCreatedHere(settings.id, PreferencesStore::standard());
        recordPaperSavedHere(
            settings.id, dir.filePath(u"Writing.lumivarka"_s), std::nullopt, PreferencesStore::standard());
        return openPaper(manuscript, settings);
    }

    // Each call overwrites the same m.csv, so a bookmark made from the path of the first call
    // still leads to the file after a later call has changed its contents.
    QString writeData(const QByteArray& bytes, int minute)
    {
        const QString file = dir.filePath(u"m.csv"_s);
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes);
        out.setFileTime(
            QDateTime(QDate(2025, 1, 1), QTime(12, minute), QTimeZone::utc()), QFileDevice::FileModificationTime);
        return file;
    }

    // Looked up through the current window on each call, because reopen() may leave another editor
    // behind it. Don't keep the reference across a reopen; a paper must be open.
    MarkdownTextViewCoordinator& coordinator() const { return *window->editorView()->editor()->coordinator(); }
    ValueElements* values() const { return window->editorView()->editor()->findChild<ValueElements*>(); }

    // Settings with the file attached for Python as "m.csv", recorded with `hash`.
    static PaperSettings withDataFile(const QString& path, const QString& hash)
    {
        DataSourceRef source;
        source.name = u"m.csv"_s;
        source.languageRaw = u"python"_s;
        source.bookmark = makeBookmark(path).value_or(QByteArray());
        // The hash is stored as given and not computed from the file, so a test can also record
        // one that does not match the contents.
        source.contentHash = hash;
        PaperSettings settings;
        settings.dataSources = {source};
        return settings;
    }

    // Stores a Python value as a run would have captured it from the files as
    // they are now, and shows it.
    void captureValue(const QString& name, const QString& value)
    {
        // The binding is read into a copy, the copy is changed and then set again; without the set
        // the captured value would be lost. The index is built from the present cells and the data
        // sources as the settings list them now, so a test must let a pending hash verification
        // finish before it calls this.
        const Binding<ComputeCache>& binding = coordinator().compute().computeCacheBinding();
        ComputeCache cache = binding.get();
        const CodeSourceIndex index(collectValueCodeCells(coordinator().core().document()),
            dataSourceListing(window->document()->settings().dataSources));
        storeCapturedValues(cache, ComputeLanguage::python, {name}, {CapturedValue{value, {}}}, index);
        binding.set(cache);
        window->editorView()->codeRuns()->pills().refresh(ComputeLanguage::python);
        // Refreshed by hand, after the pills, because the tests read the stale ranges straight
        // after this call without waiting.
        values()->staleness().refresh();
    }

    QList<std::shared_ptr<CodeBlockTextAttachment>> cells() const
    {
        QList<std::shared_ptr<CodeBlockTextAttachment>> found;
        forEachAttachment(coordinator().core().document(),
            [&](int, const QTextCharFormat&, const QTextBlockFormat&, const std::shared_ptr<TextAttachment>& item) {
                // Attachments of other kinds fail the cast and are passed over. A cell met more
                // than once is kept once, since the tests count the cells and pick them by
                // position.
                if (auto cell = std::dynamic_pointer_cast<CodeBlockTextAttachment>(item); cell && !found.contains(cell))
                    found.append(cell);
            });
        return found;
    }
};

TEST_F(CodeSupportWindowTest, ADataFileChangedWhileThePaperWasClosedMakesItsValuesStaleAsItOpens)
{
    // The recorded hash matches the two-line file, so opening the paper gives no reason for a
    // stale value. The cell counts lines, hence the captured value 2 below.
    const PaperSettings settings = withDataFile(writeData("1,2\n3,4\n", 0), sha256("1,2\n3,4\n"));
    ASSERT_NE(openOwnPaper(
                  u"Rows: `{python} n`.\n\n```python\nn = len(open(\"/data/m.csv\").readlines())\n```\n"_s, settings),
        nullptr);
    ASSERT_NE(window->editorView()->findChild<WindowCodeSupport*>(), nullptr);
    ASSERT_NE(values(), nullptr);

    // The value as a run would have captured it from the file as it is.
    captureValue(u"n"_s, u"2"_s);
    EXPECT_TRUE(values()->staleness().stalePillRanges().isEmpty());
    // Saved before the file changes, so that the value 2 is on disk with the paper and comes back
    // when it is reopened.
    ASSERT_NE(save(), u"<not saved>"_s);

    // A third row makes the stored 2 wrong: the cell would now give 3. The cell's source stays the
    // same, so only the data file can make the value stale.
    writeData("1,2\n3,4\n5,6\n", 7);
    ASSERT_NE(reopen(), nullptr);
    // Two waits in turn: first the settings take the hash of the three-line file, then the
    // staleness that follows from it appears. Keeping them apart shows which step failed.
    ASSERT_TRUE(spinUntil([&] {
        return window->document()->settings().dataSources.value(0).contentHash == sha256("1,2\n3,4\n5,6\n");
    })) << "the opening paper's data file was hashed again";
    ASSERT_TRUE(spinUntil([&] { return !values()->staleness().stalePillRanges().isEmpty(); }))
        << "the value read from the changed file is stale";
    // The text holds one inline value, so one range is expected; the cell that computes it must be
    // marked as well.
    EXPECT_EQ(values()->staleness().stalePillRanges().size(), 1);
    ASSERT_EQ(cells().size(), 1);
    EXPECT_TRUE(values()->staleness().isStaleCell(cells().front().get()));
}

TEST_F(CodeSupportWindowTest, ADataFileChangedBeforeTheTextIsReloadedMakesItsValuesStale)
{
    // A hash the opening's verification replaces, which shows it is over.
    const PaperSettings settings = withDataFile(writeData("1,2\n3,4\n", 0), u"recorded by another copy"_s);
    const QString manuscript = u"Rows: `{python} n`.\n\n```python\nn = len(open(\"/data/m.csv\").readlines())\n```\n"_s;
    ASSERT_NE(openOwnPaper(manuscript, settings), nullptr);
    auto* support = window->editorView()->findChild<WindowCodeSupport*>();
    ASSERT_NE(support, nullptr);
    ASSERT_NE(values(), nullptr);
    // Without this wait the opening's own change of the hash could still arrive after the value is
    // captured and turn it stale, and the test could pass without the reload having done anything.
    ASSERT_TRUE(spinUntil(
        [&] { return window->document()->settings().dataSources.value(0).contentHash == sha256("1,2\n3,4\n"); }));

    captureValue(u"n"_s, u"2"_s);
    ASSERT_TRUE(values()->staleness().stalePillRanges().isEmpty());

    // The file changes while the paper stays open; the text then comes
    // anew from disk.
    writeData("1,2\n3,4\n5,6\n", 7);
    // The added line makes the text differ from what is loaded, so the reload has something to
    // take in. It leaves the code cell as it was, which keeps the data file as the only cause of
    // staleness.
    coordinator().inputs().reloadIfChanged(manuscript + u"\nA line written elsewhere.\n"_s);
    ASSERT_TRUE(spinUntil([&] {
        return window->document()->settings().dataSources.value(0).contentHash == sha256("1,2\n3,4\n5,6\n");
    })) << "the reload hashed the data file again";
    ASSERT_TRUE(spinUntil([&] { return !values()->staleness().stalePillRanges().isEmpty(); }))
        << "the value read from the changed file is stale";
    EXPECT_EQ(values()->staleness().stalePillRanges().size(), 1);
}

TEST_F(CodeSupportWindowTest, TheDrawersInstallsAndThoseBeforeARunHearOfEachOther)
{
    ASSERT_NE(openOwnPaper(u"```python\nimport lumivarka_tiny\n```\n"_s), nullptr);
    auto* support = window->editorView()->findChild<WindowCodeSupport*>();
    auto* packages = window->editorView()->findChild<WindowPackageStatus*>();
    ASSERT_NE(support, nullptr);
    ASSERT_NE(packages, nullptr);
    ASSERT_NE(support->preparation(), nullptr);
    // A reference to the installer that runs use, so what the drawer reports and what a run
    // installs are both observed on the same object.
    PackageInstall& runInstalls = support->preparation()->installs();

    // The drawer installed the saved packages: the next run needs not.
    const QList<PackageSpec> saved{PackageSpec{u"lumivarka_tiny"_s, u"1.0"_s}};
    // The signal is emitted by hand in place of a finished install, so nothing is really
    // installed. The check that follows does not wait: the news has to arrive within the emit.
    Q_EMIT packages->answers()->packagesInstalled(ComputeLanguage::python, saved);
    EXPECT_EQ(runInstalls.installedSpecs(ComputeLanguage::python), saved);

    // A run installed packages: the drawer is sent a fresh listing of the
    // environment (when the language runs on this computer).
    QList<PackageStatusPayload> posted;
    // Declared after the list it fills, so it is destroyed first and the connection ends before
    // the captured list goes away.
    const QObject listener;
    QObject::connect(packages->answers(), &EditorPackageStatus::statusChanged, &listener,
        [&](const PackageStatusPayload& status) { posted.append(status); });
    lumivarka::testing::ScriptedRuntime scripted;
    bool installed = false;
    // The scripted runtime takes the place of Python here, so the test needs no real package. The
    // package is a different one from the drawer's, which leaves it still to be installed.
    runInstalls.installRequired(ComputeLanguage::python, {PackageSpec{u"lumivarka_other"_s, std::nullopt}},
        std::nullopt, false, scripted.runtime, nullptr, [&](std::optional<ComputeError> error) {
            EXPECT_FALSE(error.has_value());
            installed = true;
        });
    ASSERT_TRUE(spinUntil([&] { return installed; }));
    // Tells a listing from other statuses: only a payload that carries packages counts, while the
    // one announcing the install's end is recognised by its installed names.
    const auto listed
        = [&] { return std::ranges::any_of(posted, [](const auto& payload) { return payload.packages.has_value(); }); };
    EXPECT_TRUE(std::ranges::any_of(posted, [](const auto& payload) {
        return payload.installed == QStringList{u"lumivarka_other"_s};
    })) << "the drawer heard the install's end";
    // Skips only when no listing is under way and none has arrived. If one is running, the test
    // goes on and waits for it.
    if (!packages->answers()->isListing(ComputeLanguage::python) && !listed())
        GTEST_SKIP() << "Python runs in the web engine here: it has no environment to list";
    ASSERT_TRUE(spinUntil(listed, std::chrono::minutes(2))) << "the environment was listed again";
}

TEST_F(CodeSupportWindowTest, AChangeOfThisPapersRuntimeReachesItsEditorAndItsPackageAnswers)
{
    ASSERT_NE(openOwnPaper(u"```python\nx = 1\n```\n"_s), nullptr);
    auto* packages = window->editorView()->findChild<WindowPackageStatus*>();
    ASSERT_NE(packages, nullptr);
    QList<ComputeLanguage> heard;
    const QObject listener;
    QObject::connect(&coordinator(), &MarkdownTextViewCoordinator::computeRuntimeChanged, &listener,
        [&](ComputeLanguage language) { heard.append(language); });

    // The drawer and the project offer tell the paper's package answers, as
    // their PackageRequests; a listing still out is then dropped.
    packages->answers()->statusRequested(PackageStatusRequest{u"python"_s, true});
    // The request just before may have left a listing out; after this call none may be. The
    // editor's signal must have come exactly once, and since nothing waits here, before the call
    // returned.
    packages->answers()->runtimeConfigurationChanged(ComputeLanguage::python);
    EXPECT_EQ(heard, QList<ComputeLanguage>{ComputeLanguage::python});
    EXPECT_FALSE(packages->answers()->isListing(ComputeLanguage::python));
}

TEST_F(CodeSupportWindowTest, TheExportRunGoesThroughTheWindowsRunQueuesAndPreparation)
{
    // Searches /usr/bin alone and not the PATH, so a python3 installed elsewhere still leads to a
    // skip.
    if (QStandardPaths::findExecutable(u"python3"_s, {u"/usr/bin"_s}).isEmpty())
        GTEST_SKIP() << "python3 is not installed";
    // The first cell succeeds and the second fails on an undefined name, so one run shows both
    // outcomes.
    ASSERT_NE(openOwnPaper(u"```python\nprint(\"one\")\n```\n\n```python\nprint(missing_name)\n```\n"_s), nullptr);
    auto* handlers = window->editorView()->editor()->findChild<CodeBlockHandlers*>();
    auto* support = window->editorView()->findChild<WindowCodeSupport*>();
    ASSERT_NE(handlers, nullptr);
    ASSERT_NE(support, nullptr);
    ASSERT_NE(support->preparation(), nullptr);
    CodeRunProvider* runner = window->editorView()->controller()->providers().get<CodeRunProvider>();
    ASSERT_NE(runner, nullptr);

    QList<QPair<int, int>> progress;
    // Stays empty until the run ends, which tells a run still going from one that ended with an
    // empty list of failures.
    std::optional<QStringList> failures;
    runner->runCodeForExport(
        [&](int done, int total) {
            progress.append({done, total});
        },
        [&](const QStringList& list) { failures = list; });
    // Checked before any waiting: the export run must already be active in the editor's own queues
    // when the call returns.
    EXPECT_TRUE(handlers->runs().exportRun().isActive());
    ASSERT_TRUE(spinUntil([&] { return failures.has_value(); }));
    ASSERT_EQ(failures->size(), 1) << failures->join(u" | "_s).toStdString();
    // Cells are numbered from 1 in the message, so the second cell, at index 1, is named Cell 2.
    EXPECT_TRUE(failures->front().startsWith(u"Cell 2 (Python): "_s)) << failures->front().toStdString();
    EXPECT_TRUE(failures->front().contains(u"missing_name"_s)) << failures->front().toStdString();
    // Progress starts at 0 of 2 before a cell has finished and ends at 2 of 2, so the failing cell
    // counts as done too.
    EXPECT_EQ(progress, (QList<QPair<int, int>>{{0, 2}, {1, 2}, {2, 2}}));
    EXPECT_TRUE(cells().value(0)->outputText.contains(u"one"_s));
}

} // namespace
} // namespace lumivarka::apptest
