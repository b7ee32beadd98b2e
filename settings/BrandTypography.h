#pragma once

// BrandTypography — the "Typography" section: the body and heading families,
// each with an "Aa" preview and a menu of the installed families ("System" /
// "Same as body" store the empty text). The family list is read once per
// process. Main thread only.

#include "settings/BrandSection.h"

class QLabel;
class QMenu;
class QPushButton;

namespace lumivarka {

class BrandTypography final : public BrandSection {
    Q_OBJECT
public:
    explicit BrandTypography(QWidget* parent = nullptr);

    // The installed families, in the order the font system gives them.
    static const QStringList& installedFamilies();

    void setBodyFamily(const QString& family);
    void setHeadingFamily(const QString& family);

    QPushButton* bodyMenu() const { return m_bodyMenu; }
    QPushButton* headingMenu() const { return m_headingMenu; }
    QLabel* bodyPreview() const { return m_bodyPreview; }
    QLabel* headingPreview() const { return m_headingPreview; }

protected:
    void render() override;

private:
    QPushButton* m_bodyMenu = nullptr;
    QPushButton* m_headingMenu = nullptr;
    QLabel* m_bodyPreview = nullptr;
    QLabel* m_headingPreview = nullptr;
};

} // namespace lumivarka
