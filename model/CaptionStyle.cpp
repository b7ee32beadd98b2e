/*
 * Builds the lead of a caption from its label, number and style.
 */
#include "model/CaptionStyle.h"

namespace lumivarka {

QString CaptionStyle::lead(const QString& label, int number) const
{
    QString text = label + u' ' + QString::number(number);
    if (!stacked)
        text += punctuation;
    return text;
}

} // namespace lumivarka
