#pragma once

// ChipFooterLink — a link-like button along the foot of a chip popover (for
// example "Edit in Library…" or "Remove"): an optional small symbol and a
// one-line title, no background; the one a popover wants the user to see
// first is drawn in the accent colour. Its hint is the tool tip and the
// accessible description. Main thread.

#include "bibliography/ChipSymbol.h"

#include <QPushButton>

#include <optional>

namespace lumivarka {

class ChipFooterLink final : public QPushButton {
    Q_OBJECT
public:
    ChipFooterLink(const QString& title, std::optional<ChipSymbol> symbol, bool emphasized, const QString& hint,
        QWidget* parent = nullptr);

    bool isEmphasized() const { return m_emphasized; }
    const std::optional<ChipSymbol>& symbol() const { return m_symbol; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void restyle();

    std::optional<ChipSymbol> m_symbol;
    bool m_emphasized;
};

} // namespace lumivarka
