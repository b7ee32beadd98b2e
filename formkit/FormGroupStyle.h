#pragma once

// FormGroupStyle — how form groups, their headers and dividers are drawn:
// boxed (a tinted, outlined rounded box with dividers inset on the leading
// side, as in the inspector and drawers) or flat (the rows alone, dividers
// inset on both sides, as in the Settings window).
//
// A container sets the style for everything it contains; a reader takes the
// nearest setting among its ancestors (itself included), boxed when none is
// set. Setting it restyles the groups, headers and dividers already inside.
//
// Main thread only.

class QWidget;

namespace lumivarka {

enum class FormGroupStyle { boxed, flat };

FormGroupStyle formGroupStyle(const QWidget* widget);
void setFormGroupStyle(QWidget* container, FormGroupStyle style);
// The event type that setFormGroupStyle() sends to every widget inside the
// container; readers restyle on it, on QEvent::ParentChange and when
// polished (a widget built apart and placed later).
int formGroupStyleChangeEvent();

// The common look of the kit.
namespace FormMetrics {
constexpr int rowPaddingX = 12;
constexpr int rowPaddingY = 7;
constexpr double bodyPointSize = 13;
constexpr double cornerRadius = 8;
} // namespace FormMetrics

} // namespace lumivarka
