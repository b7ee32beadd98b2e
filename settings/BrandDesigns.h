#pragma once

// BrandDesigns — the "Lumivarka designs" section: the brand's PDF design,
// HTML design and colour scheme, each "Not set" or one of its values.
// Main thread only.

#include "settings/BrandSection.h"

class QPushButton;

namespace lumivarka {

class BrandDesigns final : public BrandSection {
    Q_OBJECT
public:
    explicit BrandDesigns(QWidget* parent = nullptr);

    QPushButton* pdfMenu() const { return m_pdf; }
    QPushButton* htmlMenu() const { return m_html; }
    QPushButton* schemeMenu() const { return m_scheme; }

protected:
    void render() override;

private:
    QPushButton* m_pdf = nullptr;
    QPushButton* m_html = nullptr;
    QPushButton* m_scheme = nullptr;
};

} // namespace lumivarka
