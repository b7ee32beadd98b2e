#include "export/pdf/PDFPages.h"

#include "export/pdf/PDFChrome.h"
#include "export/pdf/PDFPageBoxes.h"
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

namespace lumivarka::pdf {

namespace {

constexpr double chromeGap = 20; // between the text area and the chrome lines
constexpr double lineNumberGap = 10;
// Between a stamp that had to be shortened and the centred page number.
constexpr double stampNumberGap = 12;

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
    const QRectF clip(-pageMargin, top, laidOut.text->textWidth() + 2 * pageMargin, bottom - top);
    painter.setClipRect(clip);
    // The clip only hides what is drawn outside it; the PDF's text layer, which
    // copying, searching and screen readers read, keeps it. So nothing outside
    // the slice may be drawn: the layout draws every line that touches its
    // clip, and a paragraph from the line before the clip's top on. The
    // paragraph running on from the slice before is drawn line by line here,
    // the layout draws from the next paragraph on, and its clip ends in the
    // middle of the slice's last line.
    double layoutTop = first.rect.center().y();
    const double layoutBottom = std::max(last.center().y(), layoutTop + 0.01);
    const QTextBlock continued = laidOut.text->findBlock(first.position);
    if (continued.isValid() && continued.layout() && first.position > continued.position()) {
        const QRectF block = laidOut.text->documentLayout()->blockBoundingRect(continued);
        const int blockEnd = continued.position() + continued.length();
        painter.save();
        painter.setPen(Qt::black);
        for (qsizetype i = slice.begin; i < slice.end && laidOut.lines[i].position < blockEnd; ++i) {
            const QTextLine line
                = continued.layout()->lineForTextPosition(laidOut.lines[i].position - continued.position());
            if (line.isValid())
                line.draw(&painter, block.topLeft());
        }
        painter.restore();
        layoutTop = block.bottom() + 0.01;
    }
    if (layoutTop < layoutBottom) {
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = QRectF(clip.left(), layoutTop, clip.width(), layoutBottom - layoutTop);
        // Printed in the light appearance, whatever the desktop's colours are.
        context.palette.setColor(QPalette::Text, Qt::black);
        laidOut.text->documentLayout()->draw(&painter, context);
    }
    painter.restore();
}

void drawMarginNote(QPainter& painter, const QTextDocumentFragment& note, QRectF box)
{
    QTextDocument text;
    text.documentLayout()->setPaintDevice(painter.device());
    text.setDocumentMargin(0);
    text.setTextWidth(box.width());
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
    for (auto head = chapterHeads.crbegin(); head != chapterHeads.crend(); ++head) {
        if (head->position <= firstPosition)
            return head->title;
    }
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
    return withExactPageBoxes(bytes, page);
}

} // namespace lumivarka::pdf
