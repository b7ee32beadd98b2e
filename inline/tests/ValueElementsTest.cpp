/*
 * Checks how inline value pills in a paper relate to the code cells that define their values:
 * changing the display format, lighting and revealing the defining cell, and marking values stale
 * after an edit. Each test opens a Markdown manuscript in a real editor, finds pills by text
 * position and cells by scanning the document, then drives ValueElements directly or through the
 * keyboard. Results are read back from the synced Markdown, the cells' views and the attachment
 * registry. Views of the cells exist only after showCellViews(), so it has to come before light or
 * stale dots are read.
 */
#include "inline/ValueElements.h"
#include "PaperEditorTesting.h"
#include "editor/CodeRunProvider.h"
#include "editor/EditorProviderRegistry.h"
#include "editor/ElementViewHost.h"
#include "editor/MarkdownSync.h"
#include "editor/MarkdownTextCore.h"
#include "editor/MarkdownTextViewCoordinator.h"
#include "editor/PaperColumnTextView.h"
#include "editor/PaperCompute.h"
#include "editor/TextUndoRecorder.h"
#include "elements/CodeBlockContainerView.h"
#include "elements/EmbeddedElements.h"
#include "inline/ValueSourceIndex.h"
#include "model/PaperNotifications.h"
#include "model/SourceHash.h"
#include "platform/NotificationCenter.h"
#include "richtext/AttachmentRegistry.h"
#include "richtext/CodeBlockTextAttachment.h"
#include "richtext/TextAttributes.h"
#include "testing/Waiting.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>

using namespace Qt::StringLiterals;

namespace lumivarka {
namespace {

// Stands in for the code execution: it notes which cell was asked to run and whether as a re-run,
// but executes nothing and records no fingerprints. A test that wants the effect of a finished run
// has to write the compute cache itself.
class RecordingRuns final : public CodeRunProvider {
public:
    void runCell(const std::shared_ptr<TextAttachment>& cell, CellRunRequest request) override
    {
        runs.append({cell, request == CellRunRequest::rerun});
    }
    // The remaining overrides do nothing, so the list below holds runCell requests alone.
    void runAllCodeCells() override { }
    bool recomputeAtCaret() override { return false; }
    void cancelRemovedCodeCell(const std::shared_ptr<TextAttachment>&) override { }
    void runCodeForExport(std::function<void(int, int)>, std::function<void(const QStringList&)>) override { }
    void cancelExportRun() override { }
    QList<std::pair<std::shared_ptr<TextAttachment>, bool>> runs;
};

class ValueElementsTest : public ::testing::Test {
protected:
    void open(const QString& manuscript, const ComputeCache& cache = {})
    {
        // The cache goes in with the settings, so cached values are there when the editor is first
        // shown.
        PaperSettings settings;
        settings.id = QUuid::createUuid();
        settings.computeCache = cache;
        // A fatal failure in the helper returns from here, before ValueElements is built on an
        // editor that may not exist.
        ASSERT_NO_FATAL_FAILURE(editortest::showPaperEditor(controller, manuscript, paper, editor, settings));
        values = new ValueElements(editor.get());
        // Runs the event loop briefly so that work queued while opening is done before a test
        // looks at the document.
        QTest::qWait(20);
    }
    MarkdownTextViewCoordinator* coordinator() const { return editor->coordinator(); }
    QTextDocument& document() const { return coordinator()->core().document(); }
    // Text positions of the pills in document order. A pill takes up one character, so the tests
    // address it as a range of length 1 at its position.
    QList<int> pills() const
    {
        QList<int> found;
        for (int i = 0; i < textLength(document()); ++i) {
            if (valuePillReference(document(), i))
                found.append(i);
        }
        return found;
    }
    // Scanned afresh on each call, so the ranges match the document as it is now; a list kept
    // across a text edit may hold old locations.
    QList<ValueCodeCell> cells() const { return collectValueCodeCells(document()); }

    // The cells' own views, as the editor shows them.
    void showCellViews()
    {
        new EmbeddedElements(editor.get());
        editor->textView()->elementViewHost().updateViews();
    }
    // Null when the cell has no container yet or when the container is of another kind.
    CodeBlockContainerView* cellView(const ValueCodeCell& cell) const
    {
        return dynamic_cast<CodeBlockContainerView*>(coordinator()->elementContainerAt(cell.range.location));
    }
    // Which of the cells show their source lit, or stale.
    QList<bool> litCells() const
    {
        // A cell without a view counts as unlit, as it counts as not stale below. The tests
        // therefore assert first that the views exist, or an expected false could pass for the
        // wrong reason.
        QList<bool> lit;
        for (const ValueCodeCell& cell : cells())
            lit.append(cellView(cell) != nullptr && cellView(cell)->isSourceLit());
        return lit;
    }
    QList<bool> staleCells() const
    {
        QList<bool> stale;
        for (const ValueCodeCell& cell : cells())
            stale.append(cellView(cell) != nullptr && cellView(cell)->isStale());
        return stale;
    }

    // Members are destroyed in reverse order, so the editor goes before the paper and the
    // controller it was opened with.
    EditorController controller;
    std::unique_ptr<PaperDocument> paper;
    std::unique_ptr<MarkdownTextView> editor;
    ValueElements* values = nullptr;
};

// Fills in values only, without source or dependency hashes, which is enough for a test that looks
// at what a pill displays.
ComputeCache cacheWith(const QList<std::tuple<ComputeLanguage, QString, QString>>& values)
{
    ComputeCache cache;
    for (const auto& [language, expression, value] : values)
        cache.values.insert(ComputeCache::valueKey(language, expression), value);
    return cache;
}

TEST_F(ValueElementsTest, ThePopoverChangesTheFormatOfEveryPillAndTheMarkdownFollows)
{
    const QString manuscript = u"```python\nratio = 0.4567\n```\n\nA `{python} ratio` and `{python} ratio` and "
                               "`{python} ratio`.\n"_s;
    open(manuscript, cacheWith({{ComputeLanguage::python, u"ratio"_s, u"0.4567"_s}}));
    const QList<int> at = pills();
    ASSERT_EQ(at.size(), 3);
    // The popover opens on the middle pill, so the change has to reach both the one before it and
    // the one after it.
    values->presentValuePillPopover(TextRange{at[1], 1}, QRect(100, 100, 40, 20));
    ValuePillPopover* popover = values->popover();
    ASSERT_NE(popover, nullptr);
    EXPECT_EQ(popover->title(), u"0.4567"_s);
    auto* format = popover->findChild<QComboBox*>();
    ASSERT_NE(format, nullptr);
    format->setCurrentIndex(int(FormatChoice::percent));
    // QComboBox emits activated for a user's choice, not for setCurrentIndex, so the test emits it
    // by hand.
    Q_EMIT format->activated(int(FormatChoice::percent));
    // 0.4567 times 100 with two decimals, which the Markdown writes as ::.2% after the expression.
    EXPECT_EQ(popover->title(), u"45.67%"_s);
    // Read without an explicit sync: the Markdown has to be current as soon as the choice is
    // handled. Undo and redo below do sync first.
    EXPECT_TRUE(coordinator()->sync().lastSynced().contains(u"`{python} ratio ::.2%` and `{python} ratio ::.2%` and "
                                                            "`{python} ratio ::.2%`"_s))
        << coordinator()->sync().lastSynced().toStdString();
    // One undo puts all three back, a redo applies them again.
    TextUndoRecorder& undo = editor->textView()->undoRecorder();
    undo.undo();
    coordinator()->syncMarkdownNow();
    // The manuscript has no other double colon, so its absence shows that all three pills lost
    // their format.
    EXPECT_FALSE(coordinator()->sync().lastSynced().contains(u"::"_s));
    undo.redo();
    coordinator()->syncMarkdownNow();
    EXPECT_EQ(coordinator()->sync().lastSynced().count(u"ratio ::.2%"_s), 3);

    // The display the pills already have makes no undo step.
    undo.undo();
    // The undo just before leaves a step to redo. Pushing a new undo step would discard it, so an
    // unchanged canRedo shows that nothing was pushed.
    const bool couldRedo = undo.canRedo();
    ValueDisplay none;
    values->applyDisplayToValuePills(none, u"ratio"_s, ComputeLanguage::python);
    EXPECT_EQ(undo.canRedo(), couldRedo);
    popover->close();
}

TEST_F(ValueElementsTest, HoverLightsTheDefiningCellForPythonAndDottedRNames)
{
    // x is assigned in both Python cells, and the second one is expected to light. The pills hold
    // expressions rather than bare names: x.shape leads to x and model.coef_[0] to model, while in
    // R the dot belongs to the name, so my.df$col leads to my.df.
    const QString manuscript = u"```python\nx = 1\n```\n\n```python\nx = 2\nmodel = fit()\n```\n\n"
                               "```r\nmy.df <- data.frame(col = 1)\n```\n\n"
                               "`{python} x.shape` `{python} model.coef_[0]` `{r} my.df$col` `{latex} \\alpha`\n"_s;
    open(manuscript);
    const QList<ValueCodeCell> code = cells();
    ASSERT_EQ(code.size(), 3);
    const QList<int> at = pills();
    ASSERT_EQ(at.size(), 4);
    // Collapsed cells show the light; their views show the cells' state.
    for (const ValueCodeCell& cell : code)
        cell.attachment->isCollapsed = true;
    showCellViews();
    for (const ValueCodeCell& cell : code)
        ASSERT_NE(cellView(cell), nullptr);
    values->highlightValueSource(at[0]);
    EXPECT_EQ(litCells(), (QList<bool>{false, true, false})) << "the later cell";
    values->highlightValueSource(at[1]); // the same cell
    EXPECT_EQ(litCells(), (QList<bool>{false, true, false}));
    values->highlightValueSource(at[2]);
    EXPECT_EQ(litCells(), (QList<bool>{false, false, true})) << "my.df";
    values->highlightValueSource(at[3]); // LaTeX is never linked
    EXPECT_EQ(litCells(), (QList<bool>{false, false, false}));
    values->highlightValueSource(std::nullopt);
    EXPECT_EQ(litCells(), (QList<bool>{false, false, false}));

    // Reveal expands the dotted R name's cell and puts the caret before it.
    code[2].attachment->isCollapsed = true;
    values->revealValueSource(TextRange{at[2], 1});
    EXPECT_FALSE(code[2].attachment->isCollapsed);
    // An empty selection is a caret, here at the position of the cell itself.
    EXPECT_EQ(editor->textView()->selection(), (TextRange{code[2].range.location, 0}));
}

TEST_F(ValueElementsTest, StaleMarksFollowTheSourceAndCtrlRRerunsTheDefiningCell)
{
    // The second cell reads a from the first, and the R cell stands apart, so one edit separates a
    // direct change, a dependent one and an unrelated one.
    const QString manuscript = u"```python\na = 1\n```\n\n```python\nb = a + 1\n```\n\n```r\nmy.v <- 3\n```\n\n"
                               "`{python} a` `{python} b` `{r} my.v`\n"_s;
    open(manuscript);
    RecordingRuns runs;
    // Declared after the recorder, so the registration is destroyed before the object it refers
    // to.
    const ProviderRegistration registration = controller.providers().add<CodeRunProvider>(runs);
    // Record fingerprints as the code execution does after a run.
    const auto recordRun = [&] {
        // The cells are collected on each call, so the second call takes its hashes from the
        // edited source.
        const QList<ValueCodeCell> code = cells();
        ComputeCache cache;
        const CodeSourceIndex index(code, {});
        for (const auto& [language, expression] : {std::pair(ComputeLanguage::python, u"a"_s),
                 std::pair(ComputeLanguage::python, u"b"_s), std::pair(ComputeLanguage::r, u"my.v"_s)}) {
            const QString key = ComputeCache::valueKey(language, expression);
            const TextAttachment* cell = index.definingCell(expression, language);
            // A failed assertion leaves only this lambda, and the binding then keeps its previous
            // cache.
            ASSERT_NE(cell, nullptr) << expression.toStdString();
            cache.values.insert(key, u"1"_s);
            // Both hashes matter: editing the first cell leaves the text of b's cell as it was, so
            // b can turn stale only through what it depends on.
            cache.sourceHashes.insert(key, *index.currentSourceHash(cell));
            cache.dependencyHashes.insert(key, *index.dependencyHash(cell));
        }
        coordinator()->compute().computeCacheBinding().set(cache);
    };
    recordRun();
    values->staleness().refresh();
    EXPECT_TRUE(values->staleness().stalePillRanges().isEmpty());

    // Editing the first Python cell makes a and b (which depends on it)
    // stale, not the R value.
    showCellViews();
    const QList<ValueCodeCell> code = cells();
    for (const ValueCodeCell& cell : code)
        ASSERT_NE(cellView(cell), nullptr);
    // Typed into the cell's own source editor, which writes the cell.
    cellView(code[0])->sourceView()->setPlainText(u"a = 10"_s);
    // Makes sure the edit reached the attachment; otherwise the wait below would run out without
    // showing why.
    ASSERT_EQ(code[0].attachment->source, u"a = 10"_s);
    // The refresh runs after its delay, or later on a busy machine.
    ASSERT_TRUE(lumivarka::testing::spinUntil([&] { return !values->staleness().stalePillRanges().isEmpty(); }));
    const QList<int> at = pills();
    EXPECT_EQ(values->staleness().stalePillRanges(), (QList<TextRange>{{at[0], 1}, {at[1], 1}}));
    // The stale pills draw their labels amber, the fresh one does not.
    const AttachmentRegistry* registry = AttachmentRegistry::find(editor->textView()->document());
    ASSERT_NE(registry, nullptr);
    EXPECT_TRUE(registry->isChipStale(at[0]));
    EXPECT_TRUE(registry->isChipStale(at[1]));
    EXPECT_FALSE(registry->isChipStale(at[2]));
    EXPECT_TRUE(values->staleness().isStaleCell(code[0].attachment.get()));
    EXPECT_TRUE(values->staleness().isStaleCell(code[1].attachment.get()));
    EXPECT_FALSE(values->staleness().isStaleCell(code[2].attachment.get()));
    EXPECT_EQ(staleCells(), (QList<bool>{true, true, false})) << "the views of the cells show a stale dot";

    // Ctrl+R on the stale pill re-runs its cell; on a fresh pill it is not ours.
    editor->textView()->setFocus();
    // A caret directly before the pill, with no selected text, is enough for the shortcut to find
    // it.
    editor->textView()->setSelection(TextRange{at[0], 0});
    QTest::keyClick(editor->textView(), Qt::Key_R, Qt::ControlModifier);
    ASSERT_EQ(runs.runs.size(), 1);
    EXPECT_EQ(runs.runs[0].first, std::shared_ptr<TextAttachment>(code[0].attachment));
    EXPECT_TRUE(runs.runs[0].second) << "a re-run, not a toggle";
    editor->textView()->setSelection(TextRange{at[2], 0});
    // False means the call took no action, since the R value is still fresh.
    EXPECT_FALSE(values->staleness().rerunStaleValueAtCaret());

    // The run records new fingerprints: the marks go and the cells show so.
    recordRun();
    // Refreshes at once rather than waiting for the delay that follows an edit.
    values->staleness().refresh();
    EXPECT_TRUE(values->staleness().stalePillRanges().isEmpty());
    EXPECT_EQ(staleCells(), (QList<bool>{false, false, false}));
}

} // namespace
} // namespace lumivarka
