/*
 * Checks the editor controller without a real editor: a fake one records what reaches it and gives
 * fixed answers, and recording providers fill the routes that some commands need. Values set on
 * the controller are announced only when they change, while commands and searches go on to the
 * attached editor. Much of the testing is about lifetimes: editors, providers and registration
 * receipts are destroyed or replaced in varying order, and the controller has to let go of the
 * right one. The last test looks at commands on their own, at their numbers, styles and equality.
 */
#include "editor/EditorController.h"

#include "RecordingProviders.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <functional>
#include <memory>

namespace lumivarka {
namespace {

using namespace Qt::StringLiterals;

// An editor as the controller sees it, recording what reaches it.
class FakeEditor final : public QObject, public EditorCommandTarget {
public:
    void performEditorCommand(const EditorCommand& command) override { received.append(command); }
    // The fixed answer 2 of 5 differs from the counts set by hand in the tests, so seeing it in
    // the controller proves that it came from the editor.
    FindResult navigateFind(const QString& query, std::optional<FindDirection> direction) override
    {
        askedQuery = query;
        askedDirection = direction;
        return FindResult{2, 5};
    }
    void findDidDismiss() override { ++dismissed; }
    FindResult replaceFind(const QString&, const QString&, bool) override { return {}; }
    QStringList variableNames(ComputeLanguage) const override { return {u"x"_s}; }
    void markDocumentEdited() override { ++editedMarks; }

    QList<EditorCommand> received;
    QString askedQuery;
    // Starts as next, so that an empty optional afterwards proves that navigateFind was called
    // without a direction.
    std::optional<FindDirection> askedDirection = FindDirection::next;
    int dismissed = 0;
    int editedMarks = 0;
};

// setToCurrent writes the value a new controller already has, and setToOther a different one. A
// new row must keep to this, or the signal counts of the test do not hold.
struct ObservedCase {
    const char* name;
    std::function<void(EditorController&)> setToCurrent;
    std::function<void(EditorController&)> setToOther;
    void (EditorController::*signal)();

    friend void PrintTo(const ObservedCase& row, std::ostream* out) { *out << row.name; }
};

class ObservedPropertyTest : public ::testing::TestWithParam<ObservedCase> { };

// The writes go in order: the same value, a new value, the new value again. The last one catches a
// setter that compares with the initial value instead of the current one.
TEST_P(ObservedPropertyTest, NotifiesOnlyWhenTheValueChanges)
{
    const ObservedCase& param = GetParam();
    EditorController controller;
    QSignalSpy spy(&controller, param.signal);

    param.setToCurrent(controller);
    EXPECT_EQ(spy.count(), 0) << "an unchanged value notifies nobody";
    param.setToOther(controller);
    EXPECT_EQ(spy.count(), 1);
    param.setToOther(controller);
    EXPECT_EQ(spy.count(), 1) << "writing the new value again notifies nobody";
}

// The row's name becomes part of the test name, so it has to be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(EveryObservedField, ObservedPropertyTest,
    ::testing::Values(ObservedCase{"isTyping", [](EditorController& c) { c.setIsTyping(false); },
                          [](EditorController& c) { c.setIsTyping(true); }, &EditorController::isTypingChanged},
        ObservedCase{"isEmpty", [](EditorController& c) { c.setIsEmpty(true); },
            [](EditorController& c) { c.setIsEmpty(false); }, &EditorController::isEmptyChanged},
        ObservedCase{"activeStyles", [](EditorController& c) { c.setActiveStyles({}); },
            [](EditorController& c) { c.setActiveStyles(InlineStyle::bold()); },
            &EditorController::activeStylesChanged},
        ObservedCase{"activeHeadingLevel", [](EditorController& c) { c.setActiveHeadingLevel(std::nullopt); },
            [](EditorController& c) { c.setActiveHeadingLevel(2); }, &EditorController::activeHeadingLevelChanged},
        ObservedCase{"activeListKind", [](EditorController& c) { c.setActiveListKind(std::nullopt); },
            [](EditorController& c) { c.setActiveListKind(ListKind::ordered); },
            &EditorController::activeListKindChanged},
        ObservedCase{"pendingCommentAnchor", [](EditorController& c) { c.setPendingCommentAnchor(std::nullopt); },
            [](EditorController& c) {
                c.setPendingCommentAnchor(MarkdownRange{3, 9});
            },
            &EditorController::pendingCommentAnchorChanged},
        ObservedCase{"findQuery", [](EditorController& c) { c.setFindQuery(QString()); },
            [](EditorController& c) { c.setFindQuery(u"cell"_s); }, &EditorController::findQueryChanged},
        ObservedCase{"wantsCitationPicker", [](EditorController& c) { c.setWantsCitationPicker(false); },
            [](EditorController& c) { c.setWantsCitationPicker(true); },
            &EditorController::wantsCitationPickerChanged}),
    [](const ::testing::TestParamInfo<ObservedCase>& row) { return std::string(row.param.name); });

TEST(EditorControllerTest, ACommentRevealWithANewTokenIsANewRequest)
{
    EditorController controller;
    QSignalSpy spy(&controller, &EditorController::commentRevealChanged);
    // The ids alone are not enough: asking for the same comment again has to be heard again, and
    // only a new token makes the value differ.
    const CommentReveal first{{u"t1"_s}, QUuid::createUuid()};

    controller.setCommentReveal(first);
    controller.setCommentReveal(first);
    EXPECT_EQ(spy.count(), 1) << "same ids and token";
    controller.setCommentReveal(CommentReveal{{u"t1"_s}, QUuid::createUuid()});
    EXPECT_EQ(spy.count(), 2) << "same ids, new token";
}

TEST(EditorControllerTest, FindWithoutAnEditorReportsNoMatches)
{
    EditorController controller;
    // Counts as left by an earlier search are set by hand, so the zeros below must have been
    // written by navigateFind.
    controller.setFindCurrent(3);
    controller.setFindTotal(7);

    controller.navigateFind(FindDirection::next);

    EXPECT_EQ(controller.findCurrent(), 0);
    EXPECT_EQ(controller.findTotal(), 0);
}

TEST(EditorControllerTest, FindAsksTheEditorWithTheKeptQuery)
{
    EditorController controller;
    FakeEditor editor;
    // The fake is passed twice because it is both the QObject and the command target.
    controller.attachEditor(&editor, &editor);
    controller.setFindQuery(u"value"_s);

    controller.navigateFind(std::nullopt);

    EXPECT_EQ(editor.askedQuery, u"value"_s);
    EXPECT_FALSE(editor.askedDirection.has_value());
    EXPECT_EQ(controller.findCurrent(), 2);
    EXPECT_EQ(controller.findTotal(), 5);
}

TEST(EditorControllerTest, DismissingFindKeepsTheQueryAndAlwaysTellsTheEditor)
{
    EditorController controller;
    FakeEditor editor;
    controller.attachEditor(&editor, &editor);
    controller.setFindQuery(u"alpha"_s);
    controller.setIsFindPresented(true);
    // The spy starts after the setup. The total is 0 already, so dismissing must not announce it,
    // yet the editor is still told.
    QSignalSpy totals(&controller, &EditorController::findTotalChanged);

    controller.dismissFind();

    EXPECT_FALSE(controller.isFindPresented());
    EXPECT_EQ(controller.findQuery(), u"alpha"_s);
    EXPECT_EQ(editor.dismissed, 1) << "even with the counts already 0";
    EXPECT_EQ(totals.count(), 0);
}

TEST(EditorControllerTest, CommandsGoToTheEditorOnlyWhenOneIsAttached)
{
    EditorController controller;
    controller.send(EditorCommand::bold()); // no editor: dropped without harm
    EXPECT_TRUE(controller.variableNames(ComputeLanguage::python).isEmpty());
    controller.navigateFind(FindDirection::next);
    EXPECT_EQ(controller.findTotal(), 0);

    // Kept on the heap so that it can be destroyed in the middle of the test while the controller
    // lives on.
    auto editor = std::make_unique<FakeEditor>();
    controller.attachEditor(editor.get(), editor.get());
    controller.send(EditorCommand::setHeading(2));
    controller.markDocumentEdited();

    ASSERT_EQ(editor->received.size(), 1);
    EXPECT_EQ(editor->received.first(), EditorCommand::setHeading(2));
    // Equality includes the argument: level 2 and no level are the same kind of command but not
    // equal.
    EXPECT_NE(editor->received.first(), EditorCommand::setHeading(std::nullopt));
    EXPECT_EQ(controller.variableNames(ComputeLanguage::python), QStringList{u"x"_s});
    EXPECT_EQ(editor->editedMarks, 1);

    // A destroyed editor is let go without detaching.
    editor.reset();
    // This turns false through the destruction of the QObject alone, so the calls below do not
    // reach a dangling pointer.
    EXPECT_FALSE(controller.hasEditor());
    controller.send(EditorCommand::bold());
    EXPECT_TRUE(controller.variableNames(ComputeLanguage::python).isEmpty());
}

TEST(EditorControllerTest, ANewerEditorReplacesTheOlderAndOnlyTheAttachedOneDetaches)
{
    EditorController controller;
    FakeEditor older;
    FakeEditor newer;
    controller.attachEditor(&older, &older);
    controller.attachEditor(&newer, &newer);
    controller.detachEditor(&older); // gone late: must not take the newer one along
    controller.send(EditorCommand::bold());
    EXPECT_TRUE(older.received.isEmpty());
    EXPECT_EQ(newer.received.size(), 1);

    // The call that had no effect for the older editor works here, because this one is the editor
    // attached now.
    controller.detachEditor(&newer);
    EXPECT_FALSE(controller.hasEditor());
}

// Every command of the list: the ones the editor carries out itself are
// there as soon as an editor is; the others only while their provider is
// registered, and no longer once it is gone.
TEST(EditorControllerTest, EveryCommandIsPerformableExactlyWhenItsProviderIsRegistered)
{
    EditorController controller;
    FakeEditor editor;
    // Casting the numbers relies on the kinds counting from 0 without gaps up to
    // editorCommandCaseCount. A command added within that range is covered without a change here.
    for (int number = 0; number < editorCommandCaseCount; ++number)
        EXPECT_FALSE(controller.canPerform(EditorCommandKind(number))) << "no editor: " << number;

    controller.attachEditor(&editor, &editor);
    QList<EditorCommandKind> needProviders;
    for (int number = 0; number < editorCommandCaseCount; ++number) {
        const auto kind = EditorCommandKind(number);
        if (providerKind(kind).has_value())
            needProviders.append(kind);
        EXPECT_EQ(controller.canPerform(kind), !providerKind(kind).has_value()) << "no providers: " << number;
    }
    // A fixed number beside the computed list: the loop would agree with providerKind even if a
    // command moved to or from a provider by mistake, but this count would not.
    EXPECT_EQ(needProviders.size(), 15) << "outline, scrolling, insertions, inline math and pickers";

    // Begins after attachEditor, so that only the providers are counted: six signals when they
    // come and six more when they go, 12 in all.
    QSignalSpy changes(&controller, &EditorController::capabilitiesChanged);
    {
        // The inner scope ends the providers' life while the controller goes on, and their
        // registrations end with them.
        RecordingProviders providers;
        providers.registerCommandProviders(controller);
        EXPECT_EQ(changes.count(), 6);
        for (int number = 0; number < editorCommandCaseCount; ++number)
            EXPECT_TRUE(controller.canPerform(EditorCommandKind(number))) << "with providers: " << number;
    }
    EXPECT_EQ(changes.count(), 12) << "each provider went with its owner";
    for (const EditorCommandKind kind : needProviders)
        EXPECT_FALSE(controller.canPerform(kind)) << "provider gone: " << int(kind);
}

TEST(EditorControllerTest, AProviderIsReplacedByANewerOneAndAnOldReceiptLeavesTheNewerInPlace)
{
    EditorController controller;
    RecordingProviders first;
    RecordingProviders second;
    // A receipt stands for its own registration, not for the place it fills. Resetting this one
    // later must leave the place alone, because second has taken it by then.
    ProviderRegistration firstReceipt = controller.providers().add<PickerProvider>(first);
    ProviderRegistration secondReceipt = controller.providers().add<PickerProvider>(second);
    EXPECT_EQ(controller.providers().get<PickerProvider>(), &second);

    firstReceipt.reset();
    EXPECT_EQ(controller.providers().get<PickerProvider>(), &second);
    ProviderRegistration moved = std::move(secondReceipt);
    // Reading the receipt after the move is intended: it must be inactive, so that it cannot end
    // the registration that the other one now holds.
    EXPECT_FALSE(secondReceipt.isActive());
    EXPECT_EQ(controller.providers().get<PickerProvider>(), &second) << "moving the receipt keeps the provider";
    moved.reset();
    EXPECT_EQ(controller.providers().get<PickerProvider>(), nullptr);
}

TEST(EditorControllerTest, AReceiptOutlivingItsRegistryDoesNothing)
{
    RecordingProviders providers;
    // Declared outside the controller's scope, so it outlives the registry it comes from.
    ProviderRegistration receipt;
    {
        EditorController controller;
        receipt = controller.providers().add<PickerProvider>(providers);
        EXPECT_TRUE(receipt.isActive());
    }
    EXPECT_FALSE(receipt.isActive());
    // Resetting must not reach into the registry, which no longer exists.
    receipt.reset();
}

TEST(EditorCommandTest, CasesAreNumberedAndOnlyTheStyleCommandsCarryAStyle)
{
    struct Row {
        EditorCommand command;
        int number;
        std::optional<InlineStyle> style;
    };
    // The numbers are written out so that reordering the cases shows up as a failure. The four
    // style commands take 11 to 14, and their neighbours 10 and 15 have no style.
    const QList<Row> rows{
        {EditorCommand::restructure(StructureOp{StructureOp::Rename{1, u"Methods"_s}}), 0, std::nullopt},
        {EditorCommand::listNumbering(ListNumbering::startAt(4)), 2, std::nullopt},
        {EditorCommand::insertImage(u"media/a.png"_s, u"A"_s, std::nullopt), 6, std::nullopt},
        {EditorCommand::scrollToComment(MarkdownRange{1, 4}), 10, std::nullopt},
        {EditorCommand::bold(), 11, InlineStyle::bold()},
        {EditorCommand::italic(), 12, InlineStyle::italic()},
        {EditorCommand::underline(), 13, InlineStyle::underline()},
        {EditorCommand::inlineCode(), 14, InlineStyle::code()},
        {EditorCommand::bulletList(), 15, std::nullopt},
        {EditorCommand::focusBody(), 25, std::nullopt},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(int(row.command.kind()), row.number);
        EXPECT_EQ(inlineStyle(row.command), row.style) << row.number;
    }
    // plain builds a command from its kind alone. setHeading also carries a level, so it gives
    // nothing; addComment has no argument and gives the same command as its own factory.
    EXPECT_FALSE(EditorCommand::plain(EditorCommandKind::setHeading).has_value());
    EXPECT_EQ(EditorCommand::plain(EditorCommandKind::addComment), EditorCommand::addComment());
}

} // namespace
} // namespace lumivarka
