#pragma once

// The desktop's semantic colours, as the paper's text and chips use them.
//
// They follow the application palette at the moment they are asked for: the
// standard text colour is the palette's text, the label colours are its
// window text at decreasing strength, the accent is its highlight. Colours
// resolved into stored text are therefore fixed until the text is rendered
// again, which the editor does whenever its look changes. Without a GUI
// application the light defaults are used.
//
// Main thread (the palette is the application's).

#include <QColor>

namespace lumivarka::PlatformColors {

// True when the palette's window colour is dark.
bool isDarkAppearance();

// Body text.
QColor textColor();
// Labels: primary, then three weaker strengths for secondary text, rules and
// faint fills.
QColor labelColor();
QColor secondaryLabelColor();
QColor tertiaryLabelColor();
QColor quaternaryLabelColor();
// The user's accent colour.
QColor controlAccentColor();
// The warning red.
QColor systemRedColor();

// `color` with its alpha replaced by `alpha` (0 ... 1).
QColor withAlpha(const QColor& color, double alpha);
// An opaque grey of the given white level (0 black ... 1 white).
QColor white(double level, double alpha = 1.0);

} // namespace lumivarka::PlatformColors
