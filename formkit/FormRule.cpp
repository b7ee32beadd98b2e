/*
 * Builds a plain horizontal frame line; its colour goes into WindowText, the palette role that a
 * plain QFrame draws with.
 */
#include "formkit/FormRule.h"

#include <QFrame>
#include <QPalette>

namespace lumivarka {

QFrame* makeFormRule(QWidget* parent, const QColor& ink)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    QPalette palette = line->palette();
    palette.setColor(QPalette::WindowText, ink);
    line->setPalette(palette);
    return line;
}

} // namespace lumivarka
