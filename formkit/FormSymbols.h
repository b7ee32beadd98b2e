#pragma once

// The few symbols the form controls show, drawn as vectors so they follow the
// colour and size they are given on any screen. Main thread only.

#include <QColor>
#include <QRectF>

class QPainter;

namespace lumivarka::FormSymbols {

enum class Symbol {
    plusCircleFill,
    minusCircleFill,
    xmarkCircleFill,
    plus,
    chevronDown,
    magnifyingGlass,
    // Opens an address elsewhere: a square with an arrow out of its corner.
    arrowUpRightSquare,
    // Fetches something in: a circle with an arrow pointing down.
    arrowDownCircle,
    // The inspector's section tabs.
    document,
    textFormat,
    people,
    speechBubble,
};

// Draws `symbol` `pointSize` tall, centred in `frame`.
void draw(QPainter& painter, Symbol symbol, const QRectF& frame, double pointSize, const QColor& colour);

} // namespace lumivarka::FormSymbols
