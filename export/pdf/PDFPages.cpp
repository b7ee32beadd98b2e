#include "export/pdf/PDFPages.h"

#include "export/pdf/PDFChrome.h"
#include "export/pdf/PDFPageBoxes.h"
#include "richtext/StyledTextBox.h"
#include "richtext/TextAttributes.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace lumivarka::pdf {

namespace {

constexpr double chromeGap = 20; // between the text area and the chrome lines
constexpr double lineNumberGap = 10;
// Between a stamp that had to be shortened and the centred page number.
constexpr double stampNumberGap = 12;

// QPdfWriter takes two buffers of 10 MB for every page it finishes (one to
// read the page's drawing into, one to compress it into) and frees them at
// once. Under the C library's adaptive limits that free hands the memory
// back to the system, and the next page takes it again, paying page-table
// work each time: a PDF of 20,000 pages spent four fifths of its time there,
// more per page the larger it grew. Fixed limits above that size keep such
// buffers in the heap for the next page; the process keeps at most 64 MB of
// freed memory at the top of its heap in exchange. Set once, before the
// first page.
void keepPageBuffersForReuse()
{
#if defined(__GLIBC__)
    static const bool kept = [] {
        mallopt(M_MMAP_THRESHOLD, 32 << 20);
        mallopt(M_TRIM_THRESHOLD, 64 << 20);
        return true;
    }();
    Q_UNUSED(kept);
#endif
}

QFont sized(const QFont& font, double size)
{
    QFont result = font.family().isEmpty() ? QFontDatabase::systemFont(QFontDatabase::GeneralFont) : font;
    result.setPointSizeF(size);
    return result;
}

struct LaidOut {
    QTextDocument* text = nullptr;
    QList<LineFragment> lines;
};

// Draws the lines of `slice` with the slice's first line at `at`, and only them.
void drawSlice(QPainter& painter, const LaidOut& laidOut, const LineSlice& slice, QPointF at)
{
    const LineFragment& first = laidOut.lines[slice.begin];
    const QRectF& last = laidOut.lines[slice.end - 1].rect;
    const double top = first.rect.top();
    const double bottom = last.bottom();
    painter.save();
    painter.translate(at.x(), at.y() - top);
    // A paragraph can run on into the next slice: clip to this slice's lines.
    painter.setClipRect(QRectF(-pageMargin, top, laidOut.text->textWidth() + 2 * pageMargin, bottom - top));
    // The clip only hides what is drawn outside it; the PDF's text layer, which
    // copying, searching and screen readers read, keeps it. So the slice's
    // lines are drawn one by one, and nothing else. Each line is found by its
    // place in its paragraph: the text's own drawing walks every paragraph
    // from the start, and a line looked up by position walks its paragraph,
    // which on a long text costs the square of its length over all pages.
    // The text's paragraphs carry no decoration of their own (no frames,
    // backgrounds or list markers), so their lines are all there is to draw.
    painter.setPen(Qt::black);
    QTextBlock block = laidOut.text->findBlock(first.position);
    for (qsizetype i = slice.begin; i < slice.end && block.isValid(); ++i) {
        const LineFragment& fragment = laidOut.lines[i];
        while (block.isValid() && fragment.position >= block.position() + block.length())
            block = block.next();
        if (!block.isValid() || !block.layout())
            break;
        const QTextLine line = block.layout()->lineAt(fragment.lineInBlock);
        if (line.isValid())
            line.draw(&painter, fragment.blockOrigin);
    }
    painter.restore();
}

void drawMarginNote(QPainter& painter, const QTextDocumentFragment& note, QRectF box)
{
    QTextDocument text;
    text.documentLayout()->setPaintDevice(painter.device());
    text.setDocumentMargin(0);
    text.setTextWidth(box.width());
    installBoxFormulas(text);
    QTextCursor(&text).insertFragment(note);
    painter.save();
    painter.translate(box.topLeft());
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, Qt::black);
    text.documentLayout()->draw(&painter, context);
    painter.restore();
}

std::optional<QTextDocumentFragment> marginNoteAt(const QTextDocument& text, int position)
{
    if (position < 0 || position >= text.characterCount() - 1)
        return std::nullopt;
    QTextCursor cursor(const_cast<QTextDocument*>(&text));
    cursor.setPosition(position + 1);
    const QVariant value = cursor.charFormat().property(propertyID(TextAttribute::paperMarginNote));
    if (value.typeId() != qMetaTypeId<QTextDocumentFragment>())
        return std::nullopt;
    return value.value<QTextDocumentFragment>();
}

struct PageContext {
    QPainter& painter;
    const PageChrome& chrome;
    const ColumnGeometry& columns;
    QSizeF textArea;
    int lineCounter = 0;
};

void drawChrome(PageContext& page, int index, int firstPosition)
{
    QPainter& painter = page.painter;
    const double width = page.textArea.width();
    const QFont font = sized(page.chrome.font, 9);
    const QFontMetricsF metrics(font, painter.device());
    painter.save();
    painter.setFont(font);
    painter.setPen(chromeGrey());
    if (index >= 1) {
        double x = 0;
        if (const auto& mark = page.chrome.runningMark; mark && mark->width() > 0 && mark->height() > 0) {
            const QSizeF size = mark->deviceIndependentSize();
            const double scale = std::min({100 / size.width(), 14 / size.height(), 1.0});
            const double w = std::round(size.width() * scale);
            const double h = std::round(size.height() * scale);
            if (w > 0 && h > 0) {
                painter.drawImage(QRectF(0, -(h + chromeGap), w, h), *mark);
                x = w + 10;
            }
        }
        if (const auto running = page.chrome.runningHeadForPage(firstPosition)) {
            const QString head = fittedLine(*running, font, width - x, painter.device());
            painter.drawText(QPointF(x, -chromeGap - metrics.descent()), head);
        }
    }
    const double baseline = page.textArea.height() + chromeGap + metrics.ascent();
    double stampRoom = width;
    if (page.chrome.showsPageNumbers) {
        const QString number = QString::number(index + 1);
        const double numberWidth = metrics.horizontalAdvance(number);
        painter.drawText(QPointF((width - numberWidth) / 2, baseline), number);
        stampRoom = (width - numberWidth) / 2 - stampNumberGap;
    }
    // A long stamp would otherwise run through the centred page number.
    if (page.chrome.stamp)
        painter.drawText(QPointF(0, baseline), fittedLine(*page.chrome.stamp, font, stampRoom, painter.device()));
    painter.restore();
}

void drawLineNumbers(PageContext& page, const LaidOut& body, const LineSlice& slice, QRectF frame, int offset)
{
    const QFont font = sized(page.chrome.font, 8);
    const QFontMetricsF metrics(font, page.painter.device());
    page.painter.save();
    page.painter.setFont(font);
    page.painter.setPen(chromeGrey());
    const double top = body.lines[slice.begin].rect.top();
    for (qsizetype i = slice.begin; i < slice.end; ++i) {
        const LineFragment& line = body.lines[i];
        if (line.position + offset < page.chrome.lineNumberStart)
            continue;
        const QString label = QString::number(++page.lineCounter);
        const double baseline = frame.top() - top + line.rect.top() + line.ascent;
        page.painter.drawText(
            QPointF(frame.left() - lineNumberGap - metrics.horizontalAdvance(label), baseline), label);
    }
    page.painter.restore();
}

} // namespace

bool PageChrome::isEmpty() const
{
    return !runningMark && !runningHead && chapterHeads.isEmpty() && !showsPageNumbers && !stamp && !showsLineNumbers;
}

std::optional<QString> PageChrome::runningHeadForPage(int firstPosition) const
{
    // The heads are in the order of the text; a book has one per chapter, and
    // a page looks up its own among them all.
    const auto after = std::ranges::upper_bound(chapterHeads, firstPosition, {}, &PDFDesignPass::ChapterHead::position);
    if (after != chapterHeads.cbegin())
        return std::prev(after)->title;
    return runningHead;
}

QString fittedLine(const QString& text, const QFont& font, double width, QPaintDevice* device)
{
    const QFontMetricsF metrics(font, device);
    if (width <= 0 || metrics.horizontalAdvance(text) <= width)
        return text;
    QList<qsizetype> boundaries;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary())
        boundaries.append(at);
    QString fitted = text;
    // Drop one user-perceived character at a time while more than one is left.
    for (qsizetype kept = boundaries.size() - 1; kept >= 1; --kept) {
        fitted = text.left(boundaries[kept - 1]).trimmed() + QChar(0x2026);
        if (metrics.horizontalAdvance(fitted) <= width)
            break;
    }
    return fitted;
}

QByteArray renderPages(QTextDocument* front, QTextDocument& body, PaperSize paperSize, const ColumnGeometry& columns,
    const PageChrome& chrome)
{
    keepPageBuffersForReuse();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly))
        return {};
    const QSizeF page = pageSize(paperSize);
    QPdfWriter writer(&buffer);
    writer.setResolution(72);
    writer.setCreator(QString());
    writer.setPageLayout(QPageLayout(
        QPageSize(page, QPageSize::Point, QString(), QPageSize::ExactMatch), QPageLayout::Portrait, QMarginsF()));
    const QSizeF textArea(page.width() - 2 * pageMargin, page.height() - 2 * pageMargin);

    std::optional<LaidOut> frontText;
    double frontUsedHeight = 0;
    if (front && !front->isEmpty()) {
        const LaidOutText laid = layOut(*front, textArea.width(), &writer);
        frontText = LaidOut{front, laid.lines};
        frontUsedHeight = laid.usedHeight;
    }
    const LaidOutText bodyLaid = layOut(body, columns.columnWidth(textArea.width()), &writer);
    const LaidOut bodyText{&body, bodyLaid.lines};
    const PagePlan plan = planPages(
        frontText ? frontText->lines : QList<LineFragment>{}, frontUsedHeight, bodyText.lines, textArea, columns);
    const int frontLength = frontText ? front->characterCount() : 0;
    const int n = columns.count();

    QPainter painter;
    if (!painter.begin(&writer))
        return {};
    PageContext context{painter, chrome, columns, textArea};
    for (int i = 0; i < plan.pages; ++i) {
        if (i > 0)
            writer.newPage();
        int firstPosition = 0;
        if (frontText && i < plan.frontSlices.size())
            firstPosition = frontText->lines[plan.frontSlices[i].begin].position;
        else if (const qsizetype k = qsizetype(i - plan.frontFullPages) * n;
                 i >= plan.frontFullPages && k < plan.bodySlices.size())
            firstPosition = bodyText.lines[plan.bodySlices[k].begin].position + frontLength;
        painter.save();
        painter.translate(pageMargin, pageMargin);
        if (frontText && i < plan.frontSlices.size())
            drawSlice(painter, *frontText, plan.frontSlices[i], {0, 0});
        if (n >= 2 && i == plan.frontFullPages && plan.bodyOffset > 0) {
            painter.save();
            painter.setPen(QPen(QColor::fromRgbF(0.4f, 0.4f, 0.4f), 0.5));
            painter.drawLine(QPointF(0, plan.bodyOffset - 8), QPointF(textArea.width(), plan.bodyOffset - 8));
            painter.restore();
        }
        for (int c = 0; i >= plan.frontFullPages && c < n; ++c) {
            const qsizetype k = qsizetype(i - plan.frontFullPages) * n + c;
            if (k >= plan.bodySlices.size() || k >= plan.slots.size())
                break;
            const LineSlice& slice = plan.bodySlices[k];
            const QRectF frame = plan.slots[k].frame;
            drawSlice(painter, bodyText, slice, frame.topLeft());
            if (chrome.showsLineNumbers)
                drawLineNumbers(context, bodyText, slice, frame, frontLength);
            if (columns.marginWidth > 0) {
                const double top = bodyText.lines[slice.begin].rect.top();
                for (qsizetype l = slice.begin; l < slice.end; ++l) {
                    const LineFragment& line = bodyText.lines[l];
                    if (const auto note = marginNoteAt(body, line.position))
                        drawMarginNote(painter, *note,
                            QRectF(frame.right() + columns.marginGutter, frame.top() + line.rect.top() - top,
                                columns.marginWidth, 10000));
                }
            }
        }
        if (!chrome.isEmpty())
            drawChrome(context, i, firstPosition);
        painter.restore();
    }
    painter.end();
    buffer.close();
    return withExactPageBoxes(std::move(bytes), page);
}

} // namespace lumivarka::pdf
