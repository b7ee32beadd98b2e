#pragma once

// The look of an add row inside a group: a filled plus circle in a 22 pt
// square and the title, both in the accent colour, at the leading edge with
// the row padding. Shared by GroupInlineAddRow and AddParameterRow.

#include <QRectF>
#include <QSize>
#include <QString>

class QPainter;
class QWidget;

namespace lumivarka::GroupAddRowLabel {

QSize sizeHint(const QWidget& widget, const QString& title);
void paint(QPainter& painter, const QWidget& widget, const QRectF& rect, const QString& title);

} // namespace lumivarka::GroupAddRowLabel
