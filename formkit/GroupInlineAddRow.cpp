/*
 * Measures and draws its label through the shared add-row helpers, passing the button's own text,
 * and inherits press feedback and clicked() from PressableButton; it stretches sideways but keeps
 * its hinted height.
 */
#include "formkit/GroupInlineAddRow.h"

#include "formkit/GroupAddRowLabel.h"

namespace lumivarka {

GroupInlineAddRow::GroupInlineAddRow(const QString& title, QWidget* parent)
    : PressableButton(parent)
{
    setText(title);
    setAccessibleName(title);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize GroupInlineAddRow::sizeHint() const
{
    return GroupAddRowLabel::sizeHint(*this, text());
}

void GroupInlineAddRow::paintLabel(QPainter& painter, const QRectF& rect)
{
    GroupAddRowLabel::paint(painter, *this, rect, text());
}

} // namespace lumivarka
