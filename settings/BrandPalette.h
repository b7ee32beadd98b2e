#pragma once

// BrandPalette — the "Colours" section: a chip per named colour and an add
// button; the selected chip's row below names it, shows its hex text, makes
// it the accent (the brand's primary colour) or removes it. Selecting a chip
// attaches the shared colour panel to it. With no colours: "No colours yet.
// Figures use fennik's defaults."
//
// Main thread only.

#include "settings/BrandSection.h"

#include <QUuid>

#include <optional>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace lumivarka {

class BrandPalette final : public BrandSection {
    Q_OBJECT
public:
    explicit BrandPalette(QWidget* parent = nullptr);
    ~BrandPalette() override;

    void addSwatch();
    void select(const QUuid& id);
    void makeAccent(const QUuid& id);
    void remove(const QUuid& id);
    // A colour from the panel for the swatch with `id`; one without an sRGB
    // form, or for a swatch no longer there, changes nothing.
    void applyPanelColor(const QColor& colour, const QUuid& id);

    const std::optional<QUuid>& selectedID() const { return m_selected; }
    QWidget* editorRow() const { return m_editor; }
    QLineEdit* nameField() const { return m_name; }
    QLabel* hexLabel() const { return m_hex; }
    QPushButton* accentButton() const { return m_accent; }
    QLabel* emptyText() const { return m_empty; }
    QList<QToolButton*> chips() const { return m_chips; }

protected:
    void hideEvent(QHideEvent* event) override;
    void render() override;

private:
    QHBoxLayout* m_chipRow = nullptr;
    QList<QToolButton*> m_chips;
    QToolButton* m_add = nullptr;
    QWidget* m_editor = nullptr;
    QLineEdit* m_name = nullptr;
    QLabel* m_hex = nullptr;
    QPushButton* m_accent = nullptr;
    QToolButton* m_remove = nullptr;
    QLabel* m_empty = nullptr;
    std::optional<QUuid> m_selected;
};

} // namespace lumivarka
