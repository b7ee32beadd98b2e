// Exporting one paper to every format: the fifty pages of ordinary sections,
// once bare and once with what a research paper carries besides (figures in
// the body and in a quote, equations, tables, citations and cross-references
// to them), so that a format whose cost lies in the elements shows it.

#include "BenchApplication.h"
#include "export/docx/WordExport.h"
#include "export/html/HTMLArticlePage.h"
#include "export/pdf/PDFExporter.h"
#include "export/pipeline/MarkdownExport.h"
#include "export/quarto/QuartoProject.h"
#include "references/BibTeXReader.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QImage>

using namespace lumivarka;
using namespace Qt::StringLiterals;

namespace {

const QString sentence = u"The river carries its load of gravel down to the plain where the water slows. "_s;

// 47 sections of five paragraphs, about fifty A4 pages of body text; with
// `elements`, each section also cites two works and holds an equation, every
// third a figure (every ninth inside a quote), every fourth a table, each
// referred to from the text.
QString benchPaper(bool elements)
{
    QString text = u"# A Long Paper\n\n"_s;
    for (int section = 1; section <= 47; ++section) {
        text += u"## Section %1\n\n"_s.arg(section);
        for (int paragraph = 0; paragraph < 5; ++paragraph) {
            text += sentence.repeated(6);
            if (elements && paragraph == 1)
                text += u"As shown [@work%1; @work%2], see [#eq%3]."_s.arg(section % 40)
                            .arg((section + 7) % 40)
                            .arg(section);
            if (elements && paragraph == 2 && section % 3 == 0)
                text += u" The gravel is drawn in [#fig%1]."_s.arg(section);
            if (elements && paragraph == 3 && section % 4 == 0)
                text += u" Counts are in [#tbl%1]."_s.arg(section);
            text += u"\n\n"_s;
        }
        if (!elements)
            continue;
        text
            += u"<!-- lumivarka-id: eq%1 -->\n```math\n%% caption: Flow %1\nq_{%1} = \\frac{\\partial h}{\\partial x} + \\sum_{i=1}^{n} k_i\n```\n\n"_s
                   .arg(section);
        if (section % 3 == 0) {
            const QString quote = section % 9 == 0 ? u"> "_s : QString();
            text += quote + u"<!-- lumivarka-id: fig%1 -->\n"_s.arg(section) + quote
                + u"![Gravel of section %1](media/gravel.png)\n\n"_s.arg(section);
        }
        if (section % 4 == 0) {
            text += u"<!-- lumivarka-id: tbl%1 -->\n<!-- caption: Counts of section %1 -->\n"_s.arg(section);
            text += u"| Site | Stones | Sand |\n|:--|--:|--:|\n"_s;
            for (int row = 1; row <= 6; ++row)
                text += u"| Bank %1 | %2 | $%3 \\pm 1$ |\n"_s.arg(row).arg(row * section).arg(row + section);
            text += u"\n"_s;
        }
    }
    return text;
}

PaperSettings benchSettings(bool elements)
{
    PaperSettings settings;
    settings.titlePage.title = u"A Long Paper"_s;
    settings.showsPageNumbers = true;
    if (elements) {
        QString library;
        for (int work = 0; work < 40; ++work)
            library += u"@article{work%1, author = {Alpha, Ann and Beta, Bo}, title = {On gravel %1},\n"
                       "  journal = {Journal of Rivers}, year = %2, volume = %1, pages = {1--9}}\n"_s.arg(work)
                           .arg(1990 + work);
        settings.references = BibTeXReader::references(library);
        settings.appendBibliography = true;
    }
    return settings;
}

// A small grey picture for every figure.
QMap<QString, QByteArray> benchMedia(bool elements)
{
    if (!elements)
        return {};
    QImage image(320, 200, QImage::Format_RGB32);
    image.fill(Qt::gray);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return {{u"gravel.png"_s, png}};
}

enum class Format { pdf, html, word, markdown, quarto };

void BM_Export(benchmark::State& state)
{
    bench::benchApplication();
    const auto format = Format(state.range(0));
    const bool elements = state.range(1) != 0;
    const ExportInputs inputs{
        .manuscript = benchPaper(elements), .settings = benchSettings(elements), .media = benchMedia(elements)};
    using Exporter = ExportResult (*)(const ExportInputs&);
    const Exporter exporters[] = {pdf::PDFExporter::exportPDF, HTMLExporter::exportHTML, docx::exportWord,
        DocumentExporter::exportMarkdown, QuartoSource::exportQuarto};
    qsizetype size = 0;
    for (auto _ : state) {
        const ExportResult exported = exporters[int(format)](inputs);
        size = exported ? exported->data.size() : -1;
        benchmark::DoNotOptimize(size);
    }
    state.counters["bytes"] = double(size);
}

void formats(benchmark::internal::Benchmark* bench)
{
    bench->ArgNames({"format", "elements"});
    for (int elements : {0, 1}) {
        for (Format format : {Format::pdf, Format::html, Format::word, Format::markdown, Format::quarto})
            bench->Args({int(format), elements});
    }
}
BENCHMARK(BM_Export)->Apply(formats)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
