#pragma once

// BrandHero — the head of the brand editor: the brand's name, typed in the
// brand's heading face and primary colour, a sample sentence in its body face
// and the light logo. Main thread only.

#include "settings/BrandSection.h"

class QLabel;
class QLineEdit;

namespace lumivarka {

class BrandHero final : public BrandSection {
    Q_OBJECT
public:
    explicit BrandHero(QWidget* parent = nullptr);

    static inline const QString sample = QStringLiteral("Results are reported as mean and 95% confidence interval.");

    QLineEdit* nameField() const { return m_name; }
    QLabel* logoLabel() const { return m_logo; }

protected:
    void render() override;

private:
    QLineEdit* m_name = nullptr;
    QLabel* m_sample = nullptr;
    QLabel* m_logo = nullptr;
};

} // namespace lumivarka
