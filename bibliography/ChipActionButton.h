#pragma once

// ChipActionButton — a full-width button of a chip popover (for example
// "Cancel"): a symbol and a title centred on a softly filled rounded
// rectangle, in the accent colour when emphasized. Its hint is the tool tip
// and the accessible description. Main thread.

#include "bibliography/ChipSymbol.h"

#include <QPushButton>

namespace lumivarka {

class ChipActionButton final : public QPushButton {
    Q_OBJECT
public:
    ChipActionButton(
        const QString& title, ChipSymbol symbol, bool emphasized, const QString& hint, QWidget* parent = nullptr);

    bool isEmphasized() const { return m_emphasized; }
    ChipSymbol symbol() const { return m_symbol; }

private:
    ChipSymbol m_symbol;
    bool m_emphasized;
};

} // namespace lumivarka
