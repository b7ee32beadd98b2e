/*
 * Turns a symbol name into a short text glyph and sets up a flat tool button around it. The name
 * also becomes the object name and stays readable through symbol(), since the glyph on the button
 * no longer tells it.
 */
#include "settings/SettingsSymbolButton.h"

#include "theme/PlatformColors.h"
#include "theme/SystemFonts.h"

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

QString glyph(const QString& symbol)
{
    if (symbol == u"plus")
        return u"+"_s;
    if (symbol == u"trash")
        return u"\u2715"_s;
    if (symbol == u"square.and.arrow.down")
        return u"\u2193"_s;
    if (symbol == u"square.and.arrow.up")
        return u"\u2191"_s;
    // An unlisted name falls back to its first character: "pencil" would show "p", and an empty
    // name shows nothing.
    return symbol.left(1);
}

} // namespace

SettingsSymbolButton::SettingsSymbolButton(const QString& symbol, const QString& help, QWidget* parent)
    : QToolButton(parent)
    , m_symbol(symbol)
{
    setObjectName(symbol);
    setAutoRaise(true);
    setText(glyph(symbol));
    setFont(SystemFonts::systemFont(15, QFont::Medium));
    setFixedSize(26, 26);
    setToolTip(help);
    setAccessibleName(help);
    setCursor(Qt::PointingHandCursor);
    QPalette palette = this->palette();
    palette.setColor(QPalette::ButtonText, PlatformColors::controlAccentColor());
    setPalette(palette);
}

} // namespace lumivarka
