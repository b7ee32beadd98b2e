/*
 * Builds a wrapping label whose whole look is set in the constructor; the colour goes into a copy
 * of the label's palette, so the other colour roles stay as they were.
 */
#include "settings/SettingsEmptyRow.h"

#include "theme/PlatformColors.h"
#include "theme/SystemFonts.h"

using namespace Qt::StringLiterals;

namespace lumivarka {

SettingsEmptyRow::SettingsEmptyRow(const QString& text, QWidget* parent)
    : QLabel(text, parent)
{
    setObjectName(u"settingsEmptyRow"_s);
    setFont(SystemFonts::systemFont(12));
    setContentsMargins(12, 8, 12, 8);
    setWordWrap(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, PlatformColors::tertiaryLabelColor());
    setPalette(palette);
}

} // namespace lumivarka
