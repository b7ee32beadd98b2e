#pragma once

// LengthLimitRow — edits one optional length limit: a number field (empty
// means no limit) and a menu of the unit, words or characters.
//
// Every change of the typed text is committed at once: the number characters
// of the text are kept (signs, separators and letters drop out), and when
// they read as a positive decimal number that fits 64 bits it becomes the
// limit; an emptied field removes the limit; anything else leaves the limit
// as it was and the field as typed. The field keeps what the user typed while
// it still reads as the stored limit ("007" for 7); otherwise it shows the
// limit as a plain number. A unit chosen while there is no limit is held for
// the next number typed.
//
// The row owns no stored value: it emits limitEdited() and its owner stores
// the limit and hands it back with setLimit(), also for changes made
// elsewhere. Main thread only.

#include "model/LengthLimit.h"

#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QMenu;
class QToolButton;

namespace lumivarka {

class LengthLimitRow final : public QWidget {
    Q_OBJECT
public:
    LengthLimitRow(const QString& label, std::optional<LengthLimit> limit, QWidget* parent = nullptr);

    // The limit as stored; a value that differs from the last one updates the
    // field as described above.
    void setLimit(std::optional<LengthLimit> limit);
    std::optional<LengthLimit> limit() const { return m_limit; }

    // The unit the menu shows and a new limit gets.
    LengthUnit effectiveUnit() const;
    void chooseUnit(LengthUnit unit);

    QLineEdit* field() const { return m_field; }
    QToolButton* unitButton() const { return m_unit; }
    QMenu* unitMenu() const { return m_unitMenu; }
    QLabel* label() const { return m_label; }

    static QString unitTitle(LengthUnit unit);

Q_SIGNALS:
    void limitEdited(std::optional<lumivarka::LengthLimit> limit);

private:
    void commit();
    void store(std::optional<LengthLimit> limit);
    void showUnit();

    QLabel* m_label = nullptr;
    QLineEdit* m_field = nullptr;
    QToolButton* m_unit = nullptr;
    QMenu* m_unitMenu = nullptr;
    std::optional<LengthLimit> m_limit;
    std::optional<LengthUnit> m_chosenUnit;
};

} // namespace lumivarka
