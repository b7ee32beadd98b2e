#include "export/pdf/PDFExporter.h"
#include "testing/ImageTesting.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace lumivarka::pdf {
namespace {

std::optional<QString> exporterToolOutput(const QString& program, const QStringList& arguments)
{
    if (QStandardPaths::findExecutable(program).isEmpty())
        return std::nullopt;
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

TEST(PDFExporter, ThemeFitsFiguresAndTablesToTheColumnAndPage)
{
    struct Case {
        PDFStyle style;
        PaperSize size;
        double figureMaxWidth;
        double tableMaxHeight;
        bool captionsInMargin;
    };
    const QList<Case> cases{
        {PDFStyle::manuscript, PaperSize::a4, 440, 649.8, false},
        {PDFStyle::report, PaperSize::usLetter, 440, 600, false},
        {PDFStyle::journal, PaperSize::a4, 214.6, 649.8, false},
        {PDFStyle::journal, PaperSize::usLetter, 223, 600, false},
        {PDFStyle::margin, PaperSize::a4, 305.2, 649.8, true},
    };
    for (const Case& c : cases) {
        PaperSettings settings;
        settings.pdfStyle = c.style;
        settings.paperSize = c.size;
        settings.lineSpacing = LineSpacing::doubled;
        const PaperTheme theme = PDFExporter::theme(settings);
        EXPECT_NEAR(theme.figureMaxWidth, c.figureMaxWidth, 1e-9);
        EXPECT_NEAR(theme.tableMaxHeight, c.tableMaxHeight, 1e-9);
        EXPECT_EQ(theme.captionsInMargin, c.captionsInMargin);
        EXPECT_EQ(theme.bodyLineHeightMultiple, 2.0);
        EXPECT_FALSE(theme.rendersInteractiveChrome);
    }
}

TEST(PDFExporter, RendersThePaperWithItsSettings)
{
    PaperSettings settings;
    settings.titlePage.title = u"On Rivers"_s;
    settings.pdfStyle = PDFStyle::journal;
    settings.paperSize = PaperSize::usLetter;
    settings.showsPageNumbers = true;
    settings.preprint.showsLineNumbers = true;
    const QString manuscript = u"## Introduction\n\nAs shown before [@smith2020], rivers run downhill.\n"_s;
    const ExportResult exported = PDFExporter::exportPDF({.manuscript = manuscript, .settings = settings});
    ASSERT_TRUE(exported.has_value()) << exported.error().text.toStdString();
    EXPECT_EQ(exported->contentType, ExportContentType::pdf);
    const QByteArray bytes = exported->data;
    ASSERT_TRUE(bytes.startsWith("%PDF-"));

    QTemporaryDir dir;
    const QString path = dir.filePath(u"paper.pdf"_s);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    const auto info = exporterToolOutput(u"pdfinfo"_s, {path});
    const auto text = exporterToolOutput(u"pdftotext"_s, {path, u"-"_s});
    if (!info || !text) {
        GTEST_SKIP() << "poppler-utils are not installed";
    }
    EXPECT_TRUE(info->contains(u"612 x 792 pts"_s)) << info->toStdString();
    const QString words = text->simplified();
    EXPECT_TRUE(words.contains(u"[smith2020?]"_s)) << words.toStdString();
    EXPECT_LT(words.indexOf(u"On Rivers"_s), words.indexOf(u"Introduction"_s)) << words.toStdString();
    // The preparation writes the title line; it carries no number, and the
    // first line after it is line 1.
    EXPECT_TRUE(words.startsWith(u"On Rivers 1 "_s)) << words.toStdString();
}

TEST(PDFExporter, FiguresSurviveTheSplitIntoFrontAndColumns)
{
    const QByteArray png = lumivarka::testing::pngBytes(QSize(40, 20), Qt::darkGreen);
    for (const PDFStyle style : {PDFStyle::manuscript, PDFStyle::journal, PDFStyle::margin}) {
        PaperSettings settings;
        settings.titlePage.title = u"On Rivers"_s;
        settings.pdfStyle = style;
        const QString manuscript = u"## Gauges\n\nText before.\n\n![The gauge](gauge.png)\n\nText after.\n"_s;
        const QByteArray bytes
            = PDFExporter::render(manuscript, settings, {{u"gauge.png"_s, png}}).value_or(QByteArray());
        QTemporaryDir dir;
        const QString path = dir.filePath(u"paper.pdf"_s);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        const auto images = exporterToolOutput(u"pdfimages"_s, {u"-list"_s, path});
        if (!images) {
            GTEST_SKIP() << "pdfimages is not installed";
        }
        // Two header lines, then one line per image drawn.
        EXPECT_GE(images->split(u'\n', Qt::SkipEmptyParts).size(), 3) << images->toStdString();
    }
}

} // namespace
} // namespace lumivarka::pdf
