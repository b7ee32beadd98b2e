/*
 * Styles the editor's section titles and builds the preview fonts, in which an empty family means
 * the system font.
 */
#include "settings/BrandPartTitle.h"

#include "theme/PlatformColors.h"
#include "theme/SystemFonts.h"

namespace lumivarka {

BrandPartTitle::BrandPartTitle(const QString& title, QWidget* parent)
    : QLabel(title.toUpper(), parent)
{
    QFont font = SystemFonts::systemFont(11, QFont::Medium);
    // Absolute spacing adds a fixed 0.6 pixels after each letter instead of scaling its width.
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    setFont(font);
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, PlatformColors::secondaryLabelColor());
    setPalette(palette);
}

QFont brandFont(const QString& family, double size, QFont::Weight weight)
{
    if (family.isEmpty())
        return SystemFonts::systemFont(size, weight);
    QFont font(family);
    font.setPointSizeF(size);
    font.setWeight(weight);
    return font;
}

} // namespace lumivarka
