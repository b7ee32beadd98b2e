/*
 * Derives semantic colours from a palette fetched anew on each call. The label strengths share the
 * window text colour and differ only in alpha, while the red is fixed per appearance. Nothing is
 * cached, so a palette change shows in the next colour asked for.
 */
#include "theme/PlatformColors.h"

#include <QGuiApplication>
#include <QPalette>

namespace lumivarka::PlatformColors {

namespace {

QPalette palette()
{
    // The cast yields null both when no application exists and when it is a plain
    // QCoreApplication, which has no palette.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr)
        return QGuiApplication::palette();
    QPalette light;
    light.setColor(QPalette::Window, QColor(0xEC, 0xEC, 0xEC));
    light.setColor(QPalette::WindowText, Qt::black);
    light.setColor(QPalette::Text, Qt::black);
    light.setColor(QPalette::Highlight, QColor(0x00, 0x7A, 0xFF));
    return light;
}

} // namespace

bool isDarkAppearance()
{
    return palette().color(QPalette::Window).lightnessF() < 0.5;
}

QColor textColor()
{
    return palette().color(QPalette::Text);
}

QColor labelColor()
{
    return palette().color(QPalette::WindowText);
}

QColor secondaryLabelColor()
{
    // The alpha depends on the appearance: black label text on a light window gets 0.5, and a dark
    // window raises it to 0.55.
    return withAlpha(labelColor(), isDarkAppearance() ? 0.55 : 0.5);
}

QColor tertiaryLabelColor()
{
    return withAlpha(labelColor(), 0.25);
}

QColor quaternaryLabelColor()
{
    return withAlpha(labelColor(), 0.1);
}

QColor controlAccentColor()
{
    return palette().color(QPalette::Highlight);
}

QColor systemRedColor()
{
    return isDarkAppearance() ? QColor(0xFF, 0x45, 0x3A) : QColor(0xFF, 0x3B, 0x30);
}

QColor withAlpha(const QColor& color, double alpha)
{
    QColor result = color;
    result.setAlphaF(static_cast<float>(alpha));
    return result;
}

QColor white(double level, double alpha)
{
    return QColor::fromRgbF(
        static_cast<float>(level), static_cast<float>(level), static_cast<float>(level), static_cast<float>(alpha));
}

} // namespace lumivarka::PlatformColors
