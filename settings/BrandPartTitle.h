#pragma once

// BrandPartTitle — the title line of a brand editor section: 11 pt medium,
// secondary, upper case, lightly spaced. Main thread only.

#include <QLabel>

namespace lumivarka {

class BrandPartTitle final : public QLabel {
    Q_OBJECT
public:
    explicit BrandPartTitle(const QString& title, QWidget* parent = nullptr);
};

// A brand face as the editor previews it: the family at the size and weight,
// or the system font when the family is empty.
QFont brandFont(const QString& family, double size, QFont::Weight weight);

} // namespace lumivarka
