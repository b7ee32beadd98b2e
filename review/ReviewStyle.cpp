/*
 * Builds the small widgets the review views share, each with its font and colours already set.
 * Text and rules are coloured through the palette, while the dot paints itself.
 */
#include "review/ReviewStyle.h"

#include "theme/PlatformColors.h"
#include "theme/SystemFonts.h"

#include <QPainter>

using namespace Qt::StringLiterals;

namespace lumivarka::reviewStyle {

QColor inkColor(Ink ink)
{
    switch (ink) {
    case Ink::primary:
        return PlatformColors::labelColor();
    case Ink::secondary:
        return PlatformColors::secondaryLabelColor();
    case Ink::tertiary:
        return PlatformColors::tertiaryLabelColor();
    }
    // Reached only by a value outside the enumerators; the switch has no default, so a compiler
    // can warn when a new Ink is not handled.
    return PlatformColors::labelColor();
}

QLabel* label(const QString& text, double size, Ink ink, QWidget* parent, QFont::Weight weight, bool wraps)
{
    auto* result = new QLabel(text, parent);
    result->setFont(SystemFonts::systemFont(size, weight));
    QPalette colours = result->palette();
    colours.setColor(QPalette::WindowText, inkColor(ink));
    result->setPalette(colours);
    result->setWordWrap(wraps);
    // Comment bodies and author names come through here. Plain text keeps something like "<b>" as
    // typed, where QLabel's automatic format could read it as markup.
    result->setTextFormat(Qt::PlainText);
    return result;
}

AuthorDot::AuthorDot(const QColor& color, QWidget* parent)
    : QWidget(parent)
    , m_color(color)
{
    setFixedSize(7, 7);
}

void AuthorDot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Without a pen there is no outline, and the fill alone makes the circle.
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_color);
    painter.drawEllipse(rect());
}

QLabel* warningNote(const QString& text, QWidget* parent)
{
    auto* note = new QLabel(text, parent);
    note->setObjectName(u"reviewWarning"_s);
    note->setFont(SystemFonts::systemFont(11.5));
    note->setWordWrap(true);
    note->setTextFormat(Qt::PlainText);
    QPalette colours = note->palette();
    colours.setColor(QPalette::WindowText, PlatformColors::systemRedColor());
    note->setPalette(colours);
    return note;
}

QWidget* threadRule(QWidget* parent)
{
    auto* rule = new QWidget(parent);
    rule->setFixedHeight(1);
    // A plain QWidget paints its palette's Window colour only with this set; otherwise the rule
    // would not show.
    rule->setAutoFillBackground(true);
    QPalette colours = rule->palette();
    colours.setColor(QPalette::Window, PlatformColors::withAlpha(PlatformColors::labelColor(), 0.06));
    rule->setPalette(colours);
    return rule;
}

} // namespace lumivarka::reviewStyle
