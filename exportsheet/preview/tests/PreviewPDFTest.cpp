/*
 * Feeds generated and broken PDF bytes to a PreviewPDF and checks the page count it ends up with
 * and how often it reloads. The PDFs are drawn in memory, so the tests need no files. Every page
 * count is read through a helper that first waits for loading to end.
 */
#include "exportsheet/preview/PreviewPDF.h"
#include "testing/Waiting.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfView>
#include <QPdfWriter>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace lumivarka {
namespace {

using lumivarka::testing::spinUntil;

QByteArray pdfOfPages(int pages)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    QPainter painter(&writer);
    for (int page = 0; page < pages; ++page) {
        // The writer starts with a first page already open, so a new one is begun only from the
        // second on; otherwise the count would be one too high.
        if (page > 0)
            writer.newPage();
        painter.drawText(200, 200, QStringLiteral("Page %1").arg(page + 1));
    }
    // Ending the painter finishes the PDF, so the buffer may be read only after it.
    painter.end();
    return buffer.data();
}

int shownPdfPages(const PreviewPDF& preview)
{
    spinUntil([&] { return preview.document()->status() != QPdfDocument::Status::Loading; });
    // Any status but Ready counts as 0 pages, which lets the tests treat an empty and a broken
    // document alike.
    return preview.document()->status() == QPdfDocument::Status::Ready ? preview.document()->pageCount() : 0;
}

TEST(PreviewPDFTest, ShowsEveryPageFittedToWidthAndReloadsOnlyChangedBytes)
{
    PreviewPDF preview;
    QSignalSpy reloads(&preview, &PreviewPDF::reloaded);
    EXPECT_EQ(preview.view()->zoomMode(), QPdfView::ZoomMode::FitToWidth);
    EXPECT_EQ(preview.view()->pageMode(), QPdfView::PageMode::MultiPage);

    const QByteArray three = pdfOfPages(3);
    preview.setData(three);
    EXPECT_EQ(shownPdfPages(preview), 3);
    EXPECT_EQ(reloads.count(), 1);

    // The sheet hands the same render over again: nothing happens.
    preview.setData(QByteArray(three.constData(), three.size()));
    EXPECT_EQ(reloads.count(), 1);
    EXPECT_EQ(shownPdfPages(preview), 3);

    preview.setData(pdfOfPages(1));
    EXPECT_EQ(shownPdfPages(preview), 1);
    EXPECT_EQ(reloads.count(), 2);

    // Back to bytes seen before, but not the last ones: they load again.
    preview.setData(three);
    EXPECT_EQ(shownPdfPages(preview), 3);
    EXPECT_EQ(reloads.count(), 3);
}

TEST(PreviewPDFTest, BytesThatAreNoPdfShowNothing)
{
    PreviewPDF preview;
    preview.setData(pdfOfPages(2));
    EXPECT_EQ(shownPdfPages(preview), 2);
    for (const QByteArray& bad : {QByteArray(), QByteArrayLiteral("%PDF-1.4 cut short"), pdfOfPages(2).left(300)}) {
        preview.setData(bad);
        EXPECT_EQ(shownPdfPages(preview), 0) << bad.left(20).toStdString();
        // A good PDF between the bad ones shows that a failed load does not stick, and that each 0
        // comes from its own input.
        preview.setData(pdfOfPages(2));
        EXPECT_EQ(shownPdfPages(preview), 2);
    }
}

} // namespace
} // namespace lumivarka
