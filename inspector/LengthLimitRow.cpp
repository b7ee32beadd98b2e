/*
 * Turns typed text and a unit menu into edits of an optional length limit. An edit runs through
 * commit() or chooseUnit() to store(), which only emits; m_limit changes when the owner answers
 * with setLimit(). Comparing with m_limit on both sides stops repeats: commit() drops a number
 * equal to the stored one, and setLimit() drops a limit it already has.
 */
#include "inspector/LengthLimitRow.h"

#include "platform/Numbers.h"
#include "theme/PlatformColors.h"
#include "theme/SystemFonts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

QString decimal(const std::optional<LengthLimit>& limit)
{
    return limit ? QString::number(limit->value) : QString();
}

} // namespace

LengthLimitRow::LengthLimitRow(const QString& label, std::optional<LengthLimit> limit, QWidget* parent)
    : QWidget(parent)
    , m_limit(limit)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 7, 12, 7);
    row->setSpacing(8);
    m_label = new QLabel(label, this);
    m_label->setFont(SystemFonts::systemFont(13));
    row->addWidget(m_label);
    row->addStretch(1);

    m_field = new QLineEdit(this);
    m_field->setPlaceholderText(u"None"_s);
    m_field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    const QFont digits = SystemFonts::systemFont(12, QFont::Medium);
    m_field->setFont(digits);
    m_field->setFixedWidth(64);
    m_field->setTextMargins(6, 4, 6, 4);
    m_field->setAccessibleName(label);
    const QColor fill = PlatformColors::labelColor();
    m_field->setStyleSheet(u"QLineEdit { border: none; border-radius: 6px; background: rgba(%1, %2, %3, 10); }"
                           " QLineEdit:focus { background: rgba(%1, %2, %3, 15); }"_s.arg(fill.red())
                               .arg(fill.green())
                               .arg(fill.blue()));
    row->addWidget(m_field);

    m_unit = new QToolButton(this);
    m_unit->setPopupMode(QToolButton::InstantPopup);
    m_unit->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_unit->setFont(SystemFonts::systemFont(12, QFont::Medium));
    m_unit->setStyleSheet(u"QToolButton { border: none; border-radius: 6px; padding: 5px 8px;"
                          " background: rgba(%1, %2, %3, 10); }"
                          " QToolButton::menu-indicator { image: none; width: 0; }"_s.arg(fill.red())
                              .arg(fill.green())
                              .arg(fill.blue()));
    m_unitMenu = new QMenu(m_unit);
    for (const LengthUnit unit : {LengthUnit::words, LengthUnit::characters})
        m_unitMenu->addAction(unitTitle(unit), this, [this, unit] { chooseUnit(unit); });
    m_unit->setMenu(m_unitMenu);
    row->addWidget(m_unit);

    m_field->setText(decimal(m_limit));
    showUnit();
    // textEdited fires for the user's edits but not for setText(), so text written by setLimit()
    // does not come back into commit().
    connect(m_field, &QLineEdit::textEdited, this, &LengthLimitRow::commit);
    connect(m_field, &QLineEdit::editingFinished, this, &LengthLimitRow::commit);
}

QString LengthLimitRow::unitTitle(LengthUnit unit)
{
    return unit == LengthUnit::characters ? u"Characters"_s : u"Words"_s;
}

LengthUnit LengthLimitRow::effectiveUnit() const
{
    if (m_limit)
        return m_limit->unit;
    return m_chosenUnit.value_or(LengthUnit::words);
}

void LengthLimitRow::showUnit()
{
    m_unit->setText(unitTitle(effectiveUnit()) + u"  \u25BE"_s);
}

void LengthLimitRow::setLimit(std::optional<LengthLimit> limit)
{
    if (limit == m_limit)
        return;
    m_limit = limit;
    showUnit();
    // Pasting "1,500" commits 1500; here the text does not read as an integer, so the field
    // becomes "1500". "007" reads as 7, the stored value, and stays, which also leaves the caret
    // alone.
    const QString text = decimal(limit);
    const QString typed = m_field->text();
    if (typed == text)
        return;
    // Read unfiltered: an optional sign, then ASCII digits only.
    const std::optional<qint64> read = numbers::parseInteger(typed, true);
    if (read == (limit ? std::optional(limit->value) : std::nullopt))
        return;
    m_field->setText(text);
}

void LengthLimitRow::commit()
{
    QString digits;
    const QString typed = m_field->text();
    for (auto it = typed.cbegin(); it != typed.cend(); ++it) {
        char32_t code = it->unicode();
        // A number character outside the 16-bit range takes two code units. It is tested as one
        // and kept as a pair, so a field holding only such characters counts as unreadable below,
        // not as empty, and the limit survives. The extra step skips the low half.
        if (it->isHighSurrogate() && it + 1 != typed.cend() && (it + 1)->isLowSurrogate()) {
            code = QChar::surrogateToUcs4(*it, *(it + 1));
            if (QChar::isNumber(code))
                digits += QStringView(it, 2);
            ++it;
            continue;
        }
        if (QChar::isNumber(code))
            digits += *it;
    }
    // No number character at all, as in "" or "abc", means no limit. The check on m_limit keeps an
    // already absent limit from being emitted again.
    if (digits.isEmpty()) {
        if (m_limit)
            store(std::nullopt);
        return;
    }
    // Only ASCII digits read as a decimal number; other number characters
    // (digits of other scripts, fractions) leave the limit as it was.
    const std::optional<qint64> value = numbers::parseInteger(digits, false);
    if (!value || *value == 0)
        return;
    // editingFinished commits the same text once more after textEdited; an unchanged value ends
    // here.
    if (m_limit && m_limit->value == *value)
        return;
    store(LengthLimit{*value, effectiveUnit()});
}

void LengthLimitRow::chooseUnit(LengthUnit unit)
{
    // Kept even when a limit exists, so the choice still applies if the number is removed later.
    // With a limit, the text set below comes from m_limit, so the menu shows the new unit only
    // once the owner has accepted it.
    m_chosenUnit = unit;
    if (m_limit)
        store(LengthLimit{m_limit->value, unit});
    showUnit();
}

void LengthLimitRow::store(std::optional<LengthLimit> limit)
{
    // The owner hands the stored value back through setLimit(); until it does
    // (or when it refuses), the row keeps what it had.
    Q_EMIT limitEdited(limit);
}

} // namespace lumivarka
