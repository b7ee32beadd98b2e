/*
 * Builds the whole widget tree once, in the constructor, from a flat list of targets and the id
 * the chip now holds. The targets are gathered by kind, then each group becomes a heading and its
 * rows inside one scrolled panel, with thin lines between neighbours. After that the widget only
 * reports: a click on a row emits that row's id and the cancel button asks for dismissal. Closing
 * the popover and acting on the choice are left to whoever listens.
 */
#include "inline/CrossReferencePopover.h"

#include "bibliography/ChipActionButton.h"
#include "bibliography/ChipPopoverHeader.h"
#include "bibliography/ChipPopoverNote.h"
#include "bibliography/ChipSymbol.h"
#include "bibliography/ElidedLabel.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace lumivarka {

using namespace Qt::StringLiterals;

namespace {

// In pixels: the list is as tall as its content up to this height and scrolls beyond it.
constexpr int listHeightLimit = 240;

// A plain frame line is drawn in the WindowText color of the frame's palette, so the tint is set
// there, on a copy that is then given back to the widget.
QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    QPalette palette = line->palette();
    palette.setColor(QPalette::WindowText, chipPrimaryColor(parent, 0.1));
    line->setPalette(palette);
    return line;
}

// The button has no text of its own. The label and the check mark are child widgets laid out on
// top of it, which is why the accessible name is set by hand.
QPushButton* targetRow(const CrossReferenceTarget& target, bool isCurrent, QWidget* parent)
{
    auto* row = new QPushButton(parent);
    row->setObjectName(u"crossReferenceRow"_s);
    row->setFlat(true);
    row->setCheckable(true);
    row->setChecked(isCurrent);
    row->setCursor(Qt::PointingHandCursor);
    row->setAccessibleName(target.label);
    row->setStyleSheet(u"QPushButton { border: none; background: transparent; }"
                       " QPushButton:hover { background: palette(midlight); }"_s);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 7, 12, 7);
    layout->setSpacing(10);
    auto* label = new ElidedLabel(target.label, Qt::ElideRight, row);
    QFont font = label->font();
    font.setPixelSize(13);
    label->setFont(font);
    layout->addWidget(label, 1);
    layout->addSpacing(8);
    if (isCurrent) {
        auto* check = new QLabel(row);
        check->setObjectName(u"checkMark"_s);
        check->setPixmap(chipSymbolPixmap(ChipSymbol::checkmark, chipAccentColor(parent), 11, parent));
        layout->addWidget(check);
    }
    // QPushButton works out its size hint from its own text and icon, not from a layout set on it,
    // so without this the row could be too low for the label and its margins.
    row->setMinimumHeight(layout->sizeHint().height());
    return row;
}

} // namespace

// Searches the groups made so far for each target, which keeps the order of first occurrence.
// Kinds Figure, Table, Figure give two groups: Figure with the first and third target, Table with
// the second.
QList<CrossReferenceGroup> crossReferenceGroups(const QList<CrossReferenceTarget>& targets)
{
    QList<CrossReferenceGroup> groups;
    for (const CrossReferenceTarget& target : targets) {
        auto group = std::find_if(
            groups.begin(), groups.end(), [&](const CrossReferenceGroup& each) { return each.kind == target.kind; });
        if (group == groups.end()) {
            groups.append(CrossReferenceGroup{target.kind, {}});
            // Appending may move the list's storage, so the iterator is taken afresh and points to
            // the new last group.
            group = groups.end() - 1;
        }
        group->targets.append(target);
    }
    return groups;
}

QString crossReferenceCurrentLabel(const QList<CrossReferenceTarget>& targets, const QString& currentID)
{
    for (const CrossReferenceTarget& target : targets)
        if (target.id == currentID)
            return target.label;
    return u"Unassigned"_s;
}

// Either m_emptyNote or m_scroll is made and the other stays null. The fixed width comes to 248 -
// 28 = 220 pixels.
CrossReferencePopover::CrossReferencePopover(
    const QList<CrossReferenceTarget>& targets, const QString& currentID, QWidget* parent)
    : QWidget(parent)
    , m_header(new ChipPopoverHeader(u"Cross-reference"_s, crossReferenceCurrentLabel(targets, currentID), this))
{
    // The host's frame adds its padding around this width.
    setFixedWidth(popoverWidth - 28);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(m_header);

    if (targets.isEmpty()) {
        m_emptyNote
            = new ChipPopoverNote(u"No referenceable elements yet"_s, ChipSymbol::questionmarkCircle, QColor(), this);
        layout->addWidget(m_emptyNote);
    } else {
        // Made without a parent, since setWidget() below gives it to the scroll area.
        auto* group = new QFrame;
        group->setObjectName(u"crossReferenceGroup"_s);
        // The selector names the object so that the background and the round corners do not spread
        // to the headings and rows inside.
        group->setStyleSheet(u"#crossReferenceGroup { background: palette(base); border-radius: 8px; }"_s);
        auto* rows = new QVBoxLayout(group);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        const QList<CrossReferenceGroup> groups = crossReferenceGroups(targets);
        // A line goes before each group but the first and before each row but the first of its
        // group. Groups of two and one targets give heading, row, line, row, line, heading, row.
        for (qsizetype g = 0; g < groups.size(); ++g) {
            if (g > 0)
                rows->addWidget(divider(this));
            auto* heading = new QLabel(groups[g].kind, group);
            // Without this QLabel guesses the format, and a kind that looks like markup would be
            // shown as rich text.
            heading->setTextFormat(Qt::PlainText);
            heading->setContentsMargins(12, 7, 12, 3);
            QFont font = heading->font();
            font.setPixelSize(11);
            font.setWeight(QFont::DemiBold);
            heading->setFont(font);
            QPalette palette = heading->palette();
            palette.setColor(QPalette::WindowText, chipSecondaryColor(this));
            heading->setPalette(palette);
            m_headings.append(heading);
            rows->addWidget(heading);
            for (qsizetype t = 0; t < groups[g].targets.size(); ++t) {
                const CrossReferenceTarget& target = groups[g].targets[t];
                if (t > 0)
                    rows->addWidget(divider(this));
                QPushButton* row = targetRow(target, target.id == currentID, group);
                // The id is copied into the lambda because `target` refers into the local
                // `groups`, which is gone when the constructor returns.
                connect(row, &QPushButton::clicked, this, [this, id = target.id] { Q_EMIT targetChosen(id); });
                rows->addWidget(row);
                m_rows.append(row);
            }
        }
        m_scroll = new QScrollArea(this);
        m_scroll->setFrameShape(QFrame::NoFrame);
        m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_scroll->setWidgetResizable(true);
        m_scroll->setWidget(group);
        // Must come after the rows are added, since the size hint is read only once: content 120
        // pixels high gives 120, content of 600 is held at 240.
        m_scroll->setFixedHeight(std::min(group->sizeHint().height(), listHeightLimit));
        layout->addWidget(m_scroll);
    }

    m_cancel = new ChipActionButton(u"Cancel"_s, ChipSymbol::xmark, false, u"Keep the current target"_s, this);
    connect(m_cancel, &QPushButton::clicked, this, &CrossReferencePopover::dismissRequested);
    layout->addWidget(m_cancel);
}

QStringList CrossReferencePopover::groupHeadings() const
{
    QStringList headings;
    for (const QLabel* heading : m_headings)
        headings.append(heading->text());
    return headings;
}

} // namespace lumivarka
