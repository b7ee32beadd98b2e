#pragma once

// ChipPopoverNote — one line of a chip popover that tells something about the
// chip (the journal of the cited work, why opening it failed, that nothing
// can be referenced yet): a small symbol and the text, both in the note's
// tint. Read by assistive technology as one element. Main thread.

#include "bibliography/ChipSymbol.h"

#include <QColor>
#include <QString>
#include <QWidget>

class QLabel;

namespace lumivarka {

class ChipPopoverNote final : public QWidget {
    Q_OBJECT
public:
    // An invalid `tint` draws the note in the secondary text colour.
    ChipPopoverNote(const QString& text, ChipSymbol symbol, QColor tint = QColor(), QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    ChipSymbol symbol() const { return m_symbol; }
    QLabel* textLabel() const { return m_text; }

private:
    ChipSymbol m_symbol;
    QLabel* m_text;
};

} // namespace lumivarka
