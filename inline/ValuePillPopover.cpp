/*
 * Builds the popover's pages from a working ValueDisplay and feeds each edit back into it. The
 * free functions turn a display into text or alter one; the control handlers apply them to a copy
 * of m_display and hand that copy to change(). There the copy is stored and reported, and then the
 * page is either rebuilt or only its title refreshed. Choosing a mode, field or format rebuilds,
 * since the rows shown depend on it, while typing and stepping decimals leave the control in use
 * alone. m_editingField selects which of the two pages rebuild() makes.
 */
#include "inline/ValuePillPopover.h"

#include "platform/Numbers.h"
#include "platform/Unicode.h"
#include "richtext/ValuePillText.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

// Used when a number format is first chosen and no earlier format supplies its decimals.
constexpr int defaultDecimals = 2;
// The per-field list scrolls from this many fields on, in a box this high.
constexpr int scrollingFieldCount = 5;
constexpr int fieldListHeight = 156;

// The order must match the enumerators of FormatChoice: formatMenu() uses the enum value as the
// current index, and the menu handlers look the choice up here by the activated index.
const QList<FormatChoice> formatChoices{
    FormatChoice::automatic, FormatChoice::decimal, FormatChoice::percent, FormatChoice::scientific};

// Null stands for automatic, which has no kind of its own: the setters below take it as the order
// to drop the stored format.
std::optional<ValueFormat::Kind> kindOf(FormatChoice choice)
{
    switch (choice) {
    case FormatChoice::automatic:
        return std::nullopt;
    case FormatChoice::decimal:
        return ValueFormat::Kind::decimal;
    case FormatChoice::percent:
        return ValueFormat::Kind::percent;
    case FormatChoice::scientific:
        return ValueFormat::Kind::scientific;
    }
    return std::nullopt;
}

// A field's own format wins over the general one, and with neither the raw text is returned
// unchanged. With general percent and an own scientific format for one field, that field shows
// scientific and the others percent.
QString formattedFieldValue(const ValueDisplay& display, const QString& name, const QString& value)
{
    if (const auto own = display.formats.constFind(name); own != display.formats.constEnd())
        return own->format(value);
    return display.format ? display.format->format(value) : value;
}

// The row is returned without a parent; adding it to a group's layout gives it an owner. The label
// and the control become children of the row through its layout, so they go with it.
QWidget* rowWidget(const QString& label, QWidget* control)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 7, 12, 7);
    layout->setSpacing(10);
    layout->addWidget(new QLabel(label));
    layout->addStretch(1);
    layout->addWidget(control);
    return row;
}

// The layout is a QVBoxLayout, and callers cast group->layout() to that type without a check, so a
// different layout here would break them.
QFrame* insetGroup()
{
    auto* group = new QFrame;
    group->setObjectName(u"insetGroup"_s);
    group->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(group);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return group;
}

// The index is set before the caller connects anything, and callers listen to activated, which
// only a user's choice sends. Showing the current format therefore never counts as an edit.
QComboBox* formatMenu(FormatChoice current)
{
    auto* menu = new QComboBox;
    menu->setAccessibleName(u"Format"_s);
    for (const FormatChoice choice : formatChoices)
        menu->addItem(formatChoiceTitle(choice), int(choice));
    menu->setCurrentIndex(int(current));
    return menu;
}

} // namespace

QString formatChoiceTitle(FormatChoice choice)
{
    switch (choice) {
    case FormatChoice::automatic:
        return u"Auto"_s;
    case FormatChoice::decimal:
        return u"Number"_s;
    case FormatChoice::percent:
        return u"Percent"_s;
    case FormatChoice::scientific:
        return u"Scientific"_s;
    }
    return QString();
}

namespace valuepopover {

// The formatted pill can come out empty; the title then gets a placeholder rather than collapsing
// to a blank line.
QString previewText(const ValueDisplay& display, const QString& rawValue, const QList<ComputeValueField>& fields)
{
    const QString text = formatValuePill(display, rawValue, fields);
    return text.isEmpty() ? u"No value"_s : text;
}

// Decides whether the scalar mode offers number formatting. A value with fields passes without its
// contents being looked at; otherwise the trimmed raw text has to parse as a number, so blank text
// fails.
bool hasNumericValue(const QString& rawValue, const QList<ComputeValueField>& fields)
{
    if (!fields.isEmpty())
        return true;
    const QString trimmed = rawValue.trimmed();
    return !trimmed.isEmpty() && numbers::parseDouble(trimmed).has_value();
}

// The first field with this name is used, and an unknown name comes back as it is. A missing label
// falls back to the name, so field "mean" with value "3" and no format gives "mean 3"; a label
// stored as empty text gives just "3".
QString fieldPreview(const ValueDisplay& display, const QList<ComputeValueField>& fields, const QString& name)
{
    for (const ComputeValueField& field : fields) {
        if (field.name != name)
            continue;
        const QString label = display.labels.value(name, name);
        const QString value = formattedFieldValue(display, name, field.value);
        return label.isEmpty() ? value : label + u' ' + value;
    }
    return name;
}

// The inverse of kindOf(): an absent format reads as automatic, so a menu can show what a display
// holds.
FormatChoice choiceOf(const std::optional<ValueFormat>& format)
{
    if (!format)
        return FormatChoice::automatic;
    switch (format->kind) {
    case ValueFormat::Kind::decimal:
        return FormatChoice::decimal;
    case ValueFormat::Kind::percent:
        return FormatChoice::percent;
    case ValueFormat::Kind::scientific:
        return FormatChoice::scientific;
    }
    return FormatChoice::automatic;
}

// Switching kind keeps the decimals: a decimal format with 4 places becomes percent with 4.
// Automatic discards the whole format, so choosing a kind after that starts from 2 again.
void setGeneralFormat(ValueDisplay& display, FormatChoice choice)
{
    const std::optional<ValueFormat::Kind> kind = kindOf(choice);
    if (!kind) {
        display.format.reset();
        return;
    }
    display.format = ValueFormat{*kind, display.format ? display.format->decimals : defaultDecimals};
}

// Without a general format there is nothing to hold the decimals, so the call does nothing. The
// limits match the range of the steppers.
void setGeneralDecimals(ValueDisplay& display, int decimals)
{
    if (display.format)
        display.format->decimals = std::clamp(decimals, 0, 6);
}

// Automatic removes the field's entry, which lets the general format apply again. Otherwise the
// decimals come from the field's own format, then the general one, then the default: with a
// general format of 3 places, a field given its first own format starts at 3.
void setFieldFormat(ValueDisplay& display, const QString& name, FormatChoice choice)
{
    const std::optional<ValueFormat::Kind> kind = kindOf(choice);
    if (!kind) {
        display.formats.remove(name);
        return;
    }
    int decimals = defaultDecimals;
    if (const auto own = display.formats.constFind(name); own != display.formats.constEnd())
        decimals = own->decimals;
    else if (display.format)
        decimals = display.format->decimals;
    display.formats.insert(name, ValueFormat{*kind, decimals});
}

// Looks the entry up with find() rather than operator[], so a field without its own format doesn't
// gain one by having its decimals set.
void setFieldDecimals(ValueDisplay& display, const QString& name, int decimals)
{
    if (const auto own = display.formats.find(name); own != display.formats.end())
        own->decimals = std::clamp(decimals, 0, 6);
}

} // namespace valuepopover

// m_display is copied from m_model, not from the moved-from parameter, which relies on m_model
// being declared first in the class. WA_DeleteOnClose makes the popover delete itself once closed,
// so a pointer kept elsewhere must be able to notice that, as a QPointer does.
ValuePillPopover::ValuePillPopover(ValuePillPopoverModel model, QWidget* parent)
    : QFrame(parent, Qt::Popup)
    , m_model(std::move(model))
    , m_display(m_model.initialDisplay)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameShape(QFrame::StyledPanel);
    setFixedWidth(popoverWidth);
    // This layout lasts as long as the popover; rebuild() swaps the single page inside it.
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(14, 14, 14, 14);
    rebuild();
}

QString ValuePillPopover::title() const
{
    return m_title != nullptr ? m_title->text() : QString();
}

// Falls back to the first field while the display names none. The fallback isn't written to
// m_display, so merely showing the field page of controls changes nothing.
QString ValuePillPopover::selectedField() const
{
    if (m_display.field)
        return *m_display.field;
    return m_model.fields.isEmpty() ? QString() : m_model.fields.front().name;
}

// The size must be settled before the position, because height() decides which side is used. For a
// pill from y 880 to 900 and a popover 300 high on a screen ending at 1079, 904 + 300 goes past
// the end, so the top is placed at 880 - 300 - 4 = 576.
void ValuePillPopover::showBelow(const QRect& globalRect)
{
    adjustSize();
    QPoint origin(globalRect.left(), globalRect.bottom() + 4);
    if (const QScreen* screen = QWidget::screen()) {
        const QRect area = screen->availableGeometry();
        if (origin.y() + height() > area.bottom())
            origin.setY(globalRect.top() - height() - 4);
        // The upper limit is raised to at least the left edge, because std::clamp requires its low
        // bound not to exceed the high one; a popover wider than the screen would otherwise break
        // that.
        origin.setX(std::clamp(origin.x(), area.left(), std::max(area.left(), area.right() - width())));
    }
    move(origin);
    show();
}

void ValuePillPopover::closeEvent(QCloseEvent* event)
{
    // The keyboard goes back to the text the popover was opened from.
    if (parentWidget() != nullptr)
        parentWidget()->setFocus();
    QFrame::closeEvent(event);
}

// An edit that leaves the display equal is dropped, so clicking the mode already active neither
// reports nor rebuilds. m_display is set before the signal, so a listener that calls display()
// sees the new state.
void ValuePillPopover::change(const ValueDisplay& next, bool rebuildAfter)
{
    if (next == m_display)
        return;
    m_display = next;
    Q_EMIT displayChanged(m_display);
    if (rebuildAfter)
        rebuild();
    else
        refreshTitle();
}

// On a field's page the title previews that field alone; on the main page it previews the whole
// pill.
void ValuePillPopover::refreshTitle()
{
    if (m_title == nullptr)
        return;
    if (m_editingField)
        m_title->setText(valuepopover::fieldPreview(m_display, m_model.fields, *m_editingField));
    else
        m_title->setText(valuepopover::previewText(m_display, m_model.rawValue, m_model.fields));
}

// Only navigation: the display stays the same and nothing is reported. Null leads back to the main
// page.
void ValuePillPopover::openField(std::optional<QString> name)
{
    m_editingField = std::move(name);
    rebuild();
}

void ValuePillPopover::rebuild()
{
    if (m_page != nullptr) {
        m_layout->removeWidget(m_page);
        m_page->hide();
        // The control that asked for the new page may still be on the stack:
        // the old page goes later, but leaves the popover now.
        m_page->setParent(nullptr);
        m_page->deleteLater();
    }
    m_page = new QWidget(this);
    // The old title label belongs to the page just discarded, so the pointer is cleared until a
    // builder sets the new one.
    m_title = nullptr;
    bool fieldPage = false;
    // The field page is used only if the model really has the field; otherwise the main page is
    // built.
    for (const ComputeValueField& field : m_model.fields)
        fieldPage = fieldPage || (m_editingField && field.name == *m_editingField);
    if (fieldPage)
        buildFieldPage(*m_editingField);
    else
        buildMainPage();
    m_layout->addWidget(m_page);
    refreshTitle();
    // The width is fixed, but the two pages and their rows differ in height, so the popover is
    // resized after every swap.
    adjustSize();
}

void ValuePillPopover::buildMainPage()
{
    auto* page = new QVBoxLayout(m_page);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(12);

    auto* caption = new QLabel(m_model.expressionLabel);
    caption->setObjectName(u"caption"_s);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(9);
    caption->setFont(mono);
    m_title = new QLabel;
    m_title->setObjectName(u"title"_s);
    QFont titleFont = m_title->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.15);
    m_title->setFont(titleFont);
    m_title->setWordWrap(true);
    page->addWidget(caption);
    page->addWidget(m_title);

    if (m_model.isStale) {
        auto* note = new QLabel(u"\u26A0 Source changed \u2014 value may be stale"_s);
        note->setObjectName(u"staleNote"_s);
        note->setWordWrap(true);
        note->setStyleSheet(u"color: rgb(217, 140, 0);"_s);
        page->addWidget(note);
    }

    const bool hasFields = !m_model.fields.isEmpty();
    if (hasFields) {
        auto* modes = new QWidget;
        modes->setObjectName(u"modeControl"_s);
        auto* row = new QHBoxLayout(modes);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        // A QButtonGroup is exclusive by default, so checking one mode unchecks the others. It's a
        // child of the row and goes with it.
        auto* group = new QButtonGroup(modes);
        const QList<std::pair<ValueDisplay::Mode, QString>> titles{{ValueDisplay::Mode::scalar, u"Value"_s},
            {ValueDisplay::Mode::field, u"Field"_s}, {ValueDisplay::Mode::all, u"All"_s}};
        for (const auto& [mode, title] : titles) {
            auto* button = new QPushButton(title);
            button->setCheckable(true);
            button->setChecked(m_display.mode == mode);
            group->addButton(button);
            row->addWidget(button);
            connect(button, &QPushButton::clicked, this, [this, mode] {
                // The copy is taken at the click, not when the button was made, so edits since the
                // last rebuild, such as a typed label, are kept.
                ValueDisplay next = m_display;
                next.mode = mode;
                change(next, true);
            });
        }
        page->addWidget(modes);
    }

    // Only a scalar value that isn't a number goes without this group, since none of its rows
    // would apply. Field and all modes always get it.
    if (m_display.mode != ValueDisplay::Mode::scalar
        || valuepopover::hasNumericValue(m_model.rawValue, m_model.fields)) {
        QFrame* group = insetGroup();
        auto* rows = static_cast<QVBoxLayout*>(group->layout());
        // The value is set before connecting, so filling in the stepper reports no change. The
        // setter is captured by value because the handler outlives this call; rows is used only
        // while the page is being built.
        const auto addDecimals = [&](int value, auto set) {
            auto* stepper = new QSpinBox;
            stepper->setObjectName(u"decimals"_s);
            stepper->setAccessibleName(u"Decimals"_s);
            stepper->setRange(0, 6);
            stepper->setValue(value);
            connect(stepper, &QSpinBox::valueChanged, this, [this, set](int decimals) {
                ValueDisplay next = m_display;
                set(next, decimals);
                change(next, false);
            });
            rows->addWidget(rowWidget(u"Decimals"_s, stepper));
        };
        switch (m_display.mode) {
        case ValueDisplay::Mode::scalar: {
            QComboBox* menu = formatMenu(valuepopover::choiceOf(m_display.format));
            connect(menu, &QComboBox::activated, this, [this](int index) {
                // Rebuilding after the choice makes the decimals row appear for a number format
                // and go away for Auto.
                ValueDisplay next = m_display;
                valuepopover::setGeneralFormat(next, formatChoices[index]);
                change(next, true);
            });
            rows->addWidget(rowWidget(u"Format"_s, menu));
            if (m_display.format)
                addDecimals(
                    m_display.format->decimals, [](ValueDisplay& d, int v) { valuepopover::setGeneralDecimals(d, v); });
            break;
        }
        case ValueDisplay::Mode::field: {
            auto* fieldMenu = new QComboBox;
            fieldMenu->setObjectName(u"fieldMenu"_s);
            for (const ComputeValueField& field : m_model.fields)
                fieldMenu->addItem(field.name);
            fieldMenu->setCurrentText(selectedField());
            connect(fieldMenu, &QComboBox::activated, this, [this, fieldMenu](int index) {
                ValueDisplay next = m_display;
                next.field = fieldMenu->itemText(index);
                change(next, true);
            });
            rows->addWidget(rowWidget(u"Field"_s, fieldMenu));
            auto* label = new QLineEdit(m_display.label.value_or(QString()));
            label->setObjectName(u"label"_s);
            label->setPlaceholderText(u"none"_s);
            label->setAlignment(Qt::AlignRight);
            label->setMaximumWidth(130);
            connect(label, &QLineEdit::textEdited, this, [this](const QString& text) {
                ValueDisplay next = m_display;
                // Cleared text is stored as no label rather than as an empty one.
                next.label = text.isEmpty() ? std::nullopt : std::optional(text);
                change(next, false);
            });
            rows->addWidget(rowWidget(u"Label"_s, label));
            // The handlers below can keep this name, because picking another field rebuilds the
            // page and with it the handlers. The menu reflects only the field's own format: Auto
            // means it has none, even if a general format still shapes its value.
            const QString name = selectedField();
            QComboBox* menu = formatMenu(valuepopover::choiceOf(
                m_display.formats.contains(name) ? std::optional(m_display.formats.value(name)) : std::nullopt));
            connect(menu, &QComboBox::activated, this, [this, name](int index) {
                ValueDisplay next = m_display;
                valuepopover::setFieldFormat(next, name, formatChoices[index]);
                change(next, true);
            });
            rows->addWidget(rowWidget(u"Format"_s, menu));
            if (m_display.formats.contains(name))
                addDecimals(m_display.formats.value(name).decimals,
                    [name](ValueDisplay& d, int v) { valuepopover::setFieldDecimals(d, name, v); });
            break;
        }
        case ValueDisplay::Mode::all: {
            auto* join = new QLineEdit(m_display.join);
            join->setObjectName(u"join"_s);
            join->setPlaceholderText(u", "_s);
            join->setAlignment(Qt::AlignRight);
            join->setMaximumWidth(130);
            connect(join, &QLineEdit::textEdited, this, [this](const QString& text) {
                ValueDisplay next = m_display;
                next.join = text;
                // The per-field rows below don't depend on the join text, so refreshing the title
                // is enough and the line edit keeps its cursor.
                change(next, false);
            });
            rows->addWidget(rowWidget(u"Join"_s, join));
            break;
        }
        }
        page->addWidget(group);
    }

    if (m_display.mode == ValueDisplay::Mode::all) {
        auto* perField = new QLabel(u"PER FIELD"_s);
        page->addWidget(perField);
        QFrame* group = insetGroup();
        group->setObjectName(u"perField"_s);
        // Each row shows its field as label and formatted value, and opens that field's page. The
        // texts are computed once here and renewed by the rebuild on returning from that page.
        for (const ComputeValueField& field : m_model.fields) {
            const QString label = m_display.labels.value(field.name, field.name);
            auto* row = new QPushButton(
                label + u"   "_s + formattedFieldValue(m_display, field.name, field.value) + u"  \u203A"_s);
            row->setFlat(true);
            row->setObjectName(u"fieldRow:"_s + field.name);
            connect(row, &QPushButton::clicked, this, [this, name = field.name] { openField(name); });
            group->layout()->addWidget(row);
        }
        // Four fields are listed directly; the fifth moves the list into the scroll area, which
        // takes ownership of the group.
        if (m_model.fields.size() >= scrollingFieldCount) {
            auto* scroll = new QScrollArea;
            scroll->setWidget(group);
            scroll->setWidgetResizable(true);
            scroll->setFixedHeight(fieldListHeight);
            page->addWidget(scroll);
        } else {
            page->addWidget(group);
        }
    }

    // Only a value without fields has this row; it shows the captured text untouched by any format
    // chosen above.
    if (!m_model.rawValue.isEmpty() && m_model.fields.isEmpty()) {
        auto* raw = new QLabel(u"Raw  "_s + m_model.rawValue);
        raw->setObjectName(u"rawRow"_s);
        raw->setTextInteractionFlags(Qt::TextSelectableByMouse);
        raw->setWordWrap(true);
        page->addWidget(raw);
    }

    auto* footer = new QHBoxLayout;
    footer->setSpacing(8);
    auto* recompute = new QPushButton(u"Recompute"_s);
    recompute->setObjectName(u"recompute"_s);
    recompute->setToolTip(u"Re-runs the source cell"_s);
    recompute->setDefault(m_model.isStale);
    recompute->setEnabled(m_model.canRecompute);
    auto* source = new QPushButton(u"Source"_s);
    source->setObjectName(u"source"_s);
    source->setToolTip(u"Reveals the cell this value comes from"_s);
    // The request goes out before close(), while the popover still exists for its listeners;
    // closing then starts its deletion. The Source button follows the same order.
    connect(recompute, &QPushButton::clicked, this, [this] {
        Q_EMIT recomputeRequested();
        close();
    });
    connect(source, &QPushButton::clicked, this, [this] {
        Q_EMIT revealSourceRequested();
        close();
    });
    footer->addWidget(recompute);
    footer->addWidget(source);
    page->addLayout(footer);
}

// name refers to the string inside m_editingField, which openField() overwrites, so the handlers
// capture their own copies of it.
void ValuePillPopover::buildFieldPage(const QString& name)
{
    auto* page = new QVBoxLayout(m_page);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(12);
    auto* back = new QPushButton(u"\u2039 All fields"_s);
    back->setObjectName(u"back"_s);
    back->setFlat(true);
    connect(back, &QPushButton::clicked, this, [this] { openField(std::nullopt); });
    page->addWidget(back);
    page->addWidget(new QLabel(name));
    m_title = new QLabel;
    m_title->setObjectName(u"title"_s);
    page->addWidget(m_title);

    QFrame* group = insetGroup();
    auto* rows = static_cast<QVBoxLayout*>(group->layout());
    // Without a stored label the edit stays empty and the placeholder shows the field name, which
    // is also what the preview falls back to.
    auto* label = new QLineEdit(m_display.labels.value(name));
    label->setObjectName(u"label"_s);
    label->setPlaceholderText(name);
    label->setAlignment(Qt::AlignRight);
    label->setMaximumWidth(130);
    connect(label, &QLineEdit::textEdited, this, [this, name](const QString& text) {
        ValueDisplay next = m_display;
        // Clearing the edit removes the entry instead of storing empty text. An empty stored label
        // would make fieldPreview() show the bare value, while a missing one brings the name back.
        if (text.isEmpty())
            next.labels.remove(name);
        else
            next.labels.insert(name, text);
        change(next, false);
    });
    rows->addWidget(rowWidget(u"Label"_s, label));
    // The decimals row and the button below exist only for a field with its own format. Choosing a
    // format rebuilds the page, so this is worked out again each time.
    const bool own = m_display.formats.contains(name);
    QComboBox* menu
        = formatMenu(valuepopover::choiceOf(own ? std::optional(m_display.formats.value(name)) : std::nullopt));
    connect(menu, &QComboBox::activated, this, [this, name](int index) {
        ValueDisplay next = m_display;
        valuepopover::setFieldFormat(next, name, formatChoices[index]);
        change(next, true);
    });
    rows->addWidget(rowWidget(u"Format"_s, menu));
    if (own) {
        auto* stepper = new QSpinBox;
        stepper->setObjectName(u"decimals"_s);
        stepper->setAccessibleName(u"Decimals"_s);
        stepper->setRange(0, 6);
        stepper->setValue(m_display.formats.value(name).decimals);
        connect(stepper, &QSpinBox::valueChanged, this, [this, name](int decimals) {
            ValueDisplay next = m_display;
            valuepopover::setFieldDecimals(next, name, decimals);
            change(next, false);
        });
        rows->addWidget(rowWidget(u"Decimals"_s, stepper));
    }
    page->addWidget(group);
    if (own) {
        auto* all = new QPushButton(u"Use this format for all fields"_s);
        all->setObjectName(u"useForAll"_s);
        all->setFlat(true);
        // Copies this field's format to the general one, which fields without their own format
        // follow. The handler can rely on the entry being there, as choosing Auto rebuilds the
        // page without this button. Nothing else on this page shows the general format, so no
        // rebuild is needed.
        connect(all, &QPushButton::clicked, this, [this, name] {
            ValueDisplay next = m_display;
            next.format = m_display.formats.value(name);
            change(next, false);
        });
        page->addWidget(all);
    }
}

} // namespace lumivarka
