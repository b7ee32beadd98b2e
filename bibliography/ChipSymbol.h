#pragma once

// Sizes are in pixels: the popovers are laid out on a fixed width, and text
// measured in points would grow with the screen's resolution while the width
// does not.
//
// The small symbols of the chip popovers (check mark, plus, cross, question
// marks, a shelf of books), drawn by the app so that they look the same
// whatever icon theme the desktop has, with the colours and button set-up
// the popovers share. Main thread.

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QString>

class QAbstractButton;
class QWidget;

namespace lumivarka {

enum class ChipSymbol { checkmark, plus, xmark, questionmarkCircle, docQuestionmark, booksVertical };

// `symbol` drawn in `color`, about as tall as text of `pixelSize` pixels, for
// the screen `widget` is on.
QPixmap chipSymbolPixmap(ChipSymbol symbol, const QColor& color, int pixelSize, const QWidget* widget);

// The text colours of the popovers, taken from `widget`'s palette; the
// primary one at `opacity` for fills and lines.
QColor chipPrimaryColor(const QWidget* widget, qreal opacity = 1.0);
QColor chipSecondaryColor(const QWidget* widget);
QColor chipTertiaryColor(const QWidget* widget);
QColor chipAccentColor(const QWidget* widget);

// What every button of a chip popover shares: the pointing hand, `hint` as
// tool tip and accessible description, its title as accessible name, and
// 12-pixel text of `weight`.
void setUpChipButton(QAbstractButton& button, const QString& hint, QFont::Weight weight);

} // namespace lumivarka
