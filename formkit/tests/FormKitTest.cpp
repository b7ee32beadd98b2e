/*
 * Builds the form kit's rows, buttons and controls, drives them with synthetic clicks and key
 * presses, and checks the geometry, fonts, texts and signals that result. Variants of one rule sit
 * in small case tables that a loop runs through, while signal spies count what a user's action
 * reports. Widgets are shown before a test relies on their laid-out size, and animated values are
 * waited for with spinUntil before their end state is compared. The tests build their own widgets;
 * the state they share is MotionPreference::shared(), which the button test changes and then sets
 * back.
 */
#include "formkit/CapsuleSegmentedControl.h"
#include "formkit/FormDivider.h"
#include "formkit/FormGroupStyle.h"
#include "formkit/FormSectionHeader.h"
#include "formkit/GroupAddRow.h"
#include "formkit/InsetGroup.h"
#include "formkit/LabeledFieldRow.h"
#include "formkit/MenuRow.h"
#include "formkit/PaperMotion.h"
#include "formkit/RowIconButton.h"
#include "formkit/SearchField.h"
#include "formkit/ToggleRow.h"
#include "platform/DesktopMotionSetting.h"
#include "platform/PreferencesStore.h"
#include "testing/Waiting.h"

#include <QAbstractButton>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace lumivarka {
namespace {

TEST(FormGroupStyle, NearestSettingWinsAndBoxedIsTheDefault)
{
    QWidget window;
    auto* pane = new QWidget(&window);
    auto* inner = new QWidget(pane);
    auto* header = new FormSectionHeader(u"Length"_s, inner);
    EXPECT_EQ(formGroupStyle(header), FormGroupStyle::boxed);

    // The style is set after the header was built and two levels above it, with nothing set on
    // inner between them. The font and margins are read with no event loop in between, so the
    // header has to restyle before the setter returns.
    setFormGroupStyle(pane, FormGroupStyle::flat);
    EXPECT_EQ(formGroupStyle(header), FormGroupStyle::flat);
    EXPECT_EQ(header->font().pointSizeF(), 13);
    EXPECT_EQ(header->contentsMargins(), QMargins(12, 0, 12, 2));

    // Inner is nearer to the header than pane, so its boxed setting hides the flat one, which
    // stays in place on pane.
    setFormGroupStyle(inner, FormGroupStyle::boxed);
    EXPECT_EQ(formGroupStyle(header), FormGroupStyle::boxed);
    EXPECT_EQ(header->font().pointSizeF(), 11.5);
    EXPECT_EQ(header->contentsMargins(), QMargins(1, 0, 1, 4));

    // A header moved out of the boxed container takes the flat look it now sits in.
    header->setParent(pane);
    EXPECT_EQ(header->font().pointSizeF(), 13);
}

TEST(FormGroupStyle, DividersAreInsetByStyle)
{
    QWidget pane;
    auto* layout = new QVBoxLayout(&pane);
    auto* group = new InsetGroup(&pane);
    layout->addWidget(group);
    group->addRow(new QLabel(u"one"_s));
    group->addRow(new QLabel(u"two"_s));
    pane.resize(300, 100);
    // Showing the pane runs its layout, which gives the divider the width that the table below
    // reads.
    pane.show();
    auto* divider = group->findChild<FormDivider*>();
    ASSERT_NE(divider, nullptr);
    EXPECT_EQ(group->findChildren<FormDivider*>().size(), 1) << "a divider goes between rows only";

    // A boxed line starts 12 in and runs to the divider's right edge, a flat one also stops 12
    // short of it. For a divider 276 wide the lines end at 276 and 264.
    const struct {
        FormGroupStyle style;
        double left, right;
    } cases[] = {
        {FormGroupStyle::boxed, 12, double(divider->width())},
        {FormGroupStyle::flat, 12, divider->width() - 12.0},
    };
    for (const auto& c : cases) {
        // Both styles are applied in turn to the same shown pane, so the line and the mask must
        // follow a later change and not just the style at construction.
        setFormGroupStyle(&pane, c.style);
        EXPECT_EQ(divider->line().x1(), c.left);
        EXPECT_EQ(divider->line().x2(), c.right);
        // A widget without a mask returns an empty region, so this asks for a mask when boxed and
        // for its removal when flat.
        EXPECT_EQ(group->mask().isEmpty(), c.style == FormGroupStyle::flat) << "boxed rows are clipped";
    }
}

TEST(ToggleRow, LockingShowsTheNoteAndDisablesTheSwitch)
{
    // The note needs both a lock and a text: an unlocked row keeps its note hidden, and a lock
    // without a text shows no empty note. The switch depends on the lock alone.
    const struct {
        bool locked;
        QString note;
        bool noteShown, switchEnabled;
    } cases[] = {
        {false, u"Set by the brand"_s, false, true},
        {true, QString(), false, false},
        {true, u"Set by the brand"_s, true, false},
    };
    for (const auto& c : cases) {
        ToggleRow row(u"Line numbers"_s);
        row.setLocked(c.locked, c.note);
        // These rows are never shown, so isVisible() would be false for every case; isHidden()
        // tells whether the label itself was hidden.
        EXPECT_EQ(!row.noteLabel()->isHidden(), c.noteShown) << c.locked << c.note.toStdString();
        EXPECT_EQ(row.toggle()->isEnabled(), c.switchEnabled);
    }

    QWidget ancestor;
    auto* row = new ToggleRow(u"Line numbers"_s, &ancestor);
    ancestor.setEnabled(false);
    // Unlocking comes after the ancestor was disabled, because this is the call that could turn
    // the switch back on by itself.
    row->setLocked(false);
    EXPECT_FALSE(row->toggle()->isEnabled()) << "a disabled ancestor keeps the switch disabled";

    ToggleRow live(u"Line numbers"_s);
    live.resize(300, 40);
    live.show();
    QSignalSpy toggled(&live, &ToggleRow::toggled);
    QTest::mouseClick(live.toggle(), Qt::LeftButton);
    ASSERT_EQ(toggled.size(), 1);
    EXPECT_TRUE(toggled[0][0].toBool());
    // The click left the switch on, so this is a real change of value, and the count staying at 1
    // shows that the setter does not emit.
    live.setOn(false);
    EXPECT_EQ(toggled.size(), 1) << "a value from outside is no edit";
}

TEST(LabeledFieldRow, MultilineGrowsToFourLinesAndLabelsNeverWrap)
{
    LabeledFieldRow row(u"Affiliation"_s, u"Institution"_s, {.labelWidth = 60, .multiline = true});
    row.resize(320, 200);
    row.show();
    auto* field = qobject_cast<QPlainTextEdit*>(row.field());
    // The cast gives null for any other class, so this also checks that the multiline option makes
    // a plain text edit.
    ASSERT_NE(field, nullptr);
    const int oneLine = field->height();
    QStringList lines;
    for (int n = 1; n <= 6; ++n) {
        lines.append(u"line %1"_s.arg(n));
        row.setValue(lines.join(u'\n'));
        // Two points of the height are fixed and the rest is repeated for each line, up to four.
        // With a one-line height of 20, three lines make 18 * 3 + 2 = 56, and four, five or six
        // all make 74.
        const int expected = std::min(n, 4);
        EXPECT_EQ(field->height(), (oneLine - 2) * expected + 2) << n << " lines";
    }

    LabeledFieldRow single(u"A label far wider than its column"_s, QString(), {.labelWidth = 40});
    // The column is 40 wide, but a longer label raises its own minimum width instead of wrapping.
    EXPECT_GT(single.label()->minimumWidth(), 40);
    EXPECT_FALSE(single.label()->wordWrap());
    QSignalSpy edited(&single, &LabeledFieldRow::valueEdited);
    single.show();
    QTest::keyClicks(single.field(), u"x"_s);
    // One key press gives one signal, which carries the field's whole text.
    ASSERT_EQ(edited.size(), 1);
    EXPECT_EQ(edited[0][0].toString(), u"x"_s);
    EXPECT_NE(qobject_cast<QLineEdit*>(single.field()), nullptr);
}

TEST(FormButtons, TheWholeFrameIsClickable)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    // The buttons are made without a parent; adding them to the layout makes them children of the
    // window, which then deletes them.
    auto* add = new GroupAddRow(u"Add Author"_s);
    auto* remove = RowIconButton::removeCircle(u"Remove"_s);
    layout->addWidget(add);
    layout->addWidget(remove);
    window.resize(400, 120);
    window.show();
    QSignalSpy added(add, &QAbstractButton::clicked);
    QSignalSpy removed(remove, &QAbstractButton::clicked);
    // Far left and right of the centred text, and the corners of the square.
    QTest::mouseClick(add, Qt::LeftButton, {}, QPoint(3, add->height() / 2));
    QTest::mouseClick(add, Qt::LeftButton, {}, QPoint(add->width() - 3, add->height() / 2));
    QTest::mouseClick(remove, Qt::LeftButton, {}, QPoint(1, 1));
    // In a square of 22 the pixels run from 0 to 21, so (1, 1) and (20, 20) each lie one pixel in
    // from opposite corners. Both are outside a circle drawn in the square, so a round hit area
    // would miss them.
    QTest::mouseClick(remove, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(added.size(), 2);
    EXPECT_EQ(removed.size(), 2);
    EXPECT_EQ(remove->size(), QSize(22, 22));
}

TEST(PressableButton, PressDimsAndShrinksUnlessMotionIsReduced)
{
    // The preferences and the desktop's file live in a temporary folder, so the user's own
    // settings are not touched. It is declared first so that it outlives the store that uses it.
    QTemporaryDir folder;
    PreferencesStore store(folder.filePath(u"prefs.ini"_s));
    MotionPreference preference(store);
    QSignalSpy changed(&preference, &MotionPreference::changed);
    preference.setReduceMotion(true);
    preference.setReduceMotion(true);
    EXPECT_EQ(changed.size(), 1) << "only real changes are told";
    // A second preference on the same store reads the value back, so it must have gone through the
    // store and not just stayed in the first object.
    EXPECT_EQ(MotionPreference(store).motion(), PaperMotion{true}) << "the value is kept";

    // The desktop's wish counts as well as the user's own choice.
    {
        // No kdeglobals file exists yet, so the desktop asks for nothing and the user's choice
        // alone decides. That choice, false, replaces the true stored above.
        DesktopMotionSetting desktop(folder.filePath(u"kdeglobals"_s));
        MotionPreference withDesktop(store, &desktop);
        withDesktop.setReduceMotion(false);
        EXPECT_EQ(withDesktop.motion(), PaperMotion{false});
        QFile globals(folder.filePath(u"kdeglobals"_s));
        ASSERT_TRUE(globals.open(QIODevice::WriteOnly));
        globals.write("[KDE]\nAnimationDurationFactor=0\n");
        // Closing flushes the text to disk before the next setting object reads the file.
        globals.close();
        DesktopMotionSetting reducing(globals.fileName());
        MotionPreference followed(store, &reducing);
        EXPECT_EQ(followed.motion(), PaperMotion{true}) << "the desktop asks for less motion";
        // motion() joins the two wishes, while chosenReduceMotion() still gives the user's own
        // false.
        EXPECT_FALSE(followed.chosenReduceMotion());
    }

    // The shared preference outlives this test, so its value is kept here and set again after the
    // loop.
    const bool before = MotionPreference::shared().motion().reduceMotion;
    const struct {
        bool reduce;
        double scale;
    } cases[] = {{false, 0.97}, {true, 1.0}};
    // Reduced motion takes away the shrinking, leaving the scale at 1.0, but the label dims to
    // 0.72 in both cases.
    for (const auto& c : cases) {
        MotionPreference::shared().setReduceMotion(c.reduce);
        GroupAddRow button(u"Add"_s);
        button.resize(200, 30);
        button.show();
        // A press without a release holds the button down, so the progress can run to its end and
        // stay there.
        QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(10, 10));
        ASSERT_TRUE(testing::spinUntil([&] { return button.pressProgress() == 1.0; }));
        EXPECT_DOUBLE_EQ(button.labelScale(), c.scale);
        EXPECT_DOUBLE_EQ(button.labelOpacity(), 0.72);
        QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(10, 10));
        ASSERT_TRUE(testing::spinUntil([&] { return button.pressProgress() == 0.0; }));
        EXPECT_DOUBLE_EQ(button.labelScale(), 1.0);
        EXPECT_DOUBLE_EQ(button.labelOpacity(), 1.0);
    }
    MotionPreference::shared().setReduceMotion(before);
}

TEST(SearchField, ClearButtonFollowsTheText)
{
    SearchField field(u"Search"_s, false);
    field.resize(240, 32);
    field.show();
    QSignalSpy changed(&field, &SearchField::textChanged);
    EXPECT_TRUE(field.clearButton()->isHidden());
    QTest::keyClicks(field.lineEdit(), u"k"_s);
    EXPECT_FALSE(field.clearButton()->isHidden());
    QTest::mouseClick(field.clearButton(), Qt::LeftButton);
    EXPECT_EQ(field.text(), QString());
    EXPECT_TRUE(field.clearButton()->isHidden());
    // One change comes from the typed letter and one from the clear button.
    EXPECT_EQ(changed.size(), 2);
    EXPECT_EQ(field.clearButton()->toolTip(), u"Clear search"_s);

    const struct {
        bool compact;
        QMargins padding;
        int spacing;
        double fontSize;
    } cases[] = {{false, {10, 7, 10, 7}, 7, 13}, {true, {8, 5, 8, 5}, 6, 12}};
    for (const auto& c : cases) {
        SearchField sized(u"Search"_s, c.compact);
        EXPECT_EQ(sized.layout()->contentsMargins(), c.padding);
        EXPECT_EQ(sized.layout()->spacing(), c.spacing);
        EXPECT_EQ(sized.lineEdit()->font().pointSizeF(), c.fontSize);
    }
}

TEST(CapsuleSegmentedControl, HighlightSlidesToTheClickedSegment)
{
    CapsuleSegmentedControl control({u"Words"_s, u"Characters"_s, u"Pages"_s});
    control.resize(300, 30);
    control.show();
    // Three options have the indices 0 to 2, so 7 names none of them and the optional rectangle
    // stays empty.
    control.setSelection(7);
    EXPECT_FALSE(control.highlightRect()) << "a selection outside the options highlights nothing";

    QSignalSpy selected(&control, &CapsuleSegmentedControl::selected);
    QTest::mouseClick(&control, Qt::LeftButton, {}, control.segmentRect(0).center().toPoint());
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(control.selection(), 0);
    // There was no highlight to slide from, so the first one stands on its segment at once and
    // needs no wait.
    EXPECT_EQ(control.highlightRect(), control.segmentRect(0));

    QTest::mouseClick(&control, Qt::LeftButton, {}, control.segmentRect(2).center().toPoint());
    // Read straight after the click, while the highlight is still on its way from segment 0 to
    // segment 2.
    const std::optional<QRectF> moving = control.highlightRect();
    ASSERT_TRUE(moving);
    EXPECT_LT(moving->left(), control.segmentRect(2).left()) << "the highlight slides rather than jumps";
    ASSERT_TRUE(testing::spinUntil([&] { return control.highlightRect() == control.segmentRect(2); }));
    EXPECT_EQ(selected.size(), 2);
    EXPECT_EQ(selected[1][0].toInt(), 2);
}

TEST(MenuRow, ChoosingAnOptionReportsItsIndexAcrossGroups)
{
    MenuRow row(u"Style"_s,
        QList<MenuRow::Group>{{u"Author–date"_s, {u"APA"_s, u"Harvard"_s}}, {u"Numeric"_s, {u"Vancouver"_s}}});
    row.setCurrentTitle(u"Custom"_s);
    EXPECT_EQ(row.button()->text(), u"Custom"_s) << "a value outside the options still shows";
    QSignalSpy chosen(&row, &MenuRow::chosen);
    QList<QAction*> items;
    // Separators are left out, so the three items are the options alone, and the position in this
    // list is the index counted across the groups: APA 0, Harvard 1, Vancouver 2.
    for (QAction* action : row.menu()->actions())
        if (!action->isSeparator())
            items.append(action);
    ASSERT_EQ(items.size(), 3);
    items[2]->trigger();
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen[0][0].toInt(), 2);
}

TEST(MenuRow, TheButtonHoldsItsWholeTitle)
{
    // The label is drawn in the button less 34 points of padding and chevron;
    // a width rounded down from the title's exact advance cut it short.
    for (const QString& title : {u"Sans"_s, u"1.2"_s, u"English"_s, u"Automatic"_s, u"Français"_s}) {
        MenuRow row(u"Row"_s, QStringList{title});
        row.setCurrentTitle(title);
        const QFontMetrics metrics(row.button()->font());
        // elidedText() gives the title back unchanged only when it fits the width, so any
        // shortfall shows up as a different string.
        EXPECT_EQ(metrics.elidedText(title, Qt::ElideRight, row.button()->sizeHint().width() - 34), title)
            << title.toStdString();
    }
}

} // namespace
} // namespace lumivarka
