// The editor's observations of element, code, package, runtime, flush and
// look notifications on a real editor: each acts for its own paper and its
// own attachments, and ignores another paper's attachments and ids.

#include "editor/ElementObservers.h"
#include "ColumnEditorFixture.h"
#include "RecordingProviders.h"
#include "editor/EditorComputeState.h"
#include "editor/EditorNotifications.h"
#include "editor/ElementNotificationEffect.h"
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

// The share of an element view in a notification: notes which attachment it
// was called for.
class RecordingEffect final : public ElementNotificationEffect {
public:
    void apply(const Notification&, const std::shared_ptr<TextAttachment>& attachment) override
    {
        calls.append(attachment);
    }
    QList<std::shared_ptr<TextAttachment>> calls;
};

class ElementObserversTest : public editortest::ColumnEditorFixture {
protected:
    void SetUp() override { open(observedBlocks); }

    void post(const QString& name, const QVariant& object, const QVariantMap& userInfo = {})
    {
        NotificationCenter::defaultCenter().post(name, object, userInfo);
    }
};

// An attachment of the same kind that belongs to no editor here, as one of
// another paper's would.
std::shared_ptr<TextAttachment> makeForeign(QChar letter)
{
    // Keep the attachment, not the document it was made in.
    auto document = editortest::documentFromPattern(QString(letter));
    return AttachmentRegistry::find(document.get())->attachment(characterFormatAt(*document, 0));
}

enum class Effect { schedulesSync, syncsNow, removesBlock, movesBlock };

struct AttachmentRow {
    const char* name;
    QString notification;
    QChar target;
    Effect effect;
};

class AttachmentRows : public ElementObserversTest, public ::testing::WithParamInterface<AttachmentRow> { };

TEST_P(AttachmentRows, ActOnTheirOwnAttachmentOnly)
{
    const AttachmentRow row = GetParam();
    const auto own = attachmentSpelled(row.target);
    ASSERT_NE(own, nullptr);
    const auto run = [&](const QVariant& object) {
        if (row.effect == Effect::syncsNow)
            coordinator()->scheduleMarkdownSync(false);
        post(row.notification, object);
    };
    const auto unchanged = [&](const char* what) {
        EXPECT_EQ(pattern(), observedBlocks) << what;
        EXPECT_EQ(coordinator()->sync().hasPending(), row.effect == Effect::syncsNow) << what;
    };

    run(elementNotificationObject(makeForeign(row.target)));
    unchanged("another paper's attachment");
    run(QVariant(u"not an attachment"_s));
    unchanged("an object that is no attachment");
    run(elementNotificationObject(own));

    switch (row.effect) {
    case Effect::schedulesSync:
        EXPECT_TRUE(coordinator()->sync().hasPending());
        EXPECT_EQ(pattern(), observedBlocks);
        break;
    case Effect::syncsNow:
        EXPECT_FALSE(coordinator()->sync().hasPending());
        break;
    case Effect::removesBlock:
        EXPECT_FALSE(pattern().contains(row.target)) << pattern().toStdString();
        EXPECT_EQ(paper->manuscript(), coordinator()->sync().lastSynced()) << "written at once";
        text()->undoRecorder().undo();
        EXPECT_EQ(pattern(), observedBlocks) << "one undo step brings it back";
        break;
    case Effect::movesBlock:
        EXPECT_NE(pattern(), observedBlocks);
        EXPECT_EQ(text()->selection().location, indexOf(row.target));
        text()->undoRecorder().undo();
        EXPECT_EQ(pattern(), observedBlocks);
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, AttachmentRows,
    ::testing::Values(
        AttachmentRow{"FigureCaptionEdited", notifications::paperFigureCaptionEdited, u'F', Effect::schedulesSync},
        AttachmentRow{"TableEdited", notifications::paperTableEdited, u'T', Effect::schedulesSync},
        AttachmentRow{"AbstractEdited", notifications::paperAbstractEdited, u'A', Effect::schedulesSync},
        AttachmentRow{"CodeSourceEdited", notifications::paperCodeSourceEdited, u'C', Effect::schedulesSync},
        AttachmentRow{"AbstractEditingEnded", notifications::paperAbstractEditingEnded, u'A', Effect::syncsNow},
        AttachmentRow{
            "FigureCaptionEditingEnded", notifications::paperFigureCaptionEditingEnded, u'F', Effect::syncsNow},
        AttachmentRow{"TableEditingEnded", notifications::paperTableEditingEnded, u'T', Effect::syncsNow},
        AttachmentRow{"AbstractRemove", notifications::paperAbstractRemove, u'A', Effect::removesBlock},
        AttachmentRow{"TableRemove", notifications::paperTableRemove, u'T', Effect::removesBlock},
        AttachmentRow{"FigureRemove", notifications::paperFigureRemove, u'F', Effect::removesBlock},
        AttachmentRow{"CodeRemoveRequested", notifications::paperCodeRemoveRequested, u'C', Effect::removesBlock},
        AttachmentRow{"ElementMoveUp", notifications::paperElementMoveUp, u'C', Effect::movesBlock},
        AttachmentRow{"ElementMoveDown", notifications::paperElementMoveDown, u'F', Effect::movesBlock}),
    [](const ::testing::TestParamInfo<AttachmentRow>& parameter) { return std::string(parameter.param.name); });

TEST_F(ElementObserversTest, ElementRequestsOfTheWrongKindAreIgnored)
{
    post(notifications::paperTableRemove, elementNotificationObject(attachmentSpelled(u'F')));
    post(notifications::paperFigureRemove, elementNotificationObject(attachmentSpelled(u'C')));
    post(notifications::paperCodeRemoveRequested, elementNotificationObject(attachmentSpelled(u'T')));
    post(notifications::paperAbstractRemove, elementNotificationObject(attachmentSpelled(u'F')));
    EXPECT_EQ(pattern(), observedBlocks);
}

TEST_F(ElementObserversTest, MovesKeepAbstractsFirst)
{
    post(notifications::paperElementMoveUp, elementNotificationObject(attachmentSpelled(u'F')));
    post(notifications::paperElementMoveDown, elementNotificationObject(attachmentSpelled(u'A')));
    EXPECT_EQ(pattern(), observedBlocks);
    EXPECT_FALSE(text()->undoRecorder().canUndo());
}

// Effects that later parts of the editor install: each hears only posts
// about its own editor's attachments or paper.
struct EffectRow {
    const char* name;
    QString notification;
    QChar target; // none: a request of the paper, by "documentID"
};

class EffectRows : public ElementObserversTest, public ::testing::WithParamInterface<EffectRow> { };

TEST_P(EffectRows, ReachTheInstalledEffectForTheirOwnEditorOnly)
{
    const EffectRow row = GetParam();
    RecordingEffect effect;
    const ProviderRegistration registration = controller.providers().addEffect(row.notification, effect);
    const QList<std::shared_ptr<TextAttachment>>& calls = effect.calls;
    const QVariantMap otherPaper{{notifications::keys::documentID, QUuid::createUuid().toString()}};
    const QVariantMap ownPaper{{notifications::keys::documentID, QVariant::fromValue(paperID())}};

    if (row.target.isNull()) {
        post(row.notification, {}, otherPaper);
        post(row.notification, {}, {});
        EXPECT_TRUE(calls.isEmpty()) << "another paper, or no paper named";
        post(row.notification, {}, ownPaper);
        ASSERT_EQ(calls.size(), 1);
        EXPECT_EQ(calls[0], nullptr);
        return;
    }
    post(row.notification, elementNotificationObject(makeForeign(row.target)));
    EXPECT_TRUE(calls.isEmpty()) << "another paper's attachment";
    const auto own = attachmentSpelled(row.target);
    post(row.notification, elementNotificationObject(own), otherPaper);
    ASSERT_EQ(calls.size(), 1) << "the attachment decides, not a documentID";
    EXPECT_EQ(calls[0], own);
}

INSTANTIATE_TEST_SUITE_P(Rows, EffectRows,
    ::testing::Values(EffectRow{"FigureReplace", notifications::paperFigureReplace, u'F'},
        EffectRow{"FigureUseCodeOutput", notifications::paperFigureUseCodeOutput, u'F'},
        EffectRow{"AbstractSetLanguage", notifications::paperAbstractSetLanguage, u'A'},
        EffectRow{"AbstractAdd", notifications::paperAbstractAdd, u'A'},
        EffectRow{"TableAddRow", notifications::paperTableAddRow, u'T'},
        EffectRow{"TableAddColumn", notifications::paperTableAddColumn, u'T'},
        EffectRow{"TableInsertRow", notifications::paperTableInsertRow, u'T'},
        EffectRow{"TableInsertColumn", notifications::paperTableInsertColumn, u'T'},
        EffectRow{"TableDeleteRow", notifications::paperTableDeleteRow, u'T'},
        EffectRow{"TableDeleteColumn", notifications::paperTableDeleteColumn, u'T'},
        EffectRow{"TableFillFromCode", notifications::paperTableFillFromCode, u'T'},
        EffectRow{"TableRefill", notifications::paperTableRefill, u'T'},
        EffectRow{"TableDetach", notifications::paperTableDetach, u'T'},
        EffectRow{"CodeSourceEdited", notifications::paperCodeSourceEdited, u'C'},
        EffectRow{"CodeUseFigure", notifications::paperCodeUseFigure, u'C'},
        EffectRow{"CodeAttachData", notifications::paperCodeAttachData, u'C'},
        EffectRow{"CodeLinkScript", notifications::paperCodeLinkScript, u'C'},
        EffectRow{"CodeUnlinkScript", notifications::paperCodeUnlinkScript, u'C'},
        EffectRow{"CodeUpdateFromScript", notifications::paperCodeUpdateFromScript, u'C'},
        EffectRow{"CodeRevealScript", notifications::paperCodeRevealScript, u'C'},
        EffectRow{"CodeOpenScript", notifications::paperCodeOpenScript, u'C'},
        EffectRow{"InstallPackages", notifications::paperInstallPackages, QChar()},
        EffectRow{"InstallDeclaredRequirements", notifications::paperInstallDeclaredRequirements, QChar()}),
    [](const ::testing::TestParamInfo<EffectRow>& parameter) { return std::string(parameter.param.name); });

TEST_F(ElementObserversTest, PackageStatusRequestsPassWithoutAPaperOrForThisPaper)
{
    RecordingEffect effect;
    const ProviderRegistration registration
        = controller.providers().addEffect(notifications::paperRequestPackageStatus, effect);
    const auto calls = [&effect] { return int(effect.calls.size()); };
    const auto request = [](std::optional<QUuid> id) {
        return QVariant::fromValue(PackageStatusRequest{id, u"python"_s, false});
    };
    post(notifications::paperRequestPackageStatus, request(QUuid::createUuid()));
    EXPECT_EQ(calls(), 0) << "another paper's request";
    post(notifications::paperRequestPackageStatus, request(paperID()));
    post(notifications::paperRequestPackageStatus, request(std::nullopt));
    post(notifications::paperRequestPackageStatus, QVariant(u"anything"_s));
    EXPECT_EQ(calls(), 3) << "this paper's, no paper's, and no request (Python and R refresh)";
}

TEST_F(ElementObserversTest, FlushWritesPendingTextForThisPaperOrEveryPaper)
{
    const QString before = paper->manuscript();
    ASSERT_TRUE(coordinator()->replaceProgrammatically(int(document().characterCount() - 1), 0, u"!"_s));
    ASSERT_TRUE(coordinator()->sync().hasPending());

    post(notifications::paperFlushPendingEdits, {},
        {{notifications::keys::documentID, QVariant::fromValue(QUuid::createUuid())}});
    EXPECT_TRUE(coordinator()->sync().hasPending()) << "another paper's flush";
    EXPECT_EQ(paper->manuscript(), before);

    post(notifications::paperFlushPendingEdits, {});
    EXPECT_FALSE(coordinator()->sync().hasPending()) << "a flush without a paper reaches every editor";
    EXPECT_TRUE(paper->manuscript().endsWith(u"end!"_s)) << paper->manuscript().toStdString();
}

TEST_F(ElementObserversTest, RenderLookNowNeedsThisPapersID)
{
    PaperSettings look = paper->settings();
    look.typeface = look.typeface == EditorTypeface::serif ? EditorTypeface::sans : EditorTypeface::serif;
    const QVariant settings = QVariant::fromValue(look);

    post(notifications::paperRenderLookNow, {}, {{notifications::keys::settings, settings}});
    post(notifications::paperRenderLookNow, {},
        {{notifications::keys::documentID, QVariant::fromValue(QUuid::createUuid())},
            {notifications::keys::settings, settings}});
    ASSERT_TRUE(coordinator()->inputs().appliedLook().has_value());
    EXPECT_NE(coordinator()->inputs().appliedLook()->typeface, look.typeface) << "no id, or another paper's";

    post(notifications::paperRenderLookNow, {},
        {{notifications::keys::documentID, QVariant::fromValue(paperID())}, {notifications::keys::settings, settings}});
    EXPECT_EQ(coordinator()->inputs().appliedLook()->typeface, look.typeface);
}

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
    CountingComputeState* counts = state.get();
    coordinator()->compute().setComputeState(std::move(state));
    const QVariantMap other{{notifications::keys::documentID, QUuid::createUuid().toString()}};
    const QVariantMap own{{notifications::keys::documentID, paperID().toString()}};

    post(notifications::paperComputeRuntimeConfigurationChanged, u"r"_s, other);
    EXPECT_TRUE(counts->languages.isEmpty());
    post(notifications::paperComputeRuntimeConfigurationChanged, u"r"_s, own);
    post(notifications::paperComputeRuntimeConfigurationChanged, {}, {});
    EXPECT_EQ(counts->languages, QList<ComputeLanguage>{ComputeLanguage::r});
    EXPECT_EQ(counts->all, 1);
}

TEST_F(ElementObserversTest, UndoOfThisEditorRenumbersAndSchedulesASync)
{
    RecordingProviders renumbering;
    renumbering.registerAs<ElementRenumbering>(controller);
    const auto renumbered = [&renumbering] { return int(renumbering.calls.count(u"renumber"_s)); };
    ASSERT_TRUE(text()->replaceText(int(document().characterCount() - 1), 0, u"x"_s));
    coordinator()->syncMarkdownNow();

    // An abstract's inner editor has an undo stack of its own.
    QTextDocument inner;
    TextUndoRecorder innerRecorder(&inner);
    innerRecorder.recordEdit(0, 0, [&] { QTextCursor(&inner).insertText(u"y"_s); });
    innerRecorder.undo();
    EXPECT_EQ(renumbered(), 0);
    EXPECT_FALSE(coordinator()->sync().hasPending());

    text()->undoRecorder().undo();
    EXPECT_EQ(renumbered(), 1);
    EXPECT_TRUE(coordinator()->sync().hasPending());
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
    open({}, u"Before.\n\n![Old caption](media/cat.png)\n\nAfter."_s);
    text()->elementViewHost().registerProvider(
        AttachmentKind::figure, [](const std::shared_ptr<TextAttachment>&) { return new HostedFigureView; });
    text()->elementViewHost().updateViews();
    const auto figure = std::dynamic_pointer_cast<FigureTextAttachment>(attachmentSpelled(u'F'));
    ASSERT_NE(figure, nullptr);
    ASSERT_NE(coordinator()->observers().elementContainer(figure), nullptr);
    const QString before = paper->manuscript();

    // Only a hosted element begins a field edit.
    post(notifications::paperElementFieldEditingBegan, elementNotificationObject(makeForeign(u'F')));
    post(notifications::paperElementFieldEditingBegan, elementNotificationObject(figure));
    figure->figureAlt = u"A new caption"_s;
    post(notifications::paperFigureCaptionEdited, elementNotificationObject(figure));
    post(notifications::paperFigureCaptionEditingEnded, elementNotificationObject(figure));

    const QString after = paper->manuscript();
    EXPECT_NE(after, before);
    EXPECT_TRUE(after.contains(u"A new caption"_s)) << after.toStdString();
    ASSERT_TRUE(text()->undoRecorder().canUndo());
    EXPECT_EQ(text()->undoRecorder().undoStack()->undoText(), u"Edit Caption"_s);

    // The step holds the figure alone: the text around it keeps its place.
    text()->undoRecorder().undo();
    coordinator()->syncMarkdownNow();
    EXPECT_EQ(paper->manuscript(), before);
    text()->undoRecorder().redo();
    coordinator()->syncMarkdownNow();
    EXPECT_EQ(paper->manuscript(), after);

    // An edit that changes nothing leaves no step.
    text()->undoRecorder().removeAllActions();
    const auto again = attachmentSpelled(u'F');
    text()->elementViewHost().updateViews();
    post(notifications::paperElementFieldEditingBegan, elementNotificationObject(again));
    post(notifications::paperFigureCaptionEditingEnded, elementNotificationObject(again));
    EXPECT_FALSE(text()->undoRecorder().canUndo());
}

TEST_F(ElementObserversTest, AGoneEditorHearsNothing)
{
    RecordingEffect effect;
    const ProviderRegistration registration
        = controller.providers().addEffect(notifications::paperInstallPackages, effect);
    const QUuid id = paperID();
    editor.reset();
    spin(std::chrono::milliseconds(20));
    post(notifications::paperInstallPackages, {}, {{notifications::keys::documentID, QVariant::fromValue(id)}});
    EXPECT_TRUE(effect.calls.isEmpty());
}

} // namespace
} // namespace lumivarka
