#pragma once

// BrandLogos — the "Logo" section: a tile for the light logo and one for the
// dark logo. A tile picks an image; the bytes go into the brand's files under
// "logos/" and a fresh short name, and the draft points at them. "Remove"
// only clears the field: the save drops files the brand no longer names.
// A pick that fails reports its text through problemChanged().
//
// Main thread only.

#include "brands/LogoAssets.h"
#include "settings/BrandSection.h"

class QAbstractButton;
class QPushButton;
class QToolButton;

namespace lumivarka {

class BrandLogos final : public BrandSection {
    Q_OBJECT
public:
    enum class Slot { light, dark };

    explicit BrandLogos(QWidget* parent = nullptr);

    // What a pick gave, applied to a slot.
    void applyPick(Slot slot, const LogoPick& pick);
    void removeLogo(Slot slot);

    QToolButton* tile(Slot slot) const { return slot == Slot::light ? m_lightTile : m_darkTile; }
    QPushButton* removeButton(Slot slot) const { return slot == Slot::light ? m_lightRemove : m_darkRemove; }

protected:
    void render() override;

private:
    QToolButton* m_lightTile = nullptr;
    QToolButton* m_darkTile = nullptr;
    QPushButton* m_lightRemove = nullptr;
    QPushButton* m_darkRemove = nullptr;
};

} // namespace lumivarka
