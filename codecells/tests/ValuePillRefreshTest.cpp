// The value pills after a run, through a real editor and its run queue over a
// scripted engine: every pill of the names the cell assigned shows its value,
// drawn again without an edit of the text, pills of other names and of other
// languages stay as they were, and an edit made while the values are being
// read leaves each value on its own pill.

#include "codecells/ValuePillRefresh.h"
#include "codecells/CodeBlockHandlers.h"
#include "codecells/RunQueue.h"
#include "compute/CodeTrustOrigin.h"
#include "editor/MarkdownTextCore.h"
#include "editor/MarkdownTextViewCoordinator.h"
#include "platform/PreferencesStore.h"
#include "richtext/AttachmentWalk.h"
#include "richtext/CodeBlockTextAttachment.h"
#include "richtext/InlineChip.h"
#include "richtext/TextAttributes.h"

#include "PaperEditorTesting.h"
#include "ScriptedRuntime.h"
#include "testing/Waiting.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextDocument>

using namespace Qt::StringLiterals;
using namespace lumivarka;
using lumivarka::testing::ScriptedEngine;
using lumivarka::testing::spinUntil;

namespace {

using Cell = std::shared_ptr<CodeBlockTextAttachment>;

// What the capture program prints for the values it was asked for, one
// record each.
QString printedValues(const QStringList& values)
{
    // The separator stands between the values, so {2.5, 4} gives two records and an empty string
    // in the list gives an empty one, which means no value.
    return values.join(QChar(0x1D));
}

// A paper shown in a real editor whose cells run on the scripted engine. open() comes first, since
// the other methods reach through the editor and the handlers it sets.
struct RunningEditor {
    QTemporaryDir files;
    PreferencesStore defaults{files.filePath(u"prefs.ini"_s)};
    std::shared_ptr<ScriptedEngine> engine = std::make_shared<ScriptedEngine>();
    EditorController controller;
    std::unique_ptr<PaperDocument> paper;
    std::unique_ptr<MarkdownTextView> editor;
    CodeBlockHandlers* handlers = nullptr;

    // The editor goes first, while the paper, controller, engine and preferences declared above it
    // still exist.
    ~RunningEditor() { editor.reset(); }

    void open(const QString& manuscript)
    {
        PaperSettings settings;
        // Uses the settings the editor is shown with and the preferences the handlers get, so the
        // record is made for this very paper before any cell can run.
        recordPaperCreatedHere(settings.id, defaults);
        editortest::showPaperEditor(controller, manuscript, paper, editor, settings);
        // The handlers share this struct's engine, so what a test scripts on it reaches the run
        // queue.
        handlers = new CodeBlockHandlers(editor.get(), nullptr, nullptr, Binding<ComputeEnvironment>(),
            editor->inputs().dataSources, Binding<HostFigureDocumentStyle>(), engine, defaults);
    }

    MarkdownTextViewCoordinator& coordinator() const { return *editor->coordinator(); }
    QTextDocument& document() const { return coordinator().core().document(); }

    // The walk goes on through all attachments, so the null check is what keeps the first cell.
    // Attachments of another type leave found null, and so does a document without cells.
    Cell firstCell() const
    {
        Cell found;
        forEachAttachment(document(),
            [&](int, const QTextCharFormat&, const QTextBlockFormat&, const std::shared_ptr<TextAttachment>& item) {
                if (found == nullptr)
                    found = std::dynamic_pointer_cast<CodeBlockTextAttachment>(item);
            });
        return found;
    }

    // Each pill in text order as "language expression: label", the label
    // marked "(neutral)" in the neutral tone.
    QStringList pills() const
    {
        QStringList seen;
        forEachAttachment(document(),
            [&](int, const QTextCharFormat& format, const QTextBlockFormat&,
                const std::shared_ptr<TextAttachment>& item) {
                const auto chip = std::dynamic_pointer_cast<InlineChipAttachment>(item);
                const std::optional<QString> expression = stringAttribute(format, TextAttribute::paperValueExpression);
                // Other attachments are passed over: a pill needs both a chip and an expression in
                // its format.
                if (chip == nullptr || !expression)
                    return;
                seen.append(stringAttribute(format, TextAttribute::paperValueLanguage).value_or(QString()) + u' '
                    + *expression + u": "_s + chip->label
                    + (chip->tone == InlineChipTone::neutral ? u" (neutral)"_s : QString()));
            });
        return seen;
    }

    // The position of the first pill with this expression, or -1. The language is not compared: m
    // exists in Python and in R, and the Python one is found because it comes first in the text.
    int pillPosition(const QString& expression) const
    {
        int found = -1;
        forEachAttachment(
            document(), [&](int position, const QTextCharFormat& format, const QTextBlockFormat&, const auto&) {
                if (found < 0 && stringAttribute(format, TextAttribute::paperValueExpression) == expression)
                    found = position;
            });
        return found;
    }

    void run(const Cell& cell)
    {
        handlers->runs().handleRunRequest(cell, false);
        // A run goes on after the request returns. On a cell's second run lastRunSource is already
        // set, so waiting for the queue to fall idle is what makes the new values visible to the
        // caller.
        ASSERT_TRUE(spinUntil([&] { return cell->lastRunSource.has_value() && !handlers->runs().isBusy(); }));
    }
};

// Two pills name what the cell assigns. k is assigned nowhere, and the R pill shares the name m
// but not the language, so both must stay neutral.
const QString paperWithPills = u"Mean `{python} m`, count `{python} n`, other `{python} k`, in R `{r} m`.\n\n"
                               u"```python\nm = 2.5\nn = 4\n```\n"_s;

TEST(ValuePillRefreshTest, ARunShowsTheValueOnEveryPillOfItsNamesWithoutEditingTheText)
{
    RunningEditor paper;
    paper.open(paperWithPills);
    const Cell cell = paper.firstCell();
    ASSERT_NE(cell, nullptr);
    // Before a run each pill is labelled with its own expression in the neutral tone.
    ASSERT_EQ(paper.pills(),
        (QStringList{u"python m: m (neutral)"_s, u"python n: n (neutral)"_s, u"python k: k (neutral)"_s,
            u"r m: m (neutral)"_s}));
    // The names m and n, asked for once each.
    paper.engine->printedOutput.insert(u"lumivarka_one"_s, printedValues({u"2.5"_s, u"4"_s}));
    const QString before = paper.document().toPlainText();
    // Qt sends this signal for formatting as well as for text, so a count of 0 later rules out
    // both. It has to be connected before the run.
    QSignalSpy edits(&paper.document(), &QTextDocument::contentsChange);

    paper.run(cell);

    EXPECT_EQ(paper.pills(),
        (QStringList{u"python m: 2.5"_s, u"python n: 4"_s, u"python k: k (neutral)"_s, u"r m: m (neutral)"_s}));
    EXPECT_EQ(edits.count(), 0) << "the pills take their values in place";
    EXPECT_EQ(paper.document().toPlainText(), before);

    // A value that went away takes its pill back to the expression.
    paper.engine->printedOutput.insert(u"lumivarka_one"_s, printedValues({u"2.5"_s, u""_s}));
    // Inserting under the same key replaced the first answer. The second record is now empty, so n
    // falls back to its expression while m keeps 2.5.
    paper.run(cell);
    EXPECT_EQ(paper.pills(),
        (QStringList{
            u"python m: 2.5"_s, u"python n: n (neutral)"_s, u"python k: k (neutral)"_s, u"r m: m (neutral)"_s}));
}

TEST(ValuePillRefreshTest, AnEditWhileTheValuesAreReadLeavesEachValueOnItsOwnPill)
{
    struct Case {
        const char* name;
        // Made on the text while the capture program runs.
        std::function<void(RunningEditor&)> edit;
        QStringList pills;
    };
    const QList<Case> cases{
        {"text typed before the pills",
            [](RunningEditor& paper) {
                // Moves all pills nine characters on, so positions noted before the edit no longer
                // point at them.
                ASSERT_TRUE(paper.coordinator().replaceProgrammatically(0, 0, u"Results. "_s));
            },
            {u"python m: 2.5"_s, u"python n: 4"_s, u"python k: k (neutral)"_s, u"r m: m (neutral)"_s}},
        {"the first pill deleted",
            [](RunningEditor& paper) {
                const int at = paper.pillPosition(u"m"_s);
                ASSERT_GE(at, 0);
                // A pill takes up one character in the document, so replacing a length of 1 with
                // nothing deletes it. The 2.5 read for m then has no Python pill left and must not
                // land on n.
                ASSERT_TRUE(paper.coordinator().replaceProgrammatically(at, 1, QString()));
            },
            {u"python n: 4"_s, u"python k: k (neutral)"_s, u"r m: m (neutral)"_s}},
        {"a pill deleted and text typed before the others",
            [](RunningEditor& paper) {
                const int at = paper.pillPosition(u"k"_s);
                ASSERT_GE(at, 0);
                // Has to come before the insertion, which would make the position stale. The pills
                // before k end up three characters on, the one after it two.
                ASSERT_TRUE(paper.coordinator().replaceProgrammatically(at, 1, QString()));
                ASSERT_TRUE(paper.coordinator().replaceProgrammatically(0, 0, u"k: "_s));
            },
            {u"python m: 2.5"_s, u"python n: 4"_s, u"r m: m (neutral)"_s}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // Each row gets its own editor, as the edits change the text for good.
        RunningEditor paper;
        paper.open(paperWithPills);
        const Cell cell = paper.firstCell();
        ASSERT_NE(cell, nullptr);
        // The pills are looked at once before the run.
        ASSERT_EQ(paper.pills().size(), 4);
        paper.engine->printedOutput.insert(u"lumivarka_one"_s, printedValues({u"2.5"_s, u"4"_s}));
        bool edited = false;
        // The engine calls this before it builds its answer, so the edit falls between asking for
        // the values and getting them.
        paper.engine->beforeAnswer = [&](const QString& code) {
            // The cell's own code is run as well and does not hold this text, so the edit waits
            // for the capture program. The flag limits it to one edit per row.
            if (!edited && code.contains(u"lumivarka_one"_s)) {
                edited = true;
                row.edit(paper);
            }
        };

        paper.run(cell);

        // Needed because the first row expects the same pills as a run without any edit; if the
        // edit never happened, the comparison below would still pass.
        EXPECT_TRUE(edited);
        EXPECT_EQ(paper.pills(), row.pills);
    }
}

} // namespace
