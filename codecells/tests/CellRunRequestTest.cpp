// A cell's ▶ and Ctrl+Return on a selected cell reach the run queue of the
// editor that shows the cell, and no other: two papers open side by side,
// each running on a scripted engine of its own.

#include "codecells/CodeBlockHandlers.h"
#include "codecells/RunQueue.h"
#include "compute/CodeTrustOrigin.h"
#include "editor/EditorController.h"
#include "editor/ElementObservers.h"
#include "editor/ElementViewHost.h"
#include "editor/MarkdownTextCore.h"
#include "editor/MarkdownTextViewCoordinator.h"
#include "editor/PaperColumnTextView.h"
#include "elements/CodeBlockContainerView.h"
#include "elements/EmbeddedElements.h"
#include "richtext/AttachmentWalk.h"
#include "richtext/CodeBlockTextAttachment.h"

#include "PaperEditorTesting.h"
#include "ScriptedRuntime.h"
#include "testing/Waiting.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace lumivarka;
using lumivarka::testing::ScriptedEngine;
using lumivarka::testing::spinUntil;

namespace {

using Cell = std::shared_ptr<CodeBlockTextAttachment>;

// One paper in an editor with its element views and its code execution.
struct OpenPaper {
    // Declared first and so destroyed last: the preferences file lies in this folder.
    QTemporaryDir files;
    PreferencesStore defaults{files.filePath(u"prefs.ini"_s)};
    // One engine for each paper. With a shared one, the test could not tell which paper's queue
    // sent a run.
    std::shared_ptr<ScriptedEngine> engine = std::make_shared<ScriptedEngine>();
    EditorController controller;
    std::unique_ptr<PaperDocument> paper;
    std::unique_ptr<MarkdownTextView> editor;
    CodeBlockHandlers* handlers = nullptr;

    // Takes the editor down while the paper, the engine and the preferences it works with still
    // exist.
    ~OpenPaper() { editor.reset(); }

    // Shows the manuscript, then adds the element views and the code execution to the finished
    // editor. No preparation is passed to the handlers here, so the test is about the way to the
    // queue alone.
    void open(const QString& manuscript)
    {
        PaperSettings settings;
        // Two papers are open at once and each needs its own id, as the record on the next line is
        // kept by id.
        settings.id = QUuid::createUuid();
        recordPaperCreatedHere(settings.id, defaults);
        // A fatal failure in the helper would otherwise only end the helper, and the lines below
        // would use an editor that was never made.
        ASSERT_NO_FATAL_FAILURE(editortest::showPaperEditor(controller, manuscript, paper, editor, settings));
        new EmbeddedElements(editor.get());
        handlers = new CodeBlockHandlers(editor.get(), nullptr, Binding<ComputeEnvironment>(),
            editor->inputs().dataSources, Binding<HostFigureDocumentStyle>(), engine, defaults);
    }

    // Returns the first cell in text order, or null for a paper without one.
    Cell cell() const
    {
        Cell found;
        forEachAttachment(editor->coordinator()->core().document(),
            [&](int, const QTextCharFormat&, const QTextBlockFormat&, const std::shared_ptr<TextAttachment>& item) {
                if (auto code = std::dynamic_pointer_cast<CodeBlockTextAttachment>(item); code && !found)
                    found = code;
            });
        return found;
    }

    // Returns the view showing this very cell, or null. The views are updated first, as one may
    // not have been made yet.
    CodeBlockContainerView* view(const Cell& shown) const
    {
        editor->textView()->elementViewHost().updateViews();
        for (CodeBlockContainerView* candidate : editor->findChildren<CodeBlockContainerView*>()) {
            if (candidate->attachment() == shown)
                return candidate;
        }
        return nullptr;
    }

    // The code of the cell runs the engine got, in order.
    QStringList ranCode() const
    {
        QStringList code;
        // Every run message counts, value captures included. The cells of this test only print and
        // assign no names.
        for (const ComputeMessage& message : engine->sent(u"run"_s))
            code.append(message.code.value_or(QString()));
        return code;
    }

    // True before a request has been taken up as well, so the waits below pair it with
    // lastRunSource, which is set once the cell has run.
    bool idle(const Cell& ran) const { return !ran->isRunning && !ran->isQueued && !handlers->runs().isBusy(); }
};

} // namespace

TEST(CellRunRequestTest, TwoOpenPapersEachRunOnlyTheirOwnCells)
{
    OpenPaper first;
    // open() holds assertions of its own; this stops the test when one of them fails, before the
    // null handlers are used.
    ASSERT_NO_FATAL_FAILURE(first.open(u"```python\nprint(\"first\")\n```\n"_s));
    OpenPaper second;
    ASSERT_NO_FATAL_FAILURE(second.open(u"Intro.\n\n```python\nprint(\"second\")\n```\n\nEnd.\n"_s));
    const Cell mine = first.cell();
    const Cell theirs = second.cell();
    ASSERT_TRUE(mine && theirs);

    CodeBlockContainerView* button = first.view(mine);
    ASSERT_NE(button, nullptr);
    // A click on a disabled button does nothing, which would only show later as a timeout.
    ASSERT_TRUE(button->runButton()->isEnabled());
    QTest::mouseClick(button->runButton(), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return first.idle(mine) && mine->lastRunSource.has_value(); }));
    EXPECT_EQ(first.ranCode(), QStringList{u"print(\"first\")"_s});
    EXPECT_TRUE(second.ranCode().isEmpty()) << "the other paper's queue never hears of the cell";
    EXPECT_FALSE(theirs->lastRunSource.has_value());

    // Ctrl+Return on the second paper's selected cell.
    PaperColumnTextView* text = second.editor->textView();
    // The paper begins with a paragraph, so the cell's place has to be looked up.
    const std::optional<int> location = second.editor->coordinator()->observers().attachmentLocation(theirs);
    ASSERT_TRUE(location.has_value());
    text->setFocus();
    // The attachment is one character of the text; selecting exactly that character selects the
    // cell.
    text->setSelection({*location, 1});
    QTest::keyClick(text, Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(spinUntil([&] { return second.idle(theirs) && theirs->lastRunSource.has_value(); }));
    EXPECT_EQ(second.ranCode(), QStringList{u"print(\"second\")"_s});
    // Checked after the second paper's run has ended, so a key press that also reached the first
    // queue would have had time to show.
    EXPECT_EQ(first.ranCode().size(), 1) << "the first paper ran nothing more";
}
