/*
 * Applies the settings once to a field its caller owns; whatever the owner sets afterwards wins,
 * so its own changes belong after this call.
 */
#include "formkit/BareTextField.h"

#include <QTextEdit>

namespace lumivarka {

void makeBareTextField(QTextEdit& field)
{
    field.setAcceptRichText(false);
    field.setFrameShape(QFrame::NoFrame);
    field.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    field.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    field.setLineWrapMode(QTextEdit::WidgetWidth);
    field.setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    field.setTabChangesFocus(true);
}

} // namespace lumivarka
