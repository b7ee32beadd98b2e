#pragma once

// The small symbols of the chip popovers (check mark, plus, cross, question
// marks, a shelf of books), drawn by the app so that they look the same
// whatever icon theme the desktop has. Main thread.

#include <QColor>
#include <QPixmap>
#include <QString>

class QWidget;

namespace lumivarka {

enum class ChipSymbol { checkmark, plus, xmark, questionmarkCircle, docQuestionmark, booksVertical };

// `symbol` drawn in `color`, about as tall as text of `pointSize` points, for
// the screen `widget` is on.
QPixmap chipSymbolPixmap(ChipSymbol symbol, const QColor& color, int pointSize, const QWidget* widget);

// The text colours of the popovers, taken from `widget`'s palette.
QColor chipPrimaryColor(const QWidget* widget);
QColor chipSecondaryColor(const QWidget* widget);
QColor chipTertiaryColor(const QWidget* widget);
QColor chipAccentColor(const QWidget* widget);

} // namespace lumivarka
