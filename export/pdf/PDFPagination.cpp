/*
 * Turns laid-out documents into a plan of pages and column frames. layOut records each visible
 * line in document coordinates, sliceLines cuts such a list into index ranges by height, and
 * planPages slices the front and body texts and assigns body slices to frames. Both texts must be
 * laid out at their final widths first, since the plan only measures recorded rectangles and keeps
 * indices into those lists.
 */
#include "export/pdf/PDFPagination.h"

#include "export/pdf/PdfTextAttributes.h"
#include "richtext/TextAttributes.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace lumivarka::pdf {

QSizeF pageSize(PaperSize size)
{
    switch (size) {
    case PaperSize::a4:
        return {595.2, 841.8};
    case PaperSize::usLetter:
        return {612, 792};
    }
    return {595.2, 841.8};
}

// The margin strip and its gutter come off once, then the gaps between columns: 451.2 wide with
// two columns, a gutter of 20 and no margin gives (451.2 - 20) / 2 = 215.6, and column 1 starts at
// 235.6.
double ColumnGeometry::columnWidth(double textWidth) const
{
    const int n = count();
    return (textWidth - marginWidth - marginGutter - (n - 1) * columnGutter) / n;
}

double ColumnGeometry::columnX(int column, double textWidth) const
{
    return column * (columnWidth(textWidth) + columnGutter);
}

QList<LineSlice> sliceLines(const QList<LineFragment>& lines, const std::function<double(qsizetype)>& available)
{
    QList<LineSlice> slices;
    if (lines.isEmpty())
        return slices;
    qsizetype start = 0;
    double top = lines.front().rect.top();
    qsizetype i = 0;
    const auto breakBefore = [&](qsizetype at) {
        slices.append({start, at});
        top = lines[at].rect.top();
        start = at;
    };
    while (i < lines.size()) {
        // Stepping over the first line unchecked guarantees progress when it is taller than the
        // slice, and keeps a marked first line from cutting an empty slice.
        if (i == start) {
            ++i;
            continue;
        }
        if (lines[i].rect.bottom() - top > available(slices.size())) {
            if (!lines[i].startsPage) {
                // Stops one past the start, so a slice made only of headings is still cut after at
                // least one line.
                while (i - 1 > start && lines[i - 1].isHeading)
                    --i;
            }
            breakBefore(i);
        } else if (lines[i].startsPage) {
            breakBefore(i);
        } else {
            ++i;
        }
    }
    slices.append({start, lines.size()});
    return slices;
}

LaidOutText layOut(QTextDocument& text, double width, QPaintDevice* device)
{
    text.documentLayout()->setPaintDevice(device);
    text.setDocumentMargin(0);
    text.setTextWidth(width);
    LaidOutText result{&text, {}, text.documentLayout()->documentSize().height()};
    for (QTextBlock block = text.begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        if (!layout || !block.isVisible())
            continue;
        const QPointF origin = text.documentLayout()->blockBoundingRect(block).topLeft();
        const bool heading = intAttribute(block.blockFormat(), TextAttribute::paperHeadingLevel).has_value();
        const bool breaks = isMarked(block.blockFormat(), paperPageBreakBefore);
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            // Line rectangles are relative to their block; adding its origin lets heights be
            // subtracted across paragraphs.
            result.lines.append({line.rect().translated(origin), block.position() + line.textStart(), line.textLength(),
                heading, breaks && i == 0, line.ascent(), i, origin});
        }
    }
    return result;
}

namespace {

double extent(const QList<LineFragment>& lines, const LineSlice& slice)
{
    return lines[slice.end - 1].rect.bottom() - lines[slice.begin].rect.top();
}

} // namespace

PagePlan planPages(const QList<LineFragment>& front, double frontUsedHeight, const QList<LineFragment>& body,
    QSizeF textArea, const ColumnGeometry& columns)
{
    const double height = textArea.height();
    const int n = columns.count();
    PagePlan plan;
    plan.frontSlices = sliceLines(front, [&](qsizetype) { return height; });
    // No front slices leave both values at 0, so the body starts at the top of the first page.
    if (plan.frontSlices.size() == 1)
        plan.bodyOffset = frontUsedHeight + 14;
    else
        plan.frontFullPages = static_cast<int>(plan.frontSlices.size());

    // Reads bodyOffset by reference, so a second call sees its new value. The first n slices share
    // the page under the front part.
    const auto sliceBody
        = [&] { return sliceLines(body, [&](qsizetype k) { return k < n ? height - plan.bodyOffset : height; }); };
    plan.bodySlices = sliceBody();
    // A slice always keeps its first line, so under a front part that nearly
    // fills the page a body line would hang below the text area.
    const bool overflowsFirstPage
        = std::ranges::any_of(plan.bodySlices.first(std::min<qsizetype>(n, plan.bodySlices.size())),
            [&](const LineSlice& slice) { return extent(body, slice) > height - plan.bodyOffset; });
    if (plan.bodyOffset > 0 && overflowsFirstPage) {
        plan.frontFullPages = 1;
        plan.bodyOffset = 0;
        plan.bodySlices = sliceBody();
    }

    // Rounds up: 5 slices in 2 columns take 3 pages. Slots are made for all 6 columns, so slot k
    // always belongs to slice k and the last may stay unused.
    const int bodyPages = static_cast<int>((plan.bodySlices.size() + n - 1) / n);
    plan.pages = std::max({1, static_cast<int>(plan.frontSlices.size()), plan.frontFullPages + bodyPages});
    const double columnWidth = columns.columnWidth(textArea.width());
    for (int p = plan.frontFullPages; p < plan.frontFullPages + bodyPages; ++p) {
        const double top = p == plan.frontFullPages ? std::min(height, plan.bodyOffset) : 0;
        for (int c = 0; c < n; ++c)
            plan.slots.append(
                {p, QRectF(columns.columnX(c, textArea.width()), top, columnWidth, std::max(height - top, 0.0))});
    }
    return plan;
}

} // namespace lumivarka::pdf
