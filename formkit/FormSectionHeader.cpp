/*
 * A label that derives its font, colour and margins from the group style. restyle() sets them all
 * together, first in the constructor and again whenever event() sees that the style or the parent
 * may have changed.
 */
#include "formkit/FormSectionHeader.h"

#include "formkit/FormGroupStyle.h"
#include "theme/PlatformColors.h"
#include "theme/SystemFonts.h"

#include <QEvent>

namespace lumivarka {

FormSectionHeader::FormSectionHeader(const QString& title, QWidget* parent)
    : QLabel(title, parent)
{
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    restyle();
}

bool FormSectionHeader::event(QEvent* event)
{
    // restyle() causes font, palette and margin events of its own. None of them is a type tested
    // here, so it does not call itself again.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Polish
        || event->type() == formGroupStyleChangeEvent())
        restyle();
    return QLabel::event(event);
}

void FormSectionHeader::restyle()
{
    const bool boxed = formGroupStyle(this) == FormGroupStyle::boxed;
    setFont(SystemFonts::systemFont(boxed ? 11.5 : 13, QFont::DemiBold));
    QPalette colours = palette();
    colours.setColor(
        QPalette::WindowText, boxed ? PlatformColors::secondaryLabelColor() : PlatformColors::labelColor());
    setPalette(colours);
    const int side = boxed ? 1 : FormMetrics::rowPaddingX;
    setContentsMargins(side, 0, side, boxed ? 4 : 2);
}

} // namespace lumivarka
