#pragma once

// The cross-reference popover: the content of the popup a cross-reference
// chip opens. Its header names the chip's current target ("Unassigned" when
// the chip's id names none), then every target the chip may point at,
// grouped under the word of its kind in the order the kinds first occur,
// the current target checked; a note instead when nothing can be referenced
// yet; and "Cancel", which keeps the chip as it is. Choosing a row, the
// current one included, emits its id. It never changes the text itself.
// Main thread.

#include "inline/CrossReferenceTargets.h"

#include <QList>
#include <QString>
#include <QWidget>

class QAbstractButton;
class QLabel;
class QScrollArea;

namespace lumivarka {

class ChipActionButton;
class ChipPopoverHeader;
class ChipPopoverNote;

struct CrossReferenceGroup {
    QString kind;
    QList<CrossReferenceTarget> targets;
    friend bool operator==(const CrossReferenceGroup&, const CrossReferenceGroup&) = default;
};

// One group per kind (kinds compared as exact texts), in the order the kinds
// first occur in `targets`, each holding its targets in their order.
QList<CrossReferenceGroup> crossReferenceGroups(const QList<CrossReferenceTarget>& targets);
// The label of the first target with `currentID`; "Unassigned" without one.
QString crossReferenceCurrentLabel(const QList<CrossReferenceTarget>& targets, const QString& currentID);

class CrossReferencePopover final : public QWidget {
    Q_OBJECT
public:
    static constexpr int popoverWidth = 248;

    CrossReferencePopover(
        const QList<CrossReferenceTarget>& targets, const QString& currentID, QWidget* parent = nullptr);

    ChipPopoverHeader* header() const { return m_header; }
    // "No referenceable elements yet"; none when there are targets.
    ChipPopoverNote* emptyNote() const { return m_emptyNote; }
    // None without targets.
    QScrollArea* scrollArea() const { return m_scroll; }
    // One button per target, in order; checked for the current target.
    const QList<QAbstractButton*>& rows() const { return m_rows; }
    // The group headings, in order.
    QStringList groupHeadings() const;
    ChipActionButton* cancelButton() const { return m_cancel; }

Q_SIGNALS:
    void targetChosen(const QString& id);
    // Cancel: the popover is done and nothing changes.
    void dismissRequested();

private:
    ChipPopoverHeader* m_header;
    ChipPopoverNote* m_emptyNote = nullptr;
    QScrollArea* m_scroll = nullptr;
    QList<QAbstractButton*> m_rows;
    QList<QLabel*> m_headings;
    ChipActionButton* m_cancel;
};

} // namespace lumivarka
