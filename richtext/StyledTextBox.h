#pragma once

// A styled text laid out in a box of fixed width, for drawing into pictures
// (captions under figures and tables, code on print cards). Laid out once
// when made; drawing reuses the layout. Copies share it.
//
// Main thread (text layout).

#include "richtext/StyledText.h"

#include <QPointF>
#include <QTextOption>

#include <memory>

class QPainter;

namespace lumivarka {

class StyledTextBox {
public:
    StyledTextBox(const StyledText& text, double width,
        QTextOption::WrapMode wrapMode = QTextOption::WrapAtWordBoundaryOrAnywhere);

    double width() const { return m_width; }
    // The height of the laid-out text, not rounded.
    double height() const;
    void draw(QPainter& painter, QPointF topLeft) const;

private:
    std::shared_ptr<QTextDocument> m_document;
    double m_width = 0;
};

// Draws the inline formulas (math attachment characters with paperMathLatex)
// of a document that holds a box's text or a copy of it, such as a caption
// set in the page margin.
void installBoxFormulas(QTextDocument& document);

} // namespace lumivarka
