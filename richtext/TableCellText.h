#pragma once

// A printed table's cell that holds `$…$` formulas: each formula typeset as an
// inline formula of the printed body is, standing on the baseline of the
// cell's words, which wrap around it. Measured and drawn in points. Main
// thread: formulas and words are laid out with the platform's fonts.

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QString>

#include <memory>
#include <optional>

class QPainter;
class QTextDocument;

namespace lumivarka {

class TableCellText {
public:
    // Nothing when the cell holds no formula that typesets: it is then plain
    // text, drawn as such.
    static std::optional<TableCellText> withFormulas(const QString& cell, const QFont& font, const QColor& color);

    // The width of the whole cell on one line.
    double naturalWidth() const;
    // The widest piece no line break divides: a word or a formula.
    double widestPiece() const;
    // The height of the cell wrapped to `width`.
    double height(double width) const;
    // The cell wrapped to `width`, its first line's top at `topLeft`.
    void draw(QPainter& painter, QPointF topLeft, double width) const;

private:
    explicit TableCellText(std::shared_ptr<QTextDocument> text, double widestPiece);

    // Shared by the copies a picture keeps; laid out again for each width.
    std::shared_ptr<QTextDocument> m_text;
    double m_widestPiece = 0;
};

} // namespace lumivarka
