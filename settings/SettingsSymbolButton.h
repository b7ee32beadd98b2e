#pragma once

// SettingsSymbolButton — the icon-only button of a pane's header: a symbol
// 15 pt medium in a 26 pt square, in the accent colour, the whole square
// clickable. The help text is the tooltip and the accessible name, as given.
//
// Symbols are named as the panes name them ("plus", "trash",
// "square.and.arrow.down", "square.and.arrow.up"); each is drawn as a glyph
// every desktop font has.
//
// Main thread only.

#include <QToolButton>

namespace lumivarka {

class SettingsSymbolButton final : public QToolButton {
    Q_OBJECT
public:
    SettingsSymbolButton(const QString& symbol, const QString& help, QWidget* parent = nullptr);

    const QString& symbol() const { return m_symbol; }

private:
    QString m_symbol;
};

} // namespace lumivarka
