/*
 * Runs inserting editor commands in a real editor and checks the text, the chips' formats and
 * labels, and the caret they leave. A test opens a manuscript, places the caret and goes through
 * perform, which sends the command and lets the event loop run. Commands that present a picker
 * leave a menu in the mention controller; menuTitles reads it and menuAction finds the item to
 * trigger, so the menu must be open before an item is looked up.
 */
#include "MentionFixture.h"

#include "editor/EditorCommand.h"
#include "model/ComputeCache.h"
#include "model/Supplement.h"

#include <QAction>
#include <QMenu>
#include <QPointer>

using namespace Qt::StringLiterals;
using namespace lumivarka;
using namespace lumivarka::mentiontest;

namespace {

class InlineInsertionTest : public MentionFixture {
protected:
    void perform(const EditorCommand& command)
    {
        // A failed assertion returns from perform only; the calling test goes on with the command
        // unsent.
        ASSERT_TRUE(controller.providers().provides(command.kind()));
        controller.send(command);
        // Runs the event loop for a moment, so that work queued by the command is done before the
        // test looks.
        QTest::qWait(5);
    }

    QStringList menuTitles() const
    {
        // Without a menu the list stays empty, so a picker that did not open shows up as a failed
        // comparison and not as a crash.
        QStringList titles;
        if (mentions->pickerMenu() == nullptr)
            return titles;
        for (QAction* action : mentions->pickerMenu()->actions()) {
            if (!action->isSeparator())
                titles.append(action->text());
        }
        return titles;
    }

    QAction* menuAction(const QString& title) const
    {
        // Compares the beginning only, because an item's text goes on after its title: "k" finds
        // "k   = 3". The first match in menu order wins, so a title must not also begin an earlier
        // item.
        for (QAction* action : mentions->pickerMenu()->actions()) {
            if (action->text().startsWith(title))
                return action;
        }
        return nullptr;
    }
};

} // namespace

TEST_F(InlineInsertionTest, CitationTakesABlankOnlyAfterAWord)
{
    PaperSettings settings;
    settings.references = {reference(u"doe2020"_s, u"Doe, Jane"_s, 2020, u"A"_s)};
    open(u"word\n\n(x"_s, settings);
    const struct {
        QString after; // the caret goes right after this text; empty: the start
        QString expectedAround;
    } cases[] = {
        {u"word"_s, u"word "_s + chipCharacter}, // after a word: a blank first
        {u"("_s, u"("_s + chipCharacter + u"x"_s}, // after "(": none
        {u""_s, chipCharacter + u"word"_s}, // at the start: none
    };
    for (const auto& testCase : cases) {
        // Looked up anew for each case, since the cases share one document and earlier chips have
        // moved the text. For "word" the index is 0 and the length 4, so the caret goes to 4.
        const int caret = testCase.after.isEmpty() ? 0 : int(plain().indexOf(testCase.after) + testCase.after.size());
        text()->setSelection({caret, 0});
        perform(EditorCommand::insertCitation(u"doe2020"_s));
        EXPECT_TRUE(plain().contains(testCase.expectedAround)) << plain().toStdString();
        // The caret ends right behind the chip. After "word" the blank lands at 4, the chip at 5
        // and the caret at 6, so one back is the chip with or without a blank.
        const int chip = text()->selection().location - 1;
        EXPECT_EQ(stringAttribute(formatAt(chip), TextAttribute::paperCitationKey), u"doe2020"_s);
        EXPECT_EQ(chipAt(chip)->label, u"Doe 2020"_s);
    }
}

TEST_F(InlineInsertionTest, ValueReferenceIsANeutralPillOfTheExpression)
{
    open(u"n ="_s, PaperSettings{});
    caretAtEnd();
    // No value is cached for mean(x), so the chip is labelled with the expression itself.
    perform(EditorCommand::insertValueReference(u"mean(x)"_s, ComputeLanguage::r));
    ASSERT_TRUE(plain().endsWith(u"n ="_s + chipCharacter));
    // The chip is the last character: after the three characters of "n =" it stands at 3 and the
    // caret at 4.
    const int pill = textLength(document()) - 1;
    EXPECT_EQ(stringAttribute(formatAt(pill), TextAttribute::paperValueExpression), u"mean(x)"_s);
    EXPECT_EQ(stringAttribute(formatAt(pill), TextAttribute::paperValueLanguage), u"r"_s);
    EXPECT_EQ(chipAt(pill)->label, u"mean(x)"_s);
    EXPECT_EQ(chipAt(pill)->tone, InlineChipTone::neutral);
    EXPECT_EQ(text()->selection(), (TextRange{pill + 1, 0}));
}

TEST_F(InlineInsertionTest, PickersShowTheirEmptyMessages)
{
    open(u"Nothing here"_s, PaperSettings{});
    caretAtEnd();
    perform(EditorCommand::presentValueReferencePicker());
    ASSERT_NE(mentions->pickerMenu(), nullptr);
    EXPECT_EQ(menuTitles(), QStringList{u"No values yet \u2014 assign a variable in a code cell first"_s});
    // The message is a disabled item, so it cannot be chosen and inserted.
    EXPECT_FALSE(mentions->pickerMenu()->actions().constFirst()->isEnabled());
    mentions->pickerMenu()->close();

    perform(EditorCommand::presentCrossReferencePicker());
    EXPECT_EQ(menuTitles(), QStringList{u"Nothing to reference yet \u2014 add a figure, table, or equation first"_s});
    mentions->pickerMenu()->close();
    EXPECT_EQ(plain(), u"Nothing here"_s);
}

TEST_F(InlineInsertionTest, PickerItemsInsertAtTheCaret)
{
    PaperSettings settings;
    Supplement supplement;
    supplement.slug = u"code"_s;
    supplement.title = u"Analysis code"_s;
    settings.supplements = {supplement};
    open(u"```latex\n\\sum_i x_i\n```\n\n```python\nk = 3\n```\n\nSee"_s, settings);
    // Put straight into the cache, so that the picker has a value without any code being run.
    coordinator()->core().computeCache.values.insert(ComputeCache::valueKey(ComputeLanguage::python, u"k"), u"3"_s);

    caretAtEnd();
    perform(EditorCommand::presentCrossReferencePicker());
    EXPECT_EQ(menuTitles(), (QStringList{u"Equation 1   \\sum_i x_i"_s, u"Supplement S1   Analysis code"_s}));
    menuAction(u"Equation 1"_s)->trigger();
    // Triggering the action directly does not go through the menu's own handling of clicks, so the
    // test closes the menu itself.
    mentions->pickerMenu()->close();
    ASSERT_TRUE(plain().endsWith(u"See "_s + chipCharacter));
    // The equation has no id in the manuscript; the reference still gets one, eq1.
    EXPECT_EQ(stringAttribute(formatAt(textLength(document()) - 1), TextAttribute::paperReferenceID), u"eq1"_s);

    type(u" k ="_s);
    perform(EditorCommand::presentValueReferencePicker());
    EXPECT_EQ(menuTitles(), QStringList{u"k   = 3"_s});
    menuAction(u"k"_s)->trigger();
    // No blank goes before this chip, as "=" does not end a word; after "See" above there was one.
    ASSERT_TRUE(plain().endsWith(u"k ="_s + chipCharacter));
    EXPECT_EQ(chipAt(textLength(document()) - 1)->label, u"3"_s);
    EXPECT_FALSE(mentions->mentionLocation().has_value());
}

// The value menu at the caret: one Return takes its first value; text typed
// while it shows closes it and goes into the paper.
TEST_F(InlineInsertionTest, TheValueMenuTakesASingleReturnAndLetsTypingThrough)
{
    open(u"```python\nk = 3\n```\n\nSee"_s, PaperSettings{});
    coordinator()->core().computeCache.values.insert(ComputeCache::valueKey(ComputeLanguage::python, u"k"), u"3"_s);
    caretAtEnd();
    perform(EditorCommand::presentValueReferencePicker());
    QMenu* menu = mentions->pickerMenu();
    ASSERT_NE(menu, nullptr);
    // The keys below are sent to the menu itself, so it has to be on screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    QTest::keyClick(menu, Qt::Key_Return);
    QTest::qWait(5);
    ASSERT_TRUE(plain().endsWith(chipCharacter)) << plain().toStdString();
    EXPECT_EQ(chipAt(textLength(document()) - 1)->label, u"3"_s);

    perform(EditorCommand::presentValueReferencePicker());
    menu = mentions->pickerMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    // Becomes null if closing deletes the menu, so the last check can accept a deleted menu as
    // well as a hidden one.
    const QPointer<QMenu> shown = menu;
    QTest::keyClick(menu, 'o');
    QTest::qWait(5);
    EXPECT_TRUE(plain().endsWith(chipCharacter + u"o"_s)) << plain().toStdString();
    EXPECT_TRUE(shown == nullptr || !shown->isVisible()) << "the menu gave way to the typing";
}
