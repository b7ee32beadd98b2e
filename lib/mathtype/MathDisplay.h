#pragma once
// A typeset formula: its size and the glyphs and rules that draw it. Immutable
// once made, so one display may be drawn from several threads at once.

#include "mathtype/MathLayout.h"

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QString>

#include <memory>

class QPainter;

namespace lumivarka::mathtype {

class MathFont;

class MathDisplay {
public:
    MathDisplay(std::shared_ptr<const MathFont> font, MathBox box, QColor color);

    double width() const { return m_box.width; }
    double ascent() const { return m_box.ascent; }
    double descent() const { return m_box.descent; }
    // The colour given when the formula was typeset; black when none was.
    QColor color() const { return m_color; }
    const std::vector<LayoutItem>& items() const { return m_box.items; }

    // Draws with the left end of the baseline at the given point, y pointing
    // down as everywhere in Qt. Glyphs are filled outlines, so a QPdfWriter
    // receives vectors. Parts without a colour of their own (\color) take the
    // display's colour.
    void draw(QPainter& painter, QPointF baseline) const;

    // A transparent picture of (width + 2 inset) × (ascent + descent + 2 inset)
    // points at the device pixel ratio, the formula drawn inset points in from
    // every edge. A null image when the size is not drawable.
    QImage toImage(double devicePixelRatio, double inset = 0) const;

    // The formula as an SVG element for an HTML page, needing no font and no
    // script: glyphs as uses of outlines the page defines once
    // (svgGlyphDefinitions), rules as rectangles. Sized in em of `emPoints`
    // points and lowered by its descent, so it sits on the baseline of the
    // text around it at any text size; parts without a colour of their own
    // take the text's colour (currentColor). `label` (the LaTeX) is its
    // accessible name.
    QString toSVG(double emPoints, const QString& label) const;

private:
    std::shared_ptr<const MathFont> m_font;
    MathBox m_box;
    QColor m_color;
};

// The id under which a page defines a glyph's outline for toSVG's uses.
QString svgGlyphID(uint32_t glyph);

// A hidden SVG defining, once each, the outlines of every glyph that the
// formulas in `html` (written by toSVG) use; empty when they use none. Valid
// for pages written in this process: glyph numbers of fallback faces are
// given out as the faces are first needed.
QString svgGlyphDefinitions(const QString& html);

} // namespace lumivarka::mathtype
