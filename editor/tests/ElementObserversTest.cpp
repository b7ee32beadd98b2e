// The editor's answers to its element views' requests and its observations
// of runtime, flush and look notifications on a real editor: each
// acts for its own paper and its own attachments, and ignores another
// paper's attachments and ids.

#include "editor/ElementObservers.h"
#include "ColumnEditorFixture.h"
#include "RecordingProviders.h"
#include "editor/EditorComputeState.h"
#include "editor/EditorNotifications.h"
#include "editor/ElementRequest.h"
#include "editor/ElementViewHost.h"
#include "editor/MarkdownSync.h"
#include "editor/PaperCompute.h"
#include "editor/PaperInputs.h"
#include "model/PaperNotifications.h"
#include "platform/NotificationCenter.h"

#include <gtest/gtest.h>

#include <QUndoStack>

namespace lumivarka {
namespace {

using namespace Qt::StringLiterals;
using editortest::spin;

// A, F, T, C at 0, 2, 4, 6.
const QString observedBlocks = u"A\nF\nT\nC\nend"_s;

// A subsystem's share in a request: notes which attachment it was called
// for.
class RecordingEffect final : public ElementRequestEffect {
public:
    void apply(const ElementRequest& request) override { calls.append(request.attachment); }
    // Shared pointers, so that a test can compare the very object and not just its kind. A request
    // without an attachment would show up as a null entry.
    QList<std::shared_ptr<TextAttachment>> calls;
};

class ElementObserversTest : public editortest::ColumnEditorFixture {
protected:
    // Each test starts from a fresh editor on the same four blocks; a test that needs another text
    // calls open() again.
    void SetUp() override { open(observedBlocks); }

    void post(const QString& name, const QVariant& object, const QVariantMap& userInfo = {})
    {
        // The center is shared by the whole process. Tests check the outcome right after posting,
        // so they count on the observers having run when post() returns.
        NotificationCenter::defaultCenter().post(name, object, userInfo);
    }

    // What the element view of `attachment` in this editor's text hands it.
    void request(ElementAction action, const std::shared_ptr<TextAttachment>& attachment)
    {
        // Guards the call below against a null receiver. An ASSERT in a helper returns from the
        // helper only, so the calling test goes on to its own checks.
        ASSERT_NE(text()->elementRequests(), nullptr);
        text()->elementRequests()->elementRequested(ElementRequest{.action = action, .attachment = attachment});
    }
};

// An attachment of the same kind that belongs to no editor here, as one of
// another paper's would.
std::shared_ptr<TextAttachment> makeForeign(QChar letter)
{
    // Keep the attachment, not the document it was made in.
    auto document = editortest::documentFromPattern(QString(letter));
    // The document holds a single letter, so its attachment is the one at position 0. The returned
    // pointer shares ownership and keeps the attachment alive after the document ends with this
    // function.
    return AttachmentRegistry::find(document.get())->attachment(characterFormatAt(*document, 0));
}

// What a request does when the attachment is the editor's own. The first two concern only the
// pending Markdown sync and leave the blocks in place; the last two change the text and must be
// undone by a single step.
enum class Effect { schedulesSync, syncsNow, removesBlock, movesBlock };

struct AttachmentRow {
    // Becomes part of the test's name through the generator of the suite, so it has to be unique
    // among the rows and made of letters, digits or underscores.
    const char* name;
    ElementAction action;
    QChar target;
    Effect effect;
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test beside the one the fixture already derives from.
class AttachmentRows : public ElementObserversTest, public ::testing::WithParamInterface<AttachmentRow> { };

TEST_P(AttachmentRows, ActOnTheirOwnAttachmentOnly)
{
    const AttachmentRow row = GetParam();
    const auto own = attachmentSpelled(row.target);
    ASSERT_NE(own, nullptr);
    // One request, with the starting state its row needs. For syncsNow a sync is scheduled first:
    // without one pending, finding none afterwards would prove nothing.
    const auto run = [&](const std::shared_ptr<TextAttachment>& attachment) {
        if (row.effect == Effect::syncsNow)
            coordinator()->scheduleMarkdownSync(false);
        request(row.action, attachment);
    };
    // A refused request leaves the sync as run() set it up: still pending for syncsNow, since
    // nothing may flush it, and not pending for the other effects, since nothing may schedule it.
    const auto unchanged = [&](const char* what) {
        EXPECT_EQ(pattern(), observedBlocks) << what;
        EXPECT_EQ(coordinator()->sync().hasPending(), row.effect == Effect::syncsNow) << what;
    };

    // The requests to be ignored come first because the editor's own attachment may change the
    // text, after which the comparison with observedBlocks would no longer hold.
    run(makeForeign(row.target));
    unchanged("another paper's attachment");
    run(nullptr);
    unchanged("no attachment");
    run(own);

    switch (row.effect) {
    case Effect::schedulesSync:
        // The edit lies inside the attachment, so the text keeps its letters and only the Markdown
        // is due to be written.
        EXPECT_TRUE(coordinator()->sync().hasPending());
        EXPECT_EQ(pattern(), observedBlocks);
        break;
    case Effect::syncsNow:
        EXPECT_FALSE(coordinator()->sync().hasPending());
        break;
    case Effect::removesBlock:
        // Each block letter occurs once in the text, and "end" has none of them, so its absence
        // means that this very block is gone.
        EXPECT_FALSE(pattern().contains(row.target)) << pattern().toStdString();
        EXPECT_EQ(paper->manuscript(), coordinator()->sync().lastSynced()) << "written at once";
        text()->undoRecorder().undo();
        EXPECT_EQ(pattern(), observedBlocks) << "one undo step brings it back";
        break;
    case Effect::movesBlock:
        EXPECT_NE(pattern(), observedBlocks);
        // indexOf() is asked after the move, so the selection has to have followed the block to
        // its new place.
        EXPECT_EQ(text()->selection().location, indexOf(row.target));
        text()->undoRecorder().undo();
        EXPECT_EQ(pattern(), observedBlocks);
        break;
    }
}

// The moves use blocks that have room: C can go up past T, and F down past T. F going up or A
// going down would break the order of abstracts first, and a test below covers that.
INSTANTIATE_TEST_SUITE_P(Rows, AttachmentRows,
    ::testing::Values(
        AttachmentRow{"FigureCaptionEdited", ElementAction::figureCaptionEdited, u'F', Effect::schedulesSync},
        AttachmentRow{"TableEdited", ElementAction::tableEdited, u'T', Effect::schedulesSync},
        AttachmentRow{"AbstractEdited", ElementAction::abstractEdited, u'A', Effect::schedulesSync},
        AttachmentRow{"CodeSourceEdited", ElementAction::codeSourceEdited, u'C', Effect::schedulesSync},
        AttachmentRow{"AbstractEditingEnded", ElementAction::abstractEditingEnded, u'A', Effect::syncsNow},
        AttachmentRow{"FigureCaptionEditingEnded", ElementAction::figureCaptionEditingEnded, u'F', Effect::syncsNow},
        AttachmentRow{"TableEditingEnded", ElementAction::tableEditingEnded, u'T', Effect::syncsNow},
        AttachmentRow{"AbstractRemove", ElementAction::abstractRemove, u'A', Effect::removesBlock},
        AttachmentRow{"TableRemove", ElementAction::tableRemove, u'T', Effect::removesBlock},
        AttachmentRow{"FigureRemove", ElementAction::figureRemove, u'F', Effect::removesBlock},
        AttachmentRow{"CodeRemoveRequested", ElementAction::codeRemove, u'C', Effect::removesBlock},
        AttachmentRow{"ElementMoveUp", ElementAction::moveUp, u'C', Effect::movesBlock},
        AttachmentRow{"ElementMoveDown", ElementAction::moveDown, u'F', Effect::movesBlock}),
    [](const ::testing::TestParamInfo<AttachmentRow>& parameter) { return std::string(parameter.param.name); });

TEST_F(ElementObserversTest, ElementRequestsOfTheWrongKindAreIgnored)
{
    // All four attachments belong to this editor, so the test for ownership lets them pass and
    // only the mismatch between action and kind can stop the removal.
    request(ElementAction::tableRemove, attachmentSpelled(u'F'));
    request(ElementAction::figureRemove, attachmentSpelled(u'C'));
    request(ElementAction::codeRemove, attachmentSpelled(u'T'));
    request(ElementAction::abstractRemove, attachmentSpelled(u'F'));
    EXPECT_EQ(pattern(), observedBlocks);
}

TEST_F(ElementObserversTest, MovesKeepAbstractsFirst)
{
    // F stands right below the abstract, so moving F up or A down would put a figure above an
    // abstract. Both requests have to be refused.
    request(ElementAction::moveUp, attachmentSpelled(u'F'));
    request(ElementAction::moveDown, attachmentSpelled(u'A'));
    EXPECT_EQ(pattern(), observedBlocks);
    // A refused move must not leave a step behind either, or the user's next undo would seem to do
    // nothing.
    EXPECT_FALSE(text()->undoRecorder().canUndo());
}

// Effects that later parts of the editor install: each hears only requests
// about its own editor's attachments.
struct EffectRow {
    const char* name;
    ElementAction action;
    QChar target;
};

class EffectRows : public ElementObserversTest, public ::testing::WithParamInterface<EffectRow> { };

TEST_P(EffectRows, ReachTheInstalledEffectForTheirOwnAttachmentsOnly)
{
    const EffectRow row = GetParam();
    RecordingEffect effect;
    // The effect is registered by reference and declared before the registration, so it is
    // destroyed after it. The handle is kept in a variable for the length of the test.
    const ProviderRegistration registration = controller.providers().addEffect(row.action, effect);
    const QList<std::shared_ptr<TextAttachment>>& calls = effect.calls;

    request(row.action, makeForeign(row.target));
    request(row.action, nullptr);
    EXPECT_TRUE(calls.isEmpty()) << "another paper's attachment, or none";
    const auto own = attachmentSpelled(row.target);
    request(row.action, own);
    // An ASSERT, because the next line reads the first entry and must not run on an empty list.
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0], own);
}

// codeSourceEdited is in the other table too: the editor's own answer, scheduling a sync, and an
// installed effect both take part in the same request.
INSTANTIATE_TEST_SUITE_P(Rows, EffectRows,
    ::testing::Values(EffectRow{"FigureReplace", ElementAction::figureReplace, u'F'},
        EffectRow{"FigureUseCodeOutput", ElementAction::figureUseCodeOutput, u'F'},
        EffectRow{"AbstractSetLanguage", ElementAction::abstractSetLanguage, u'A'},
        EffectRow{"AbstractAdd", ElementAction::abstractAdd, u'A'},
        EffectRow{"TableAddRow", ElementAction::tableAddRow, u'T'},
        EffectRow{"TableAddColumn", ElementAction::tableAddColumn, u'T'},
        EffectRow{"TableInsertRow", ElementAction::tableInsertRow, u'T'},
        EffectRow{"TableInsertColumn", ElementAction::tableInsertColumn, u'T'},
        EffectRow{"TableDeleteRow", ElementAction::tableDeleteRow, u'T'},
        EffectRow{"TableDeleteColumn", ElementAction::tableDeleteColumn, u'T'},
        EffectRow{"TableFillFromCode", ElementAction::tableFillFromCode, u'T'},
        EffectRow{"TableRefill", ElementAction::tableRefill, u'T'},
        EffectRow{"TableDetach", ElementAction::tableDetach, u'T'},
        EffectRow{"CodeSourceEdited", ElementAction::codeSourceEdited, u'C'},
        EffectRow{"CodeUseFigure", ElementAction::codeUseFigure, u'C'},
        EffectRow{"CodeAttachData", ElementAction::codeAttachData, u'C'},
        EffectRow{"CodeLinkScript", ElementAction::codeLinkScript, u'C'},
        EffectRow{"CodeUnlinkScript", ElementAction::codeUnlinkScript, u'C'},
        EffectRow{"CodeUpdateFromScript", ElementAction::codeUpdateFromScript, u'C'},
        EffectRow{"CodeRevealScript", ElementAction::codeRevealScript, u'C'},
        EffectRow{"CodeOpenScript", ElementAction::codeOpenScript, u'C'},
        EffectRow{"CodeManagePackages", ElementAction::codeManagePackages, u'C'},
        EffectRow{"CodeManageDataFiles", ElementAction::codeManageDataFiles, u'C'}),
    [](const ::testing::TestParamInfo<EffectRow>& parameter) { return std::string(parameter.param.name); });

TEST_F(ElementObserversTest, FlushWritesPendingTextOfItsOwnPaperOnly)
{
    const QString before = paper->manuscript();
    // characterCount() includes the final paragraph separator, so one less is the end of the text:
    // the 11 characters here count as 12, and "!" goes in at 11, right after "end".
    ASSERT_TRUE(coordinator()->replaceProgrammatically(int(document().characterCount() - 1), 0, u"!"_s));
    ASSERT_TRUE(coordinator()->sync().hasPending());

    // Made from the same manuscript, so the two papers differ in identity only, and a flush
    // matched by content would be caught.
    PaperDocument other(before, PaperSettings(), FileMap{}, FileMap{});
    other.requestEditorFlush();
    EXPECT_TRUE(coordinator()->sync().hasPending()) << "another paper's flush";
    EXPECT_EQ(paper->manuscript(), before);

    paper->requestEditorFlush();
    EXPECT_FALSE(coordinator()->sync().hasPending());
    EXPECT_TRUE(paper->manuscript().endsWith(u"end!"_s)) << paper->manuscript().toStdString();
}

TEST_F(ElementObserversTest, ALookAppliedReachesOnlyTheEditorsOfItsPaper)
{
    PaperSettings look = paper->settings();
    // Flips the typeface, so the new look surely differs from the paper's: serif becomes sans, and
    // anything else becomes serif. With an equal value the check after the other paper's signal
    // could not tell the two apart.
    look.typeface = look.typeface == EditorTypeface::serif ? EditorTypeface::sans : EditorTypeface::serif;

    PaperDocument other(u"Other"_s, PaperSettings{}, FileMap{}, FileMap{});
    Q_EMIT other.lookApplied(look);
    // The editor has an applied look before its paper announces one. The ASSERT also protects the
    // reads through the optional below.
    ASSERT_TRUE(coordinator()->inputs().appliedLook().has_value());
    EXPECT_NE(coordinator()->inputs().appliedLook()->typeface, look.typeface) << "another paper's";

    Q_EMIT paper->lookApplied(look);
    EXPECT_EQ(coordinator()->inputs().appliedLook()->typeface, look.typeface);
}

// Stands in for the editor's compute state and only notes resets, so no runtime is needed.
// Languages are kept in a list, which would show a repeated reset as well as a wrong one.
class CountingComputeState final : public EditorComputeState {
public:
    void resetLanguage(ComputeLanguage language) override { languages.append(language); }
    void resetAll() override { ++all; }
    QList<ComputeLanguage> languages;
    int all = 0;
};

TEST_F(ElementObserversTest, RuntimeConfigurationChangesForThisPaperRestartTheRuntime)
{
    auto state = std::make_unique<CountingComputeState>();
    // Taken before the move, after which the unique_ptr here is null. The coordinator's compute
    // part owns the state from then on, and this pointer is good for as long as that part keeps
    // it.
    CountingComputeState* counts = state.get();
    coordinator()->compute().setComputeState(std::move(state));
    QList<ComputeLanguage> told;
    QObject::connect(coordinator(), &MarkdownTextViewCoordinator::computeRuntimeChanged,
        [&told](ComputeLanguage language) { told.append(language); });

    // The paper's own change restarts its language and tells the editor's
    // code support; a change for every paper restarts the whole runtime.
    coordinator()->runtimeConfigurationChanged(ComputeLanguage::r);
    // Without an object the change names no language and counts for the whole runtime. It raises
    // the count of full resets to 1 but adds nothing to the languages reset or to those told to
    // the code support.
    post(notifications::paperComputeRuntimeConfigurationChanged, {}, {});
    EXPECT_EQ(counts->languages, QList<ComputeLanguage>{ComputeLanguage::r});
    EXPECT_EQ(counts->all, 1);
    EXPECT_EQ(told, QList<ComputeLanguage>{ComputeLanguage::r});
}

TEST_F(ElementObserversTest, UndoOfThisEditorRenumbersAndSchedulesASync)
{
    RecordingProviders renumbering;
    renumbering.registerAs<ElementRenumbering>(controller);
    const auto renumbered = [&renumbering] { return int(renumbering.calls.count(u"renumber"_s)); };
    ASSERT_TRUE(text()->replaceText(int(document().characterCount() - 1), 0, u"x"_s));
    // Writes the inserted "x" out, so that no sync is pending before the undo. A pending one found
    // later can then only come from the undo itself.
    coordinator()->syncMarkdownNow();

    // An abstract's inner editor has an undo stack of its own.
    QTextDocument inner;
    TextUndoRecorder innerRecorder(&inner);
    // The edit runs inside the callback so that the recorder can make a step of it. Undoing that
    // step touches the inner document alone, and the editor must neither renumber nor schedule a
    // sync for it.
    innerRecorder.recordEdit(0, 0, [&] { QTextCursor(&inner).insertText(u"y"_s); });
    innerRecorder.undo();
    EXPECT_EQ(renumbered(), 0);
    EXPECT_FALSE(coordinator()->sync().hasPending());

    text()->undoRecorder().undo();
    EXPECT_EQ(renumbered(), 1);
    EXPECT_TRUE(coordinator()->sync().hasPending());
    // Redo changes the text just as undo does, so it has to renumber as well and takes the count
    // from 1 to 2.
    text()->undoRecorder().redo();
    EXPECT_EQ(renumbered(), 2);
}

// A widget standing in for a block element's view.
class HostedFigureView final : public QWidget {
public:
    using QWidget::QWidget;
};

TEST_F(ElementObserversTest, AFieldEditOfAHostedElementIsOneUndoStep)
{
    // Opened from Markdown instead of a letter pattern, because the test needs a figure with a
    // caption and text on both sides of it.
    open({}, u"Before.\n\n![Old caption](media/cat.png)\n\nAfter."_s);
    text()->elementViewHost().registerProvider(
        AttachmentKind::figure, [](const std::shared_ptr<TextAttachment>&) { return new HostedFigureView; });
    // Creates the views now. The container asserted below is what makes the figure a hosted
    // element.
    text()->elementViewHost().updateViews();
    const auto figure = std::dynamic_pointer_cast<FigureTextAttachment>(attachmentSpelled(u'F'));
    ASSERT_NE(figure, nullptr);
    ASSERT_NE(coordinator()->observers().elementContainer(figure), nullptr);
    const QString before = paper->manuscript();

    // Only a hosted element begins a field edit.
    request(ElementAction::fieldEditingBegan, makeForeign(u'F'));
    // Has to come before the caption changes: the undo step needs the state from before the edit,
    // and after the change below the old caption would be lost.
    request(ElementAction::fieldEditingBegan, figure);
    // Changes the attachment directly, as an element view would, and then reports the edit and its
    // end. The end closes the step and writes the Markdown, so the manuscript can be read at once.
    figure->figureAlt = u"A new caption"_s;
    request(ElementAction::figureCaptionEdited, figure);
    request(ElementAction::figureCaptionEditingEnded, figure);

    const QString after = paper->manuscript();
    EXPECT_NE(after, before);
    EXPECT_TRUE(after.contains(u"A new caption"_s)) << after.toStdString();
    ASSERT_TRUE(text()->undoRecorder().canUndo());
    EXPECT_EQ(text()->undoRecorder().undoStack()->undoText(), u"Edit Caption"_s);

    // The step holds the figure alone: the text around it keeps its place.
    text()->undoRecorder().undo();
    // An undo only schedules the sync, so the manuscript is brought up to date by hand before the
    // comparison.
    coordinator()->syncMarkdownNow();
    EXPECT_EQ(paper->manuscript(), before);
    text()->undoRecorder().redo();
    coordinator()->syncMarkdownNow();
    EXPECT_EQ(paper->manuscript(), after);

    // An edit that changes nothing leaves no step.
    text()->undoRecorder().removeAllActions();
    // Looked up anew in the text after the undo and redo, and hosted again through updateViews(),
    // since an element without a view begins no field edit and the check would pass for the wrong
    // reason.
    const auto again = attachmentSpelled(u'F');
    text()->elementViewHost().updateViews();
    request(ElementAction::fieldEditingBegan, again);
    request(ElementAction::figureCaptionEditingEnded, again);
    EXPECT_FALSE(text()->undoRecorder().canUndo());
}

TEST_F(ElementObserversTest, AGoneEditorHearsNothing)
{
    editor.reset();
    // Runs the event loop for a moment so that deletions put off until then are done before the
    // observers are looked for.
    spin(std::chrono::milliseconds(20));
    EXPECT_FALSE(
        NotificationCenter::defaultCenter().hasObservers(notifications::paperComputeRuntimeConfigurationChanged));
    // A survivor would reach the editor's freed parts here.
    post(notifications::paperComputeRuntimeConfigurationChanged, u"r"_s, {});
}

} // namespace
} // namespace lumivarka
