// Exporting a paper of about fifty pages to PDF, against pandoc converting the
// same Markdown to PDF in the same run when pandoc and a PDF engine for it are
// installed (the comparison is skipped otherwise).

#include "BenchApplication.h"
#include "export/pdf/PDFExporter.h"

#include <benchmark/benchmark.h>

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <QFile>

using namespace lumivarka;
using namespace Qt::StringLiterals;

namespace {

// Sections of a heading and paragraphs of ordinary sentences: about fifty
// A4 pages in the manuscript style.
QString fiftyPagePaper()
{
    QString text;
    const QString sentence = u"The river carries its load of gravel down to the plain where the water slows. "_s;
    for (int section = 1; section <= 47; ++section) {
        text += u"## Section %1\n\n"_s.arg(section);
        for (int paragraph = 0; paragraph < 5; ++paragraph)
            text += sentence.repeated(6) + u"\n\n"_s;
    }
    return text;
}

PaperSettings benchSettings()
{
    PaperSettings settings;
    settings.titlePage.title = u"A Long Paper"_s;
    settings.showsPageNumbers = true;
    return settings;
}

void BM_PdfExportFiftyPages(benchmark::State& state)
{
    bench::benchApplication();
    const QString paper = u"# A Long Paper\n\n"_s + fiftyPagePaper();
    const PaperSettings settings = benchSettings();
    QByteArray pdf;
    for (auto _ : state) {
        pdf = pdf::PDFExporter::render(paper, settings, {}).value_or(QByteArray());
        benchmark::DoNotOptimize(pdf.data());
    }
    static const QRegularExpression pageObject(u"/Type\\s*/Page[^s]"_s);
    state.counters["pages"] = double(QString::fromLatin1(pdf).count(pageObject));
}
BENCHMARK(BM_PdfExportFiftyPages)->Unit(benchmark::kMillisecond)->Iterations(3);

std::optional<QString> pandocEngine()
{
    if (QStandardPaths::findExecutable(u"pandoc"_s).isEmpty())
        return std::nullopt;
    for (const QString& engine : {u"weasyprint"_s, u"wkhtmltopdf"_s, u"pdflatex"_s, u"xelatex"_s}) {
        if (!QStandardPaths::findExecutable(engine).isEmpty())
            return engine;
    }
    return std::nullopt;
}

void BM_PandocPdfFiftyPages(benchmark::State& state)
{
    const auto engine = pandocEngine();
    if (!engine) {
        state.SkipWithError("pandoc with a PDF engine is not installed");
        return;
    }
    QTemporaryDir dir;
    QFile source(dir.filePath(u"paper.md"_s));
    if (!source.open(QIODevice::WriteOnly)) {
        state.SkipWithError("cannot write the Markdown");
        return;
    }
    source.write((u"# A Long Paper\n\n"_s + fiftyPagePaper()).toUtf8());
    source.close();
    for (auto _ : state) {
        QProcess pandoc;
        pandoc.start(
            u"pandoc"_s, {source.fileName(), u"--pdf-engine="_s + *engine, u"-o"_s, dir.filePath(u"paper.pdf"_s)});
        pandoc.waitForFinished(300000);
    }
}
BENCHMARK(BM_PandocPdfFiftyPages)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
