#pragma once

// The palette of the code card: one dark card in light and dark mode alike,
// so that code reads the same whatever the window's colours.

#include <QColor>

namespace lumivarka::BlockElementStyle {

inline QColor grey(double white)
{
    return QColor::fromRgbF(float(white), float(white), float(white));
}

inline QColor codeBackground()
{
    return QColor::fromRgbF(0.11f, 0.11f, 0.13f);
}
inline QColor codeBorder()
{
    return grey(0.22);
}
inline QColor sourceText()
{
    return grey(0.95);
}
inline QColor outputText()
{
    return grey(0.85);
}
inline QColor chipTitle()
{
    return grey(0.90);
}
inline QColor chipIcon()
{
    return grey(0.75);
}
inline QColor runtimeText()
{
    return grey(0.65);
}
inline QColor badgeText()
{
    return grey(0.55);
}
inline QColor separator()
{
    return grey(0.20);
}
inline QColor errorText()
{
    return QColor::fromRgbF(1.0f, 0.35f, 0.35f);
}
// The amber of stale values and of an abstract over its length limit.
inline QColor staleAmber()
{
    return QColor::fromRgbF(0.85f, 0.55f, 0.0f);
}

} // namespace lumivarka::BlockElementStyle
