#pragma once

// A styled text laid out in a box of fixed width, for drawing into pictures
// (captions under figures and tables, code on print cards). Laid out once
// when made; drawing reuses the layout. Copies share it.
//
// Main thread (text layout).

#include "richtext/StyledText.h"
#include "theme/PaperTheme.h"

#include <QPointF>
#include <QTextOption>

#include <memory>

class QPaintDevice;
class QPainter;

namespace lumivarka {

class StyledTextBox {
public:
    // Laid out for `device` (see pictureTextDevice), the screen without one.
    StyledTextBox(const StyledText& text, double width,
        QTextOption::WrapMode wrapMode = QTextOption::WrapAtWordBoundaryOrAnywhere, QPaintDevice* device = nullptr);

    double width() const { return m_width; }
    // The height of the laid-out text, not rounded.
    double height() const;
    void draw(QPainter& painter, QPointF topLeft) const;

private:
    std::shared_ptr<QTextDocument> m_document;
    double m_width = 0;
};

// A device of 72 dots per inch. Printed pages are drawn a point a unit: text
// laid out for the screen's resolution instead comes out a third larger
// than its font size.
QPaintDevice* pointDevice();

// The device a picture's text is laid out for when the picture is drawn with
// `theme`: points for print (a theme without interactive chrome), the
// screen's resolution (nothing) for the editor.
QPaintDevice* pictureTextDevice(const PaperTheme& theme);

// Draws the inline formulas (math attachment characters with paperMathLatex)
// of a document that holds a box's text or a copy of it, such as a caption
// set in the page margin.
void installBoxFormulas(QTextDocument& document);

} // namespace lumivarka
