// From the export sheet's first render to the file on disk, per format, for a
// paper of about 10,000 words with 20 figures, a table, equations and
// citations; beside pandoc converting the same Markdown to DOCX and HTML in
// the same run when pandoc is installed (skipped otherwise).
//
// Each iteration opens a fresh sheet model on the format, presses Export at
// once (so the press waits for the render), and writes the payload where a
// save dialog would have put it.

#include "BenchApplication.h"
#include "exportsheet/ExportDestinationWriter.h"
#include "exportsheet/ExportSheetModel.h"
#include "testing/Waiting.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace lumivarka;
using namespace Qt::StringLiterals;

namespace {

// Both benchmarks draw on one paper that is built in memory on first use and never changed
// afterwards, so its cost stays out of the timed loops. One hands the paper to the export sheet's
// model, runs the event loop until a payload arrives and writes that to a temporary folder. The
// other lays the paper out on disk as paper.md with a media folder and times a pandoc process per
// iteration. The benchmark argument picks the format in each.
constexpr int figureCount = 20;

// Gives each index its own picture: sections 1 to 20 get hues 17 to 340. The remainder keeps a
// line's rise between 0 and 379 pixels, inside the 400-pixel height; for index 1 at x = 120 it is
// 480 % 380 = 100, so the line ends at y = 300.
QByteArray figurePng(int index)
{
    QImage image(640, 400, QImage::Format_RGB32);
    image.fill(QColor::fromHsv(index * 17 % 360, 120, 200));
    QPainter painter(&image);
    painter.setPen(QPen(Qt::black, 3));
    for (int x = 0; x < 640; x += 40)
        painter.drawLine(x, 400, x + 20, 400 - (x * (index + 3)) % 380);
    // Painting has to end before the image is encoded below.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Media is keyed by bare file name, while the manuscript links to media/ plus that name; whoever
// writes the files to disk must add the folder.
struct Fixture {
    QString manuscript;
    PaperSettings settings;
    QMap<QString, QByteArray> media;
};

// 20 sections of about 500 words, each with a figure; a table, an equation and
// two citations in every fourth section.
const Fixture& tenThousandWords()
{
    static const Fixture fixture = [] {
        Fixture f;
        f.settings.titlePage.title = u"Growth of cell cultures"_s;
        for (const auto& [key, author, year] :
            {std::tuple{u"smith2020"_s, u"Smith, Anna"_s, 2020}, std::tuple{u"lee2019"_s, u"Lee, Min"_s, 2019}}) {
            Reference reference;
            reference.key = key;
            reference.author = author;
            reference.year = year;
            reference.title = u"On growth"_s;
            f.settings.references.append(reference);
        }
        const QString sentence = u"The cultures grew steadily while the medium was renewed every second day. "_s;
        QString& text = f.manuscript;
        text = u"# Growth of cell cultures\n\n"_s;
        for (int section = 1; section <= figureCount; ++section) {
            text += u"## Section %1\n\n"_s.arg(section);
            // Four paragraphs of ten 12-word sentences make 480 words a section, 9,600 over the
            // 20.
            for (int paragraph = 0; paragraph < 4; ++paragraph)
                text += sentence.repeated(10) + u"\n\n"_s;
            const QString name = u"figure%1.png"_s.arg(section);
            f.media.insert(name, figurePng(section));
            text += u"![Culture %1 over time](media/%2)\n\n"_s.arg(section).arg(name);
            if (section % 4 == 0) {
                text += u"As reported before [@smith2020; @lee2019].\n\n"_s;
                text += u"| Day | Cells | Share |\n|---|---|---|\n| 1 | 100 | 0.1 |\n| 2 | 200 | 0.2 |\n\n"_s;
                text += u"$$\nN(t) = N_0 \\, 2^{t / d}\n$$\n\n"_s;
            }
        }
        return f;
    }();
    return fixture;
}

void BM_ExportToFile(benchmark::State& state)
{
    bench::benchApplication();
    const auto format = static_cast<ExportFormat>(state.range(0));
    state.SetLabel(exportFormats::label(format).toStdString());
    const Fixture& fixture = tenThousandWords();
    QTemporaryDir dir;
    const QString destination = dir.filePath(u"Export."_s + exportFormats::rawValue(format));
    qint64 bytes = 0;
    for (auto _ : state) {
        // Copying the paper into the inputs and building the model stay off the clock; the model's
        // destruction at the end of the iteration is on it.
        state.PauseTiming();
        ExportSheetModel::Inputs inputs;
        inputs.manuscript = fixture.manuscript;
        inputs.settings = fixture.settings;
        inputs.media = fixture.media;
        inputs.documentTitle = fixture.settings.titlePage.title;
        inputs.storedFormat = exportFormats::rawValue(format);
        ExportSheetModel model(std::move(inputs), nullptr);
        std::optional<ExportPayload> handed;
        // Connected before the start so that the payload can't be missed, and copied because the
        // signal only lends a reference.
        QObject::connect(&model, &ExportSheetModel::exported, [&](const ExportPayload& payload) { handed = payload; });
        state.ResumeTiming();

        model.start();
        model.exportNow();
        testing::spinUntil([&] { return handed.has_value(); });
        // An empty result is ruled out first, so the payload is dereferenced only when there is
        // one.
        if (!handed || !exportDestination::write(*handed, destination)) {
            state.SkipWithError("the export failed");
            break;
        }
        // A payload made of several files is measured by their number, any other by its bytes; the
        // counter shows the last iteration's value.
        bytes = handed->folderFiles.isEmpty() ? handed->data.size() : handed->folderFiles.size();
    }
    state.counters["bytes_or_files"] = double(bytes);
}
// The range passes each integer from pdf to quarto, both included, so the formats between them
// must have consecutive values.
BENCHMARK(BM_ExportToFile)
    ->DenseRange(int(ExportFormat::pdf), int(ExportFormat::quarto))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// pandoc on the same Markdown, media beside it, to DOCX (0) and HTML (1).
void BM_PandocSameMarkdown(benchmark::State& state)
{
    const QString pandoc = QStandardPaths::findExecutable(u"pandoc"_s);
    if (pandoc.isEmpty()) {
        state.SkipWithError("pandoc is not installed");
        return;
    }
    const bool docx = state.range(0) == 0;
    state.SetLabel(docx ? "pandoc DOCX" : "pandoc HTML (standalone, embedded media)");
    const Fixture& fixture = tenThousandWords();
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(u"media"_s);
    for (auto it = fixture.media.cbegin(); it != fixture.media.cend(); ++it) {
        QFile file(dir.filePath(u"media/"_s + it.key()));
        file.open(QIODevice::WriteOnly);
        file.write(it.value());
    }
    QFile markdown(dir.filePath(u"paper.md"_s));
    markdown.open(QIODevice::WriteOnly);
    markdown.write(fixture.manuscript.toUtf8());
    // Closed by hand because the object outlives the loop: pandoc would otherwise read the file
    // while text may still sit in the buffer.
    markdown.close();
    const QStringList arguments = docx
        ? QStringList{u"paper.md"_s, u"-o"_s, u"paper.docx"_s}
        : QStringList{u"paper.md"_s, u"--self-contained"_s, u"--mathml"_s, u"-o"_s, u"paper.html"_s};
    for (auto _ : state) {
        QProcess process;
        // The relative file names and the media/ links resolve against this folder.
        process.setWorkingDirectory(dir.path());
        process.start(pandoc, arguments);
        // The wait also covers pandoc's own startup, and fails after ten minutes.
        if (!process.waitForFinished(600'000) || process.exitCode() != 0) {
            state.SkipWithError("pandoc failed");
            break;
        }
    }
}
BENCHMARK(BM_PandocSameMarkdown)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
