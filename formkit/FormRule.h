#pragma once

// makeFormRule — the full-width hairline between a panel's header and its
// body (unlike FormDivider, which separates rows and is inset). Each panel
// picks its own ink; the line itself is the same everywhere.

#include <QColor>

class QFrame;
class QWidget;

namespace lumivarka {

QFrame* makeFormRule(QWidget* parent, const QColor& ink);

} // namespace lumivarka
