#include "export/pdf/PDFPageBoxes.h"

// qpdf 11: std::shared_ptr throughout, no PointerHolder.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <QList>

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>

namespace lumivarka::pdf {

namespace {

// QPdfWriter's own layout: a classic cross-reference table of 20-byte
// entries, and every page a dictionary of its own keys alone, written as
// `N 0 obj\n<<\n/Type /Page\n…/MediaBox [0 0 W H]\n>>`. Nothing a paper
// says reaches a page dictionary; strings such as link addresses live in
// objects of their own, so a box is only ever looked for in a page.
constexpr QByteArrayView pageDictionary = "<<\n/Type /Page\n";
constexpr QByteArrayView pageTreeDictionary = "<<\n/Type /Pages\n";
constexpr qsizetype xrefEntryLength = 20;

std::optional<qsizetype> pdfIntegerAt(QByteArrayView text, qsizetype& at)
{
    const qsizetype start = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9')
        ++at;
    if (at == start || at - start > 12)
        return std::nullopt;
    return text.sliced(start, at - start).toLongLong();
}

void skipPdfWhitespace(QByteArrayView text, qsizetype& at)
{
    while (at < text.size() && (text[at] == ' ' || text[at] == '\n' || text[at] == '\r'))
        ++at;
}

// Where the objects in use begin, from the one table that `startxref`
// points at; nothing when the file has no such table.
std::optional<QList<qsizetype>> objectOffsets(QByteArrayView pdf)
{
    const qsizetype keyword = pdf.lastIndexOf(QByteArrayView("startxref"));
    if (keyword < 0)
        return std::nullopt;
    qsizetype at = keyword + 9;
    skipPdfWhitespace(pdf, at);
    const std::optional<qsizetype> table = pdfIntegerAt(pdf, at);
    if (!table || *table >= pdf.size() || !pdf.sliced(*table).startsWith("xref"))
        return std::nullopt;
    at = *table + 4;
    skipPdfWhitespace(pdf, at);
    const std::optional<qsizetype> first = pdfIntegerAt(pdf, at);
    skipPdfWhitespace(pdf, at);
    const std::optional<qsizetype> count = pdfIntegerAt(pdf, at);
    skipPdfWhitespace(pdf, at);
    // One section from object 0, and a trailer that names no earlier table.
    if (first != 0 || !count || *count > (pdf.size() - at) / xrefEntryLength
        || pdf.sliced(at + *count * xrefEntryLength).indexOf(QByteArrayView("/Prev")) >= 0)
        return std::nullopt;
    QList<qsizetype> offsets;
    offsets.reserve(*count);
    for (qsizetype i = 0; i < *count; ++i, at += xrefEntryLength) {
        const QByteArrayView entry = pdf.sliced(at, xrefEntryLength);
        if (entry[10] != ' ' || entry[16] != ' ' || (entry[17] != 'n' && entry[17] != 'f'))
            return std::nullopt;
        if (entry[17] == 'f')
            continue;
        qsizetype digits = 0;
        const std::optional<qsizetype> offset = pdfIntegerAt(entry, digits);
        if (!offset || digits != 10 || *offset >= pdf.size())
            return std::nullopt;
        offsets.append(*offset);
    }
    return offsets;
}

// The dictionary that opens the object at `offset`, when it is one of
// `kind`'s, up to its closing `>>`.
std::optional<QByteArrayView> dictionaryOf(QByteArrayView pdf, qsizetype offset, QByteArrayView kind)
{
    qsizetype at = offset;
    if (!pdfIntegerAt(pdf, at) || !pdf.sliced(at).startsWith(" 0 obj\n"))
        return std::nullopt;
    at += 7;
    if (!pdf.sliced(at).startsWith(kind))
        return std::nullopt;
    // These dictionaries hold no dictionaries, so the first `>>` ends them.
    const qsizetype end = pdf.indexOf(QByteArrayView(">>"), at);
    if (end < 0)
        return std::nullopt;
    return pdf.sliced(at, end - at);
}

// A PDF number without an exponent and without trailing zeros.
QByteArray pdfNumber(double value)
{
    QByteArray text = QByteArray::number(value, 'f', 4);
    while (text.endsWith('0'))
        text.chop(1);
    if (text.endsWith('.'))
        text.chop(1);
    return text == "-0" ? QByteArray("0") : text;
}

struct BoxEdit {
    qsizetype at = 0; // of the array's `[`
    qsizetype length = 0; // through its `]`
};

// The box arrays of every page, when the file is in the writer's layout
// and they are all the pages its page tree counts.
std::optional<QList<BoxEdit>> writerPageBoxes(QByteArrayView pdf)
{
    const std::optional<QList<qsizetype>> offsets = objectOffsets(pdf);
    if (!offsets)
        return std::nullopt;
    QList<BoxEdit> boxes;
    std::optional<qsizetype> counted;
    for (const qsizetype offset : *offsets) {
        if (const auto tree = dictionaryOf(pdf, offset, pageTreeDictionary)) {
            qsizetype at = tree->indexOf(QByteArrayView("\n/Count "));
            if (counted || at < 0)
                return std::nullopt;
            at += 8;
            counted = pdfIntegerAt(*tree, at);
            continue;
        }
        const auto page = dictionaryOf(pdf, offset, pageDictionary);
        if (!page)
            continue;
        constexpr QByteArrayView boxKey = "\n/MediaBox [";
        const qsizetype key = page->indexOf(boxKey);
        const qsizetype close = key < 0 ? -1 : page->indexOf(']', key);
        if (close < 0)
            return std::nullopt;
        const qsizetype open = key + boxKey.size() - 1;
        boxes.append({qsizetype(page->data() - pdf.data()) + open, close + 1 - open});
    }
    if (!counted || *counted != boxes.size())
        return std::nullopt;
    return boxes;
}

QByteArray rewrittenWhole(const QByteArray& pdf, const QPDFObjectHandle::Rectangle& box)
{
    try {
        QPDF document;
        document.setSuppressWarnings(true);
        document.processMemoryFile("pages", pdf.constData(), size_t(pdf.size()));
        for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(document).getAllPages())
            page.getObjectHandle().replaceKey("/MediaBox", QPDFObjectHandle::newFromRectangle(box));
        QPDFWriter writer(document);
        writer.setOutputMemory();
        writer.write();
        const std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
        return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()), qsizetype(buffer->getSize()));
    } catch (const std::exception&) {
        return pdf;
    }
}

} // namespace

QByteArray withExactPageBoxes(QByteArray pdf, QSizeF size)
{
    const double wholeHeight = std::round(size.height());
    if (std::round(size.width()) == size.width() && wholeHeight == size.height())
        return pdf;
    // The writer draws from the top edge down: that edge stays.
    const QPDFObjectHandle::Rectangle box(0, wholeHeight - size.height(), size.width(), wholeHeight);
    const QByteArray exact
        = '[' + pdfNumber(box.llx) + ' ' + pdfNumber(box.lly) + ' ' + pdfNumber(box.urx) + ' ' + pdfNumber(box.ury);
    // A file of hundreds of thousands of pages is read and written again in
    // minutes and gigabytes; the writer's own file takes the exact box in
    // the place of its rounded one, padded to its length, so no object moves.
    if (const std::optional<QList<BoxEdit>> boxes = writerPageBoxes(pdf);
        boxes && std::ranges::all_of(*boxes, [&](const BoxEdit& edit) { return edit.length > exact.size(); })) {
        char* bytes = pdf.data();
        for (const BoxEdit& edit : *boxes) {
            std::copy(exact.cbegin(), exact.cend(), bytes + edit.at);
            std::fill(bytes + edit.at + exact.size(), bytes + edit.at + edit.length - 1, ' ');
        }
        return pdf;
    }
    return rewrittenWhole(pdf, box);
}

} // namespace lumivarka::pdf
