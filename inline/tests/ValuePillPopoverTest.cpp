/*
 * Drives the popover the way a user would, through its child widgets, and checks the title, the
 * ValueDisplay it reports and its signals. The helpers build a model and look up the format menu
 * and the decimals stepper. They search afresh on every call, so a control that the last step hid
 * or replaced is not used by mistake. The steps within a test build on each other: a later
 * expectation, such as a change count or a joined title, sums up the picks before it.
 */
#include "inline/ValuePillPopover.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QSpinBox>

using namespace Qt::StringLiterals;

namespace lumivarka {
namespace {

// Without fields the value is a plain scalar, read from `raw` alone. With fields, the tests pass a
// raw text such as "x" that is no number, so any format controls must come from the fields.
ValuePillPopoverModel modelOf(const QString& raw, const QList<ComputeValueField>& fields = {})
{
    ValuePillPopoverModel model;
    model.expressionLabel = u"summary(x)"_s;
    model.rawValue = raw;
    model.fields = fields;
    return model;
}

// isVisibleTo asks whether the menu would show if the popover did. isVisible would be false here,
// since most tests never show the popover. The result is null when no such menu is there, which
// the tests use as a check.
QComboBox* formatMenu(const ValuePillPopover& popover)
{
    for (QComboBox* menu : popover.findChildren<QComboBox*>()) {
        if (menu->accessibleName() == u"Format"_s && menu->isVisibleTo(&popover))
            return menu;
    }
    return nullptr;
}

// The choice is cast to an index, so the menu's entries must stand in the order of FormatChoice.
// Qt emits activated for a user's choice but not for setCurrentIndex, so it is emitted by hand. A
// failed ASSERT leaves this helper but not the test that called it.
void pick(QComboBox* menu, FormatChoice choice)
{
    ASSERT_NE(menu, nullptr);
    menu->setCurrentIndex(int(choice));
    Q_EMIT menu->activated(int(choice));
}

// The stepper is known by its type alone: the first spin box not hidden inside the popover counts.
// Null means that the current format offers no decimals.
QSpinBox* decimals(const ValuePillPopover& popover)
{
    for (QSpinBox* stepper : popover.findChildren<QSpinBox*>()) {
        if (stepper->isVisibleTo(&popover))
            return stepper;
    }
    return nullptr;
}

// A text that is no number and has no fields gets neither a format menu nor modes, yet the raw row
// stays.
TEST(ValuePillPopoverTest, ANonNumericValueShowsNoFormatControls)
{
    ValuePillPopover popover(modelOf(u"a text"_s));
    EXPECT_EQ(formatMenu(popover), nullptr);
    EXPECT_EQ(popover.findChild<QWidget*>(u"modeControl"_s), nullptr);
    EXPECT_NE(popover.findChild<QWidget*>(u"rawRow"_s), nullptr);
    EXPECT_EQ(popover.title(), u"a text"_s);
    ValuePillPopover empty(modelOf(QString()));
    EXPECT_EQ(empty.title(), u"No value"_s);
}

TEST(ValuePillPopoverTest, TheGeneralFormatAndItsDecimals)
{
    ValuePillPopover popover(modelOf(u"0.4567"_s));
    QSignalSpy changes(&popover, &ValuePillPopover::displayChanged);
    EXPECT_EQ(formatMenu(popover)->currentText(), u"Auto"_s);
    EXPECT_EQ(decimals(popover), nullptr);
    // A fresh percent format starts at 2 decimals, so 0.4567 reads 45.67%.
    pick(formatMenu(popover), FormatChoice::percent);
    ASSERT_NE(decimals(popover), nullptr);
    EXPECT_EQ(decimals(popover)->value(), 2);
    EXPECT_EQ(popover.title(), u"45.67%"_s);
    decimals(popover)->setValue(9); // the stepper stops at 6
    EXPECT_EQ(popover.display().format, (ValueFormat{ValueFormat::Kind::percent, 6}));
    // With 0 decimals 45.67 rounds to 46.
    decimals(popover)->setValue(0);
    EXPECT_EQ(popover.title(), u"46%"_s);
    // Automatic is stored as no format at all, and the stepper goes away with it. The decimal
    // format picked next starts at 2 again, not at the 0 set before.
    pick(formatMenu(popover), FormatChoice::automatic);
    EXPECT_EQ(popover.display().format, std::nullopt);
    EXPECT_EQ(decimals(popover), nullptr);
    pick(formatMenu(popover), FormatChoice::decimal);
    EXPECT_EQ(popover.display().format, (ValueFormat{ValueFormat::Kind::decimal, 2}));
    // Five steps count: percent, 6 decimals, 0 decimals, automatic, decimal. pick makes the menu
    // emit two kinds of signal, yet each pick may report one change only.
    EXPECT_EQ(changes.size(), 5);
}

TEST(ValuePillPopoverTest, FieldsModesAndPerFieldSettings)
{
    const QList<ComputeValueField> fields{{u"mean"_s, u"2.5"_s}, {u"sd"_s, u"0.71"_s}, {u"n"_s, u"30"_s}};
    ValuePillPopover popover(modelOf(u"x"_s, fields));
    // With no mode chosen the title shows the first two fields and then a marker for the rest.
    EXPECT_EQ(popover.title(), u"mean 2.5 \u00B7 sd 0.71 \u00B7 \u2026"_s);
    EXPECT_EQ(popover.findChild<QWidget*>(u"perField"_s), nullptr);
    // Field mode leaves the field unset; a format then is the first field's own.
    auto modes = popover.findChild<QWidget*>(u"modeControl"_s)->findChildren<QPushButton*>();
    // The buttons are used by position: 1 is field mode and 2 is all mode. The count is asserted
    // first so that the indexing below stays in range.
    ASSERT_EQ(modes.size(), 3);
    modes[1]->click();
    EXPECT_EQ(popover.display().mode, ValueDisplay::Mode::field);
    EXPECT_EQ(popover.display().field, std::nullopt);
    EXPECT_EQ(popover.findChild<QComboBox*>(u"fieldMenu"_s)->currentText(), u"mean"_s);
    pick(formatMenu(popover), FormatChoice::scientific);
    EXPECT_EQ(popover.display().formats.value(u"mean"_s), (ValueFormat{ValueFormat::Kind::scientific, 2}));
    // All mode lists every field; a field's page edits its label and format.
    modes = popover.findChild<QWidget*>(u"modeControl"_s)->findChildren<QPushButton*>();
    modes[2]->click();
    ASSERT_NE(popover.findChild<QWidget*>(u"perField"_s), nullptr);
    // Three fields fit without scrolling; the next test covers five, which do not.
    EXPECT_EQ(popover.findChild<QScrollArea*>(), nullptr);
    popover.findChild<QPushButton*>(u"fieldRow:sd"_s)->click();
    ASSERT_EQ(popover.editingField(), u"sd"_s);
    // While sd has no format of its own there is nothing to pass on. The button is found further
    // down, once percent is picked.
    EXPECT_EQ(popover.findChild<QPushButton*>(u"useForAll"_s), nullptr);
    auto* label = popover.findChild<QLineEdit*>(u"label"_s);
    // setText does not emit textEdited, which Qt keeps for typing, so the signal is sent by hand.
    label->setText(u"\u03C3"_s);
    Q_EMIT label->textEdited(label->text());
    EXPECT_EQ(popover.title(), u"\u03C3 0.71"_s);
    // Clearing the text must remove the label's entry, not store an empty one, because an empty
    // label has a meaning of its own: the value without a name.
    label->setText(QString());
    Q_EMIT label->textEdited(QString());
    EXPECT_FALSE(popover.display().labels.contains(u"sd"_s));
    pick(formatMenu(popover), FormatChoice::percent);
    // This makes the percent format of sd the general one. It then reaches n, which has no format,
    // but not mean, which keeps its scientific one.
    popover.findChild<QPushButton*>(u"useForAll"_s)->click();
    EXPECT_EQ(popover.display().format, (ValueFormat{ValueFormat::Kind::percent, 2}));
    EXPECT_EQ(popover.display().formats.value(u"mean"_s).kind, ValueFormat::Kind::scientific) << "own formats stay";
    popover.findChild<QPushButton*>(u"back"_s)->click();
    EXPECT_EQ(popover.editingField(), std::nullopt);
    // mean uses its own format (2.5 gives 2.50e0), sd its own percent (0.71 gives 71.00%) and n
    // the general percent (30 gives 3000.00%).
    EXPECT_EQ(popover.title(), u"mean 2.50e0, sd 71.00%, n 3000.00%"_s);
}

TEST(ValuePillPopoverTest, FiveFieldsScrollAndTheActionsClose)
{
    QList<ComputeValueField> fields;
    for (int i = 0; i < 5; ++i)
        fields.append({u"f%1"_s.arg(i), QString::number(i)});
    ValuePillPopoverModel model = modelOf(u"x"_s, fields);
    model.initialDisplay.mode = ValueDisplay::Mode::all;
    model.isStale = true;
    auto* popover = new ValuePillPopover(model);
    // The test reads the popover after it has closed and deletes it itself, so closing must not
    // delete it.
    popover->setAttribute(Qt::WA_DeleteOnClose, false);
    EXPECT_NE(popover->findChild<QScrollArea*>(), nullptr);
    EXPECT_NE(popover->findChild<QWidget*>(u"staleNote"_s), nullptr);
    auto* recompute = popover->findChild<QPushButton*>(u"recompute"_s);
    EXPECT_TRUE(recompute->isDefault()) << "emphasized when stale";
    QSignalSpy recomputes(popover, &ValuePillPopover::recomputeRequested);
    // It has to be visible first, or the isVisible check below would pass without any closing.
    popover->show();
    recompute->click();
    EXPECT_EQ(recomputes.size(), 1);
    EXPECT_FALSE(popover->isVisible());
    delete popover;
}

} // namespace
} // namespace lumivarka
