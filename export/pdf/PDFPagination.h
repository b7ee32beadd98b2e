#pragma once

// Page geometry and pagination of the PDF export. Each text is laid out once
// in a single column of unbounded height; pages are slices of that one layout,
// cut between lines, so a line is never split.

#include "model/PaperSize.h"

#include <QList>
#include <QRectF>
#include <QSizeF>

#include <functional>
#include <memory>

class QPaintDevice;
class QTextDocument;

namespace lumivarka::pdf {

constexpr double pageMargin = 72;

QSizeF pageSize(PaperSize size);

struct ColumnGeometry {
    int columns = 1;
    double columnGutter = 0;
    double marginWidth = 0;
    double marginGutter = 0;

    int count() const { return std::max(columns, 1); }
    // Width of one column within a text area `textWidth` wide.
    double columnWidth(double textWidth) const;
    double columnX(int column, double textWidth) const;
};

// One laid-out line, in the layout's coordinates.
struct LineFragment {
    QRectF rect;
    int position = 0; // of the line's first character
    int length = 0;
    bool isHeading = false;
    bool startsPage = false; // first line of a paragraph that begins a new page
    double ascent = 0;
    // Where the line sits in its paragraph's layout, so that a page draws
    // its lines without searching the paragraph or the text for them.
    int lineInBlock = 0;
    QPointF blockOrigin;
};

// A half-open range of line indices.
struct LineSlice {
    qsizetype begin = 0;
    qsizetype end = 0;

    friend bool operator==(const LineSlice&, const LineSlice&) = default;
};

// Cuts the lines into slices; `available(k)` is the height of slice k.
// A slice never gives up its first line; a heading (or a run of headings)
// that would end a slice moves to the next one with the line after it; a
// marked paragraph starts a new slice.
QList<LineSlice> sliceLines(const QList<LineFragment>& lines, const std::function<double(qsizetype)>& available);

// A text laid out in one column `width` wide, on `device`'s metrics.
struct LaidOutText {
    QTextDocument* text = nullptr;
    QList<LineFragment> lines;
    double usedHeight = 0;
};
LaidOutText layOut(QTextDocument& text, double width, QPaintDevice* device);

struct PageSlot {
    int page = 0;
    QRectF frame; // in text-area coordinates
};

// Where everything goes: the front part's slices and whether they take whole
// pages, and the body slices with their slots.
struct PagePlan {
    QList<LineSlice> frontSlices;
    int frontFullPages = 0;
    double bodyOffset = 0;
    QList<LineSlice> bodySlices;
    QList<PageSlot> slots;
    int pages = 1;
};

// `front` may be empty (no lines). When a one-page front part leaves too
// little room under it for the body's first line, the body starts on the
// next page instead of running below the text area.
PagePlan planPages(const QList<LineFragment>& front, double frontUsedHeight, const QList<LineFragment>& body,
    QSizeF textArea, const ColumnGeometry& columns);

} // namespace lumivarka::pdf
