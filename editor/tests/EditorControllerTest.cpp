#include "editor/EditorController.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <functional>

namespace lumivarka {
namespace {

using namespace Qt::StringLiterals;

struct ObservedCase {
    const char* name;
    std::function<void(EditorController&)> setToCurrent;
    std::function<void(EditorController&)> setToOther;
    void (EditorController::*signal)();

    friend void PrintTo(const ObservedCase& row, std::ostream* out) { *out << row.name; }
};

class ObservedPropertyTest : public ::testing::TestWithParam<ObservedCase> { };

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
    controller.setFindCurrent(3);
    controller.setFindTotal(7);

    controller.navigateFind(FindDirection::next);

    EXPECT_EQ(controller.findCurrent(), 0);
    EXPECT_EQ(controller.findTotal(), 0);
}

TEST(EditorControllerTest, FindAsksTheEditorWithTheKeptQuery)
{
    EditorController controller;
    QString askedQuery;
    std::optional<FindDirection> askedDirection = FindDirection::next;
    controller.findNavigate = [&](const QString& query, std::optional<FindDirection> direction) {
        askedQuery = query;
        askedDirection = direction;
        return FindResult{2, 5};
    };
    controller.setFindQuery(u"value"_s);

    controller.navigateFind(std::nullopt);

    EXPECT_EQ(askedQuery, u"value"_s);
    EXPECT_FALSE(askedDirection.has_value());
    EXPECT_EQ(controller.findCurrent(), 2);
    EXPECT_EQ(controller.findTotal(), 5);
}

TEST(EditorControllerTest, DismissingFindKeepsTheQueryAndAlwaysTellsTheEditor)
{
    EditorController controller;
    int dismissed = 0;
    controller.findDismissed = [&] { ++dismissed; };
    controller.setFindQuery(u"alpha"_s);
    controller.setIsFindPresented(true);
    QSignalSpy totals(&controller, &EditorController::findTotalChanged);

    controller.dismissFind();

    EXPECT_FALSE(controller.isFindPresented());
    EXPECT_EQ(controller.findQuery(), u"alpha"_s);
    EXPECT_EQ(dismissed, 1) << "even with the counts already 0";
    EXPECT_EQ(totals.count(), 0);
}

TEST(EditorControllerTest, CommandsGoToTheEditorOnlyWhenOneIsAttached)
{
    EditorController controller;
    controller.send(EditorCommand::bold()); // no editor: dropped without harm

    QList<EditorCommand> received;
    controller.perform = [&](const EditorCommand& command) { received.append(command); };
    controller.send(EditorCommand::setHeading(2));

    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received.first(), EditorCommand::setHeading(2));
    EXPECT_NE(received.first(), EditorCommand::setHeading(std::nullopt));
}

TEST(EditorCommandTest, CasesAreNumberedAndOnlyTheStyleCommandsCarryAStyle)
{
    struct Row {
        EditorCommand command;
        int number;
        std::optional<InlineStyle> style;
    };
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
    EXPECT_FALSE(EditorCommand::plain(EditorCommandKind::setHeading).has_value());
    EXPECT_EQ(EditorCommand::plain(EditorCommandKind::addComment), EditorCommand::addComment());
}

} // namespace
} // namespace lumivarka
