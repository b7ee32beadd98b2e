/*
 * Draws the files of a paper's supplements onto pages of their own and joins those pages to the
 * end of a finished PDF. The work has two passes. A QPainter pass over a QPdfWriter draws headers,
 * frames, images and text, but leaves an empty rectangle for a page that comes from a supplement
 * PDF and records it as a PlacedPage. Once the painter has ended, qpdf opens the result and sets
 * the recorded pages into their rectangles. The passes meet in AppendixWriter's page count, so
 * each appendix page must be begun through beginPage. The source documents and their bytes must
 * stay alive until the joined file is written.
 */
#include "export/pdf/SupplementAppendix.h"

#include "export/pdf/PDFFonts.h"
#include "export/pdf/PDFPageBoxes.h"
#include "export/pdf/PDFPages.h"
#include "export/pdf/PDFPagination.h"
#include "model/Supplement.h"
#include "theme/SystemFonts.h"

// qpdf 11: std::shared_ptr throughout, no PointerHolder.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <QBuffer>
#include <QFontMetricsF>
#include <QImageReader>
#include <QLocale>
#include <QMimeDatabase>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QStringDecoder>
#include <QTextLayout>

#include <cmath>
#include <exception>
#include <expected>
#include <memory>

using namespace Qt::StringLiterals;

namespace lumivarka::SupplementExport {

namespace {

// Lengths here are points: the writer runs at 72 dots per inch, so one painter unit is one point.
constexpr double margin = 54;
// Where the content starts below the page top. The header's baseline at 50 and its rule at 57 must
// stay above it.
constexpr double headerBand = 74;
// In pixels, for the decoded image, unlike the lengths above.
constexpr int longestImageSide = 4000;
// No page shows more characters than this; longer paragraphs are laid out
// only this far, so a huge one-line file costs no more than a page's worth.
constexpr qsizetype paragraphLayoutLimit = 1'000'000;

// Throws when the bytes cannot be read as a PDF, so calls belong inside a try block. qpdf reads
// from the buffer without copying it: the bytes must outlive the returned document. For
// supplements this holds because Entry shares its data with the caller's `files`.
std::shared_ptr<QPDF> openPDF(const QByteArray& bytes, const char* description)
{
    auto pdf = std::make_shared<QPDF>();
    pdf->setSuppressWarnings(true);
    pdf->processMemoryFile(description, bytes.constData(), size_t(bytes.size()));
    return pdf;
}

// A supplement page that qpdf places into an appendix page.
struct PlacedPage {
    // Counted from zero in drawing order, which is also qpdf's page order when placePages looks
    // the page up.
    int appendixPage = 0;
    // Held because `page` is a handle into this document and is of no use once the document is
    // gone.
    std::shared_ptr<QPDF> source;
    QPDFPageObjectHelper page;
    QRectF rect; // in PDF user space, origin bottom left
};

// Begins the pages on one painter and counts them. Coordinates run from the page's top left corner
// with y downwards, the opposite of the PDF user space that PlacedPage uses.
class AppendixWriter {
public:
    AppendixWriter(QPdfWriter& writer, QPainter& painter, QSizeF size)
        : m_writer(writer)
        , m_painter(painter)
        , m_size(size)
    {
    }

    // 128 is the header band plus the bottom margin, 74 + 54. A page of 595 x 842 gives an area
    // 487 wide and 714 high that ends at 788, which is 54 above the page's end. A change to either
    // constant needs this number changed too.
    QRectF content() const { return {margin, headerBand, m_size.width() - 2 * margin, m_size.height() - 128}; }
    QSizeF size() const { return m_size; }
    int pages() const { return m_pages; }
    QPainter& painter() { return m_painter; }

    void beginPage(const QString& header, bool usesSerif)
    {
        // QPdfWriter starts with its first page open. Asking for a new one here too would put a
        // blank page first and shift the recorded page indices.
        if (m_pages > 0)
            m_writer.newPage();
        ++m_pages;
        QFont font;
        if (usesSerif) {
            font = QFont(pdf::installedFamily(u"Times New Roman"_s));
            font.setPointSizeF(10);
            font.setBold(true);
        } else {
            font = SystemFonts::systemFont(10, QFont::DemiBold);
        }
        // The caller's pen and font must survive a page change: drawTextPages sets its pen once
        // and begins further pages in its loop.
        m_painter.save();
        m_painter.setFont(font);
        m_painter.setPen(QColor::fromRgbF(0.2f, 0.2f, 0.2f));
        m_painter.drawText(
            QPointF(margin, 50), pdf::fittedLine(header, font, m_size.width() - 2 * margin, m_painter.device()));
        m_painter.setPen(QPen(QColor::fromRgbF(0, 0, 0, 0.25f), 0.5));
        m_painter.drawLine(QPointF(margin, 57), QPointF(m_size.width() - margin, 57));
        m_painter.restore();
    }

    // Where a picture of `size` points goes: scaled down to the content area,
    // never up, centred and at its top.
    QRectF placed(QSizeF size) const
    {
        // Both sides of `size` must be above zero, as they are divided by; the callers check this.
        // With an area of 487 x 714, a picture of 974 x 600 gets the scale min(1, 0.5, 1.19) = 0.5
        // and is drawn 487 x 300, while one of 100 x 100 keeps its size and starts at x = 247.5.
        const QRectF area = content();
        const double scale = std::min({1.0, area.width() / size.width(), area.height() / size.height()});
        const QSizeF drawn = size * scale;
        return {area.center().x() - drawn.width() / 2, area.top(), drawn.width(), drawn.height()};
    }

    // Draws the outline without a fill, since for an image it is drawn over the finished picture.
    void frame(const QRectF& rect)
    {
        m_painter.save();
        m_painter.setPen(QPen(QColor::fromRgbF(0, 0, 0, 0.18f), 0.5));
        m_painter.setBrush(Qt::NoBrush);
        m_painter.drawRect(rect);
        m_painter.restore();
    }

    // Writes one line at the top of the content area, so it belongs on a page just begun, before
    // other content.
    void note(const QString& text)
    {
        QFont font = SystemFonts::systemFont(9);
        m_painter.save();
        m_painter.setFont(font);
        m_painter.setPen(QColor::fromRgbF(0.35f, 0.35f, 0.35f));
        m_painter.drawText(QPointF(margin, headerBand + 12),
            pdf::fittedLine(text, font, m_size.width() - 2 * margin, m_painter.device()));
        m_painter.restore();
    }

private:
    QPdfWriter& m_writer;
    QPainter& m_painter;
    QSizeF m_size;
    // Pages begun so far; one less is the index of the current page.
    int m_pages = 0;
};

// One supplement as the drawing functions need it. The end of `fileName` decides how `bytes` are
// shown.
struct Entry {
    QString header;
    QString fileName;
    QByteArray bytes;
};

// Draws the header and frame for each page and leaves the page itself to placePages. Gives the
// number of pages begun, or -1 when the file cannot be read as a PDF, so that the caller can tell
// this from a readable PDF that yields no page.
int drawPDFPages(AppendixWriter& out, const Entry& entry, bool usesSerif, QList<PlacedPage>& placements)
{
    std::shared_ptr<QPDF> source;
    std::vector<QPDFPageObjectHelper> pages;
    try {
        source = openPDF(entry.bytes, "supplement");
        pages = QPDFPageDocumentHelper(*source).getAllPages();
    } catch (const std::exception&) {
        return -1;
    }
    int drawn = 0;
    for (QPDFPageObjectHelper& page : pages) {
        double w = 0;
        double h = 0;
        try {
            // The crop box falls back to the media box where a page has none, so the size is that
            // of the visible part.
            const QPDFObjectHandle::Rectangle box = page.getCropBox(false, true).getArrayAsRectangle();
            w = box.urx - box.llx;
            h = box.ury - box.lly;
            // The attribute may be inherited from the page tree. A quarter turn swaps the sides:
            // 612 x 792 with a rotation of 90 or 270 is shown as 792 x 612, with 180 it keeps its
            // shape.
            QPDFObjectHandle rotate = page.getAttribute("/Rotate", false);
            if (rotate.isInteger() && rotate.getIntValue() % 180 != 0)
                std::swap(w, h);
        } catch (const std::exception&) {
            // Skipped before beginPage, so an unreadable box leaves no empty appendix page and is
            // not counted.
            continue;
        }
        // The page is begun before the size is checked: a page with an empty box still gets its
        // header and counts, but has no frame and no placement.
        out.beginPage(entry.header, usesSerif);
        ++drawn;
        w = std::abs(w);
        h = std::abs(h);
        if (w > 0 && h > 0) {
            // The placement below turns y around. On a page 842 high, a rectangle from 74 to 788
            // gets its lower edge at 842 - 788 = 54.
            const QRectF rect = out.placed({w, h});
            out.frame(rect);
            // The writer's page is whole points high and drawn from its top.
            placements.append({out.pages() - 1, source, page,
                QRectF(rect.left(), std::round(out.size().height()) - rect.bottom(), rect.width(), rect.height())});
        }
    }
    return drawn;
}

// Gives the image with no side longer than longestImageSide, or nothing when the bytes cannot be
// decoded.
std::optional<QImage> thumbnail(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    QSize size = reader.size();
    if (reader.transformation() & QImageIOHandler::TransformationRotate90)
        size.transpose();
    if (size.width() > longestImageSide || size.height() > longestImageSide)
        reader.setScaledSize(size.scaled(longestImageSide, longestImageSide, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return std::nullopt;
    // Some formats cannot tell their size before decoding or cannot scale while reading, so the
    // decoded image is measured again.
    if (image.width() > longestImageSide || image.height() > longestImageSide)
        image = image.scaled(longestImageSide, longestImageSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

// One pixel counts as one point before scaling: 400 x 300 pixels take 400 x 300 points where the
// area allows it.
int drawImagePage(AppendixWriter& out, const Entry& entry, bool usesSerif, const QImage& image)
{
    out.beginPage(entry.header, usesSerif);
    const QRectF rect = out.placed(QSizeF(image.size()));
    out.painter().drawImage(rect, image);
    out.frame(rect);
    return 1;
}

// Reads UTF-8 first and falls back to Latin-1, which has a character for each byte value, so this
// gives a text for whatever bytes come in. A lone byte E9 is no valid UTF-8 and becomes "é".
std::optional<QString> decodedText(const QByteArray& bytes)
{
    // Stateless makes a sequence cut off at the end of the file an error too, instead of one that
    // waits for more input.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return QString::fromLatin1(bytes);
}

// Walks `text` by `offset`, paragraph by paragraph, and begins a page whenever the next line would
// not fit. Gives the number of pages begun, with the page of the closing note; an empty text gives
// 0 and no page.
int drawTextPages(AppendixWriter& out, const Entry& entry, bool usesSerif, const QString& text)
{
    const QFont font = SystemFonts::monospacedSystemFont(8.5);
    const QFontMetricsF metrics(font, out.painter().device());
    const double lineHeight = metrics.lineSpacing() * 1.15;
    const QRectF area = out.content();
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);

    qsizetype offset = 0;
    int pages = 0;
    double y = area.bottom(); // a new page comes first
    out.painter().save();
    out.painter().setPen(Qt::black);
    while (offset < text.size()) {
        // The 0.01 absorbs rounding in the summed line heights, so a line that just fits is not
        // pushed to the next page. Passing this check also means that the paragraph's first line
        // fits, so `offset` moves forward.
        if (y + lineHeight > area.bottom() + 0.01) {
            // Reached when text is still left after the last permitted page. The restore balances
            // the save before the loop, and the number in the note is what remains: with 500,000
            // characters and an offset of 420,000 it says 80,000.
            if (pages == SupplementExport::maximumTextPages) {
                out.beginPage(entry.header, usesSerif);
                out.painter().restore();
                out.note(u"… "_s + QLocale().toString(qlonglong(text.size() - offset)) + u" more characters — see "_s
                    + entry.fileName + u"."_s);
                return pages + 1;
            }
            out.beginPage(entry.header, usesSerif);
            ++pages;
            y = area.top();
        }
        // One paragraph from `offset`, laid out and drawn until the page is full.
        qsizetype end = text.indexOf(u'\n', offset);
        // The start of the following paragraph, past the line break. It is taken from the text,
        // not from the paragraph's length, so the carriage return removed below is passed over as
        // well.
        const qsizetype next = end < 0 ? text.size() : end + 1;
        if (end < 0)
            end = text.size();
        QString paragraph = text.mid(offset, std::min(end - offset, paragraphLayoutLimit));
        if (paragraph.endsWith(u'\r'))
            paragraph.chop(1);
        QTextLayout layout(paragraph, font, out.painter().device());
        layout.setTextOption(option);
        layout.beginLayout();
        qsizetype shown = paragraph.size();
        bool full = false;
        int placed = 0;
        // An empty paragraph still gives one line, so blank lines in the file keep their height.
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(area.width());
            if (y + lineHeight > area.bottom() + 0.01) {
                // The line's start within the paragraph becomes the distance to move on. If it is
                // 480, the next page begins 480 characters further and lays out the rest afresh.
                shown = line.textStart();
                full = true;
                break;
            }
            // Relative to the area's top, because the lines are drawn with the area's corner as
            // origin.
            line.setPosition(QPointF(0, y - area.top()));
            y += lineHeight;
            ++placed;
        }
        layout.endLayout();
        // Only the lines that fit this page; the rest start the next one.
        for (int i = 0; i < placed; ++i)
            layout.lineAt(i).draw(&out.painter(), area.topLeft());
        if (full) {
            offset += shown;
            // Marks the page as full, so the next round begins a new one.
            y = area.bottom();
        } else {
            offset = next;
        }
    }
    out.painter().restore();
    return pages;
}

// Picks the way to show a file from its name alone and gives the number of pages drawn, 0 when
// nothing fits. A PDF or image that cannot be read is not given up at once: it falls through to
// the text check.
int drawAppendixPages(AppendixWriter& out, const Entry& entry, bool usesSerif, QList<PlacedPage>& placements)
{
    // A name without a dot is taken whole. "Data.PDF" is looked up as "file.pdf".
    const QString extension = entry.fileName.section(u'.', -1).toLower();
    const QMimeType type = QMimeDatabase().mimeTypeForFile(u"file."_s + extension, QMimeDatabase::MatchExtension);
    if (type.inherits(u"application/pdf"_s)) {
        if (const int drawn = drawPDFPages(out, entry, usesSerif, placements); drawn >= 0)
            return drawn;
    } else if (type.name().startsWith(u"image/"_s)) {
        if (const auto image = thumbnail(entry.bytes))
            return drawImagePage(out, entry, usesSerif, *image);
    }
    if (Supplement::isTextLike(entry.fileName)) {
        if (const auto text = decodedText(entry.bytes))
            return drawTextPages(out, entry, usesSerif, *text);
    }
    return 0;
}

// Places each supplement page as a form XObject over its appendix page.
void placePages(QPDF& appendix, const QList<PlacedPage>& placements)
{
    std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(appendix).getAllPages();
    int suffix = 0;
    for (const PlacedPage& placed : placements) {
        // An index outside the document would read past the page list.
        if (placed.appendixPage < 0 || size_t(placed.appendixPage) >= pages.size())
            continue;
        QPDFPageObjectHelper& target = pages[size_t(placed.appendixPage)];
        QPDFPageObjectHelper source = placed.page;
        // The form belongs to the supplement's document and must be copied into the appendix
        // before a page there can refer to it.
        QPDFObjectHandle form = appendix.copyForeignObject(source.getFormXObjectForPage());
        // With true, a dictionary shared with other pages is copied for this page first, so the
        // name added below does not show up on the others.
        QPDFObjectHandle resources = target.getAttribute("/Resources", true);
        if (!resources.isDictionary()) {
            resources = QPDFObjectHandle::newDictionary();
            target.getObjectHandle().replaceKey("/Resources", resources);
        }
        if (!resources.getKey("/XObject").isDictionary())
            resources.replaceKey("/XObject", QPDFObjectHandle::newDictionary());
        // The name need only be free within this page's resources.
        const std::string name = resources.getUniqueResourceName("/Supp", suffix);
        resources.getKey("/XObject").replaceKey(name, form);
        // QRectF's top is its smaller y, which in user space is the lower edge, so the order is
        // left, lower, right, upper.
        const QPDFObjectHandle::Rectangle rect(
            placed.rect.left(), placed.rect.top(), placed.rect.right(), placed.rect.bottom());
        // The last two flags let the form shrink or grow to the rectangle. The result is only the
        // drawing operators; they take effect once added to the page.
        const std::string content = target.placeFormXObject(form, name, rect, true, true, true);
        // The page's own drawing is closed off in its graphics state first.
        target.addPageContents(QPDFObjectHandle::newStream(&appendix, "q\n"), true);
        // The closing Q must come before the form: a transform left over from the page's own
        // drawing would move it away from its rectangle.
        target.addPageContents(QPDFObjectHandle::newStream(&appendix, "\nQ\n" + content), false);
    }
}

QByteArray written(QPDF& pdf)
{
    QPDFWriter writer(pdf);
    writer.setOutputMemory();
    writer.setStaticID(false);
    writer.write();
    const std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
    // Copies the data, as qpdf's buffer ends with this function.
    return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()), qsizetype(buffer->getSize()));
}

} // namespace

// `index` counts from zero and must be valid; the label counts from one. The number is the
// supplement's place in the settings, so a second supplement stays number 2 even if the first has
// no file to show.
QString appendixHeader(const PaperSettings& settings, int index)
{
    return documentLabels(settings).supplementLabel(index + 1, u" ") + u" · "_s + settings.supplements[index].title;
}

namespace {

// The appendix pages; none when no supplement has a page to show, and the
// reason when drawing or placing the pages failed.
std::expected<std::optional<QByteArray>, QString> drawnAppendix(
    const PaperSettings& settings, const QMap<QString, QByteArray>& files)
{
    const QSizeF size = pdf::pageSize(settings.paperSize);
    QByteArray bytes;
    QList<PlacedPage> placements;
    int total = 0;
    {
        // The inner block ends the painter, writer and buffer before `bytes` is read below; until
        // the painter ends, the PDF is incomplete.
        QBuffer buffer(&bytes);
        if (!buffer.open(QIODevice::WriteOnly))
            return std::unexpected(u"its pages could not be drawn."_s);
        QPdfWriter writer(&buffer);
        writer.setResolution(72);
        writer.setCreator(QString());
        // ExactMatch keeps Qt from replacing the size with a similar standard one, and zero
        // margins put the painter's origin at the paper's corner.
        writer.setPageLayout(QPageLayout(
            QPageSize(size, QPageSize::Point, QString(), QPageSize::ExactMatch), QPageLayout::Portrait, QMarginsF()));
        QPainter painter;
        if (!painter.begin(&writer))
            return std::unexpected(u"its pages could not be drawn."_s);
        AppendixWriter out(writer, painter, size);
        const bool usesSerif = settings.typeface == EditorTypeface::serif;
        for (int i = 0; i < settings.supplements.size(); ++i) {
            const Supplement& supplement = settings.supplements[i];
            const auto file = files.constFind(supplement.storedName);
            if (supplement.storedName.isEmpty() || file == files.constEnd())
                continue;
            const Entry entry{appendixHeader(settings, i),
                supplement.fileName.isEmpty() ? supplement.storedName : supplement.fileName, *file};
            total += drawAppendixPages(out, entry, usesSerif, placements);
        }
        painter.end();
    }
    // The writer opens a page even when nothing is drawn, so the count decides whether there is an
    // appendix, not the bytes.
    if (total <= 0)
        return std::nullopt;
    if (placements.isEmpty())
        return pdf::withExactPageBoxes(std::move(bytes), size);
    try {
        // `bytes` is read through this document until it is written, so it must not be moved or
        // changed before then.
        const std::shared_ptr<QPDF> appendix = openPDF(bytes, "appendix");
        placePages(*appendix, placements);
        return pdf::withExactPageBoxes(written(*appendix), size);
    } catch (const std::exception& error) {
        return std::unexpected(QString::fromUtf8(error.what()));
    }
}

} // namespace

// Joins two cases into "none": nothing to show and a failure. Callers who need the reason use
// appendingAppendix.
std::optional<QByteArray> appendixPDF(const PaperSettings& settings, const QMap<QString, QByteArray>& files)
{
    return drawnAppendix(settings, files).value_or(std::nullopt);
}

std::expected<QByteArray, QString> appendingAppendix(
    const QByteArray& pdf, const PaperSettings& settings, const QMap<QString, QByteArray>& files)
{
    if (settings.supplements.isEmpty() || files.isEmpty())
        return pdf;
    const std::expected<std::optional<QByteArray>, QString> appendixBytes = drawnAppendix(settings, files);
    if (!appendixBytes)
        return std::unexpected(appendixBytes.error());
    if (!*appendixBytes)
        return pdf;
    try {
        const std::shared_ptr<QPDF> paper = openPDF(pdf, "paper");
        const std::shared_ptr<QPDF> appendix = openPDF(**appendixBytes, "appendix");
        const std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(*appendix).getAllPages();
        if (pages.empty())
            return pdf;
        QPDFPageDocumentHelper target(*paper);
        // False appends the page after the paper's last one, so going forwards keeps the appendix
        // in order.
        for (const QPDFPageObjectHelper& page : pages)
            target.addPage(page, false);
        return written(*paper);
    } catch (const std::exception& error) {
        return std::unexpected(QString::fromUtf8(error.what()));
    }
}

} // namespace lumivarka::SupplementExport
