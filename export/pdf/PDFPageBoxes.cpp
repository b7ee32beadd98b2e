#include "export/pdf/PDFPageBoxes.h"

// qpdf 11: std::shared_ptr throughout, no PointerHolder.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <cmath>
#include <exception>

namespace lumivarka::pdf {

QByteArray withExactPageBoxes(const QByteArray& pdf, QSizeF size)
{
    const double wholeHeight = std::round(size.height());
    if (std::round(size.width()) == size.width() && wholeHeight == size.height())
        return pdf;
    try {
        QPDF document;
        document.setSuppressWarnings(true);
        document.processMemoryFile("pages", pdf.constData(), size_t(pdf.size()));
        // The writer draws from the top edge down: that edge stays.
        const QPDFObjectHandle::Rectangle box(0, wholeHeight - size.height(), size.width(), wholeHeight);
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

} // namespace lumivarka::pdf
