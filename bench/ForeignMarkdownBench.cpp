// Markdown written elsewhere, read into the editor's text and written back
// (as a save after opening it does), against the cmark-gfm command reading
// the same text and writing it as CommonMark. The goal: within 2.5 times the
// command's time on a long file. The texts are the foreign-Markdown test
// corpus, each file alone and all of them repeated to about a megabyte.

#include "BenchApplication.h"
#include "richtext/MarkdownRichText.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTextDocument>

using namespace lumivarka;
using namespace Qt::StringLiterals;

namespace {

const QStringList& corpusTexts()
{
    static const QStringList texts = [] {
        QStringList result;
        const QDir folder(QStringLiteral(LUMIVARKA_FOREIGN_MARKDOWN_DIR));
        for (const QString& name : folder.entryList({u"*.md"_s}, QDir::Files, QDir::Name)) {
            QFile file(folder.filePath(name));
            if (file.open(QIODevice::ReadOnly))
                result.append(QString::fromUtf8(file.readAll()));
        }
        return result;
    }();
    return texts;
}

const QString& longText()
{
    static const QString text = [] {
        QString all;
        while (all.size() < 1'000'000) {
            for (const QString& file : corpusTexts())
                all += file + u'\n';
        }
        return all;
    }();
    return text;
}

void readAndWrite(const QString& markdown)
{
    const PaperTheme theme = PaperTheme::standard();
    const std::unique_ptr<QTextDocument> document
        = MarkdownRichText::read(markdown, theme, {}, {}, {}, {}).text.toDocument();
    const QString written = MarkdownRichText::markdown(*document);
    benchmark::DoNotOptimize(written.size());
}

void cmarkCommand(const QByteArray& markdown)
{
    QProcess process;
    process.start(u"cmark-gfm"_s,
        {u"--smart"_s, u"-e"_s, u"table"_s, u"-e"_s, u"strikethrough"_s, u"-e"_s, u"tasklist"_s, u"-t"_s,
            u"commonmark"_s});
    process.write(markdown);
    process.closeWriteChannel();
    process.waitForFinished(-1);
    benchmark::DoNotOptimize(process.readAllStandardOutput().size());
}

void BM_ForeignLongReadWrite(benchmark::State& state)
{
    bench::benchApplication();
    const QString& text = longText();
    for (auto _ : state)
        readAndWrite(text);
    state.SetBytesProcessed(state.iterations() * text.toUtf8().size());
}
BENCHMARK(BM_ForeignLongReadWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ForeignLongCmarkCommand(benchmark::State& state)
{
    const QByteArray bytes = longText().toUtf8();
    for (auto _ : state)
        cmarkCommand(bytes);
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_ForeignLongCmarkCommand)->Unit(benchmark::kMillisecond)->UseRealTime();

// Every file of the corpus once, one command per file as a user's files
// would each be opened.
void BM_ForeignFilesReadWrite(benchmark::State& state)
{
    bench::benchApplication();
    for (auto _ : state) {
        for (const QString& text : corpusTexts())
            readAndWrite(text);
    }
}
BENCHMARK(BM_ForeignFilesReadWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ForeignFilesCmarkCommand(benchmark::State& state)
{
    QList<QByteArray> files;
    for (const QString& text : corpusTexts())
        files.append(text.toUtf8());
    for (auto _ : state) {
        for (const QByteArray& bytes : files)
            cmarkCommand(bytes);
    }
}
BENCHMARK(BM_ForeignFilesCmarkCommand)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
