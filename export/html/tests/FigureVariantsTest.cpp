/*
 * Checks how figures are fitted to an export: a linked figure is swapped for the variant made for
 * the output, and a PDF figure becomes a PNG that a page can show. The swap works on the
 * manuscript text and the media map together, so the tests compare both. The PDF test converts a
 * page directly and then renders a manuscript that links it, and expects the same image from both
 * ways.
 */
#include "export/html/ExportFigureVariants.h"
#include "export/html/HTMLRenderer.h"
#include "pdfpage/PdfFigurePNG.h"

#include "markdown/QtText.h"
#include "testing/ImageTesting.h"

#include <QImage>

#include <gtest/gtest.h>

namespace lumivarka {
namespace {

using namespace Qt::StringLiterals;

// Without a fragment the file is a static figure only.
HostFigureFile variant(const QString& format, const QByteArray& data, std::optional<QString> fragment = std::nullopt)
{
    HostFigureFile file;
    file.format = format;
    file.data = data;
    file.interactiveFragment = std::move(fragment);
    return file;
}

TEST(ExportFigureVariants, RewritesLinkedFiguresForTheirFormat)
{
    // The plot is linked twice, so both links have to change, while other.png has a variant for
    // docx only and must keep its link.
    const QString manuscript = u"![a](media/plot-3.png)\n\n![again](media/plot-3.png)\n\n![b](media/other.png)\n"_s;
    // The second entry already has the name that the html variant will get, but holds old bytes.
    const QMap<QString, QByteArray> media = {{u"plot-3.png"_s, "png"}, {u"plot-3.figure.svg"_s, "stale"}};
    const QMap<QString, QMap<HostFigureOutput, HostFigureFile>> variants = {
        {u"plot-3.png"_s,
            {{HostFigureOutput::html, variant(u"svg"_s, "<svg/>", u"<figure class=\"fennik-figure\"></figure>"_s)},
                {HostFigureOutput::pdf, variant(u"pdf"_s, "%PDF")}}},
        {u"other.png"_s, {{HostFigureOutput::docx, variant(u"png"_s, "x")}}},
        {u"unlinked.png"_s, {{HostFigureOutput::html, variant(u"svg"_s, "y")}}},
    };

    const ExportFigureVariants html
        = applyExportFigureVariants(variants, HostFigureOutput::html, true, manuscript, media);
    EXPECT_EQ(html.manuscript,
        u"![a](media/plot-3.figure.svg)\n\n![again](media/plot-3.figure.svg)\n\n![b](media/other.png)\n"_s);
    // The variant's bytes win over the older entry of the same name.
    EXPECT_EQ(html.media.value(u"plot-3.figure.svg"_s), QByteArray("<svg/>"));
    EXPECT_TRUE(html.media.contains(u"plot-3.png"_s));
    // The original stays beside its variant, and the variant of the unlinked figure is not added.
    EXPECT_EQ(html.media.size(), 2);
    EXPECT_EQ(html.figureFiles.keys(), QStringList{u"plot-3.figure.svg"_s});
    EXPECT_EQ(html.interactiveFigures.keys(), QStringList{u"plot-3.figure.svg"_s});

    // The flag alone turns interactive figures off, though the variant has a fragment.
    EXPECT_TRUE(applyExportFigureVariants(variants, HostFigureOutput::html, false, manuscript, media)
                    .interactiveFigures.isEmpty());
    const ExportFigureVariants pdf
        = applyExportFigureVariants(variants, HostFigureOutput::pdf, true, manuscript, media);
    EXPECT_TRUE(pdf.manuscript.contains(u"media/plot-3.figure.pdf"_s));
    // Interactive figures are asked for here, but the pdf variant has no fragment.
    EXPECT_TRUE(pdf.interactiveFigures.isEmpty());
    // With no variants the manuscript and media come back unchanged.
    EXPECT_EQ(applyExportFigureVariants({}, HostFigureOutput::docx, false, manuscript, media),
        (ExportFigureVariants{manuscript, media, {}, {}}));
}

// Browsers show no PDF in an img element: the page gets a PNG of page 1.
TEST(PdfFigures, BecomePngImages)
{
    const QByteArray pdf = testing::pdfBytes(QSizeF(100, 50), Qt::red);
    const std::optional<PdfFigurePNG> page = pdfFigurePNG(pdf);
    ASSERT_TRUE(page.has_value());
    const QByteArray& png = page->png;
    // At two pixels per point, 100 by 50 points give 200 by 100 pixels.
    EXPECT_EQ(QImage::fromData(png, "PNG").size(), QSize(200, 100));
    EXPECT_EQ(page->pointSize.toSize(), QSize(100, 50));
    // The right signature is not enough when no document can be read behind it.
    EXPECT_FALSE(pdfFigurePNG("%PDF-1.4 broken"));
    EXPECT_FALSE(pdfFigurePNG("GIF89a"));

    const auto document = markdown::parse(u"![Chart](media/chart.pdf)\n\n![Again](media/chart.pdf)\n"_s);
    HTMLRenderer renderer({{u"chart.pdf"_s, pdf}}, {}, {}, DocumentLabels::standard());
    const QString html = renderer.render(*document);
    // Both links must carry the very bytes converted above, so the conversion has to give the same
    // PNG each time.
    EXPECT_EQ(html.count(u"<img src=\"data:image/png;base64,"_s + QString::fromLatin1(png.toBase64()) + u'"'), 2);
    EXPECT_FALSE(html.contains(u"application/pdf"_s));
}

} // namespace
} // namespace lumivarka
