// Importing a 10,000-entry .bib through the library drawer as a writer does:
// the file chosen in the import sheet, then "Import", until the drawer lists
// every entry. Reported: the time until the list shows them, and the longest
// stretch the main thread did not answer (a timer that should fire every
// millisecond, and the largest gap between two of its ticks).

#include "BenchApplication.h"
#include "bibliography/library/BibTeXImportSheet.h"
#include "bibliography/library/BibliographyLibraryDrawer.h"
#include "bibliography/library/LibraryListModel.h"
#include "bibliography/library/PaperLibrary.h"
#include "document/PaperDocument.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

using namespace lumivarka;
using namespace Qt::StringLiterals;

namespace {

constexpr int entryCount = 10'000;

// Entries as reference managers export them: accents in braces, corporate
// authors, several kinds, DOIs, and a few keys used twice for different works.
QByteArray generatedLibrary()
{
    static const char* const kinds[] = {"article", "book", "inproceedings", "incollection", "phdthesis", "misc"};
    QString bib = u"% exported library\n\n"_s;
    for (int i = 0; i < entryCount; ++i) {
        const int key = i % 1000 == 999 ? i - 1 : i;
        bib += u"@%1{author%2,\n  author = {Sch{\\\"o}n, Ida and {Working Group %3} and Ng, T.},\n"
               u"  title = {Observations on problem %4 in {R}iver {B}asins},\n  journal = {Annals of Study %3},\n"
               u"  year = {%5}, volume = {%3}, pages = {%6--%7},\n  doi = {10.5555/bench.%4},\n"
               u"  keywords = {one, two}\n}\n\n"_s.arg(QLatin1StringView(kinds[i % 6]))
                   .arg(key)
                   .arg(i % 89)
                   .arg(i)
                   .arg(1960 + i % 64)
                   .arg(i % 300)
                   .arg(i % 300 + 11);
    }
    return bib.toUtf8();
}

bool spinUntil(const std::function<bool()>& done)
{
    QElapsedTimer limit;
    limit.start();
    while (!done()) {
        if (limit.elapsed() > 600'000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(200);
    }
    return true;
}

void BM_ImportLargeBibTeXThroughTheDrawer(benchmark::State& state)
{
    bench::benchApplication();
    QTemporaryDir folder;
    const QString path = folder.filePath(u"library.bib"_s);
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(generatedLibrary());
    }
    double longestStall = 0;
    double toList = 0;
    for (auto _ : state) {
        PaperDocument paper(u"Text.\n"_s, PaperSettings{}, FileMap{}, FileMap{});
        PaperLibrary library(paper, nullptr);
        BibliographyLibraryDrawer drawer(library, std::nullopt, {}, LookupEndpoints::publicServices());
        drawer.resize(560, 560);
        drawer.show();
        QCoreApplication::processEvents();

        QElapsedTimer clock;
        clock.start();
        qint64 lastTick = 0;
        qint64 stall = 0;
        QTimer ticker;
        ticker.setInterval(1);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            stall = std::max(stall, now - lastTick);
            lastTick = now;
        });
        ticker.start();

        drawer.openImportSheet();
        BibTeXImportSheet* sheet = drawer.importSheet();
        sheet->loadFile(path);
        spinUntil([&] { return !sheet->isBusy(); });
        sheet->performImport();
        const bool listed
            = spinUntil([&] { return drawer.importSheet() == nullptr && drawer.listModel()->rowCount() > 0; });
        const qint64 end = clock.nsecsElapsed();
        // The repaint of the list that follows is part of showing it.
        QCoreApplication::processEvents();
        stall = std::max(stall, clock.nsecsElapsed() - lastTick);
        ticker.stop();
        if (!listed) {
            state.SkipWithError("the import did not finish");
            break;
        }
        toList = double(end) / 1e6;
        longestStall = std::max(longestStall, double(stall) / 1e6);
        state.counters["entries"] = drawer.listModel()->rowCount();
    }
    state.counters["time_to_list_ms"] = toList;
    state.counters["longest_stall_ms"] = longestStall;
}
BENCHMARK(BM_ImportLargeBibTeXThroughTheDrawer)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
