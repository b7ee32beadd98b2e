/*
 * Builds the design tiles' miniatures as lists of coloured rectangles, without painting anything.
 * The theme and PDF style builders settle one strong colour, the caller's or else a built-in
 * default, and then stack bars downwards at a gap that grows with the card's height. The height of
 * such a stack can also be computed on its own, which lets a side column be centred beside it.
 * Source formats add no shapes and only set the folder symbol.
 */
#include "exportsheet/SwatchDrawing.h"

#include <algorithm>

namespace lumivarka::swatchDrawing {

namespace {

constexpr double inset = 6;

QColor black(double opacity)
{
    return QColor::fromRgbF(0, 0, 0, static_cast<float>(opacity));
}

// Multiplies the opacity the colour already has instead of replacing it, so a translucent accent
// stays translucent: 0.5 with a factor of 0.7 gives 0.35.
QColor withOpacity(QColor color, double opacity)
{
    color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
    return color;
}

QColor srgb(double red, double green, double blue)
{
    return QColor::fromRgbF(static_cast<float>(red), static_cast<float>(green), static_cast<float>(blue), 1.0F);
}

// A column of bars with their left edges at `x`, from `top`, `gap` apart; the
// column's bottom edge comes back.
double barColumn(QList<SwatchShape>& shapes, double x, double top, double gap, const QList<double>& widths,
    double barHeight, const QColor& color)
{
    // The gap goes between bars only, so an empty list returns `top` unchanged. Two bars 1.5 high
    // from 20.5 with a gap of 3 stand at 20.5 and 25, and 26.5 comes back.
    double y = top;
    for (qsizetype i = 0; i < widths.size(); ++i) {
        if (i > 0)
            y += gap;
        shapes.append({SwatchShape::Kind::bar, QRectF(x, y, widths[i], barHeight), color});
        y += barHeight;
    }
    return y;
}

double columnHeight(const QList<double>& heights, double gap)
{
    double total = 0;
    for (double h : heights)
        total += h;
    // Three heights of 1.5 with a gap of 2 give 4.5 + 4 = 8.5. The signed maximum keeps an empty
    // list at 0 instead of minus one gap.
    return total + gap * std::max<qsizetype>(0, heights.size() - 1);
}

} // namespace

QColor defaultAccent(HTMLExportTheme theme)
{
    switch (theme) {
    case HTMLExportTheme::standard:
        return srgb(0, 0.4, 0.8);
    case HTMLExportTheme::journal:
        return srgb(0.059, 0.431, 0.455);
    case HTMLExportTheme::paper:
    case HTMLExportTheme::feature:
    case HTMLExportTheme::margin:
        return srgb(0.165, 0.361, 0.541);
    }
    return srgb(0, 0.4, 0.8);
}

QColor defaultInk(PDFStyle style)
{
    // Journal and report repeat the numbers of the journal and paper accents above, so a change to
    // one must be made in both to keep them alike.
    switch (style) {
    case PDFStyle::manuscript:
        return black(0.72);
    case PDFStyle::journal:
        return srgb(0.059, 0.431, 0.455);
    case PDFStyle::report:
        return srgb(0.165, 0.361, 0.541);
    case PDFStyle::book:
        return black(0.8);
    case PDFStyle::margin:
        return black(0.75);
    }
    return black(0.72);
}

SwatchDrawing theme(HTMLExportTheme theme, const std::optional<QColor>& accent, double height)
{
    SwatchDrawing drawing;
    drawing.height = height;
    const double u = height / 34;
    const QColor a = accent.value_or(defaultAccent(theme));
    const QColor grey = black(0.22);
    constexpr double line = 1.5;
    if (theme == HTMLExportTheme::journal)
        drawing.fill = srgb(0.984, 0.98, 0.969);
    QList<SwatchShape>& shapes = drawing.shapes;

    switch (theme) {
    case HTMLExportTheme::standard:
    case HTMLExportTheme::journal:
    case HTMLExportTheme::margin: {
        const bool isMargin = theme == HTMLExportTheme::margin;
        const QList<double> lines = isMargin ? QList<double>{16, 16, 16, 16} : QList<double>{24, 22, 24, 14};
        const double mainWidth = isMargin ? 16 : 24;
        shapes.append({SwatchShape::Kind::bar, QRectF(inset, inset, 16, 2.5), a});
        barColumn(shapes, inset, inset + 2.5 + 2.5 * u, 2.5 * u, lines, line, grey);
        // The heights of the title bar and the four lines just added, repeated by hand: they must
        // follow any change to that column. At height 34, u is 1 and the sum is 8.5 + 10 = 18.5;
        // the journal's side column is 8.5 high and so starts at 6 + (18.5 - 8.5) / 2 = 11.
        const double mainHeight = columnHeight({2.5, line, line, line, line}, 2.5 * u);
        const double sideX = inset + mainWidth + 2.5 + 1;
        if (theme == HTMLExportTheme::journal) {
            const double side = columnHeight({line, line, line}, 2 * u);
            barColumn(shapes, sideX, inset + (mainHeight - side) / 2, 2 * u, {7, 7, 7}, line, withOpacity(a, 0.7));
        } else if (isMargin) {
            const double side = columnHeight({line, line}, 2.5 * u);
            barColumn(shapes, sideX, inset + (mainHeight - side) / 2, 2.5 * u, {6, 6}, line, black(0.22 * 0.6));
        }
        break;
    }
    case HTMLExportTheme::paper: {
        for (int i = 0; i < 3; ++i)
            shapes.append({SwatchShape::Kind::bar, QRectF(inset + i * 7.5, inset, 6, 1.2), black(0.22 * 0.7)});
        double y = inset + 1.2 + 2.5 * u;
        shapes.append({SwatchShape::Kind::bar, QRectF(inset, y, 16, 2.5), a});
        y += 2.5 + 2.5 * u;
        shapes.append({SwatchShape::Kind::outlinedBox, QRectF(inset, y, 24, 6), black(0.22 * 0.55)});
        y += 6 + 2.5 * u;
        barColumn(shapes, inset, y, 2.5 * u, {24, 22, 14}, line, grey);
        break;
    }
    case HTMLExportTheme::feature: {
        const double band = 8 * u;
        // The band comes first so that drawing in list order puts the title over it. At height 34
        // it is 8 high, the title is centred in it at 2.75 and the text starts at 14.
        shapes.append({SwatchShape::Kind::band, QRectF(0, 0, SwatchDrawing::width, band), withOpacity(a, 0.16)});
        shapes.append({SwatchShape::Kind::bar, QRectF(inset, (band - 2.5) / 2, 16, 2.5), a});
        barColumn(shapes, inset, band + inset, 2.5 * u, {24, 22, 24, 14}, line, grey);
        break;
    }
    }
    return drawing;
}

SwatchDrawing pdfStyle(PDFStyle style, const std::optional<QColor>& ink, double height)
{
    SwatchDrawing drawing;
    drawing.height = height;
    const double u = height / 34;
    const QColor i = ink.value_or(defaultInk(style));
    const QColor grey = black(0.26);
    QList<SwatchShape>& shapes = drawing.shapes;

    struct Constants {
        QSizeF title;
        QList<double> lines;
        double gap; // in u
    };
    auto constants = [](PDFStyle s) -> Constants {
        switch (s) {
        case PDFStyle::manuscript:
            return {{16, 2.5}, {24, 22, 24, 14}, 2.5};
        case PDFStyle::journal:
            return {{34, 2}, {13, 11, 14, 10}, 1.6};
        case PDFStyle::report:
            return {{20, 3.5}, {24, 22, 14}, 3.5};
        case PDFStyle::book:
            return {{20, 3.5}, {24, 22}, 3};
        case PDFStyle::margin:
            return {{16, 2.5}, {16, 14, 16, 10}, 2.5};
        }
        return {{16, 2.5}, {24, 22, 24, 14}, 2.5};
    };
    const Constants c = constants(style);
    const double gap = c.gap * u;

    if (style == PDFStyle::journal) {
        shapes.append({SwatchShape::Kind::bar, QRectF(QPointF(inset, inset), c.title), i});
        const double top = inset + c.title.height() + gap;
        // The second column starts past the widest line of the first, at 6 + 14 + 3 = 23. The list
        // must not be empty, since the result of max_element is dereferenced.
        const double columnWidth = *std::max_element(c.lines.cbegin(), c.lines.cend());
        barColumn(shapes, inset, top, gap, c.lines, 1.2, grey);
        barColumn(shapes, inset + columnWidth + 3, top, gap, c.lines, 1.2, grey);
        return drawing;
    }
    const double titleTop = inset + (style == PDFStyle::book ? 8 * u : 0);
    shapes.append({SwatchShape::Kind::bar, QRectF(QPointF(inset, titleTop), c.title), i});
    barColumn(shapes, inset, titleTop + c.title.height() + gap, gap, c.lines, 1.5, grey);
    if (style == PDFStyle::margin) {
        // Has to equal the widest line of the margin style, which puts the short side bars at 6 +
        // 16 + 4 = 26.
        const double columnWidth = 16;
        barColumn(shapes, inset + columnWidth + 3 + 1, inset, gap, {6, 6}, 1.5, black(0.26 * 0.6));
    }
    return drawing;
}

SwatchDrawing sourceFormat(bool isRunnable, double height)
{
    SwatchDrawing drawing;
    drawing.height = height;
    // Being set at all asks for the folder; the value only decides about the gear, so false still
    // differs from unset.
    drawing.folderSymbolRunnable = isRunnable;
    return drawing;
}

} // namespace lumivarka::swatchDrawing
