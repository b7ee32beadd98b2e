// paper_memory_bench: what a long paper with its history costs in memory once opened in
// its window, split into the editor and the CRDT store, against a bare QTextDocument of
// the same text; bench/compare_crdt_peers.py --only memory runs it beside Yjs holding the
// same history (bench/peers/memory.mjs).
//
//   paper_memory_bench --write <package> <script.json> [--words W] [--changes C] [--appended A]
//   paper_memory_bench --open <package> [--typed] [--linger S]
//   paper_memory_bench --bare <package>
//
// --write saves a paper with history: a text of W words (200,000) typed in C changes
// (100,000) into the paper's CRDT store (TypedHistory.h), its manuscript that text, saved
// as the program saves it; and the same edits as JSON for the peer. With --appended the
// paper is saved as a writer's saves leave it: in full once A changes are left to type, then
// after each tenth of them, each save appending its changes to the history file (A well
// below C keeps the tails short of the full save's size, past which a save rewrites it).
// --open, in a process of its own, opens the package as the program does
// (DocumentController::open), lets the opening settle (layout finished, first paint,
// queued work and the thread pool's work run) and prints as one JSON line the process's
// resident memory and the heap it holds before and after, its peak, and the split of the
// heap the opening added (with, inside the editor's part, the window's pixels and the
// paper's Markdown text):
//   store: what the paper's CRDT store holds. Attributed by the store's release: once
//     everything is measured, the paper's store is replaced by a new, empty one, and what
//     the heap gave back is the old store's: its document. The blob it keeps as the base of
//     incremental saves (the history file's bytes) is shared with the paper's save copy,
//     which goes on holding it through the release; those bytes are the store's data, so
//     its size is added to the store's part and taken from the editor's. The line prints
//     that size apart (`historyMiB`, inside `storeMiB`).
//   editor: the rest of what the opening added (the paper's Markdown text and settings,
//     its save copy less the history blob, the window and its pixels, the editor's
//     document and layout, the spelling marks, the sidebars).
// Fonts, icons, the spelling dictionary and the theme, made once per process, count for
// neither: a short paper is opened and closed first. What any window costs whatever the
// paper's length (its pixels, toolbars, sidebars) is printed apart as `fixed`: the editor's
// part, split the same way, of a paper of one paragraph opened, measured and closed before
// the long one. With --typed a word is typed into the middle of the text once the opening
// has settled, and the figures are taken once the editor has written it into the paper
// (the edit replays the history into the store). The line also says whether the
// store's text is the manuscript, manuscript.md's text and the history's, and whether the
// opening rewrote anything (a change noted, changes added to the history).
// With --linger the window goes on running S seconds more before the figures are taken,
// past the spelling and layout that go on in the background after the settling (with
// --typed, an autosave may write the word into the package meanwhile: open a copy).
// --bare, in a process of its own, prints what a QTextDocument of the manuscript's text
// holds at the column's width, laid out, after the same warming.

#include "BenchApplication.h"
#include "TypedHistory.h"

#include "app/DocumentController.h"
#include "app/DocumentWindow.h"
#include "app/EditorView.h"
#include "document/PaperCRDTStore.h"
#include "document/PaperDocument.h"
#include "editor/LayoutPause.h"
#include "editor/MarkdownTextView.h"
#include "editor/PaperColumnTextView.h"
#include "platform/PreferencesStore.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QBackingStore>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QThread>
#include <QThreadPool>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

using namespace lumivarka;
using namespace Qt::StringLiterals;

namespace {

using bench::ProcessMemory;
using bench::processMemory;

using bench::settle;

struct Written {
    std::size_t changes = 0;
    std::size_t characters = 0;
    qint64 bytes = 0; // of the package's CRDT blob
    std::string script;
};

// Saves at `path` a paper with history whose manuscript is the history's text. With
// `appended`, the paper is saved once that many changes are left to type, and then after
// every tenth of them: its history is a full save followed by the tails those saves append.
std::optional<Written> writePaper(
    const QString& path, std::size_t wordCount, std::size_t changes, std::size_t appended = 0)
{
    PaperDocument paper(QString(), PaperSettings(), FileMap{}, FileMap{});
    paper.setTrackHistory(true);
    PaperCRDTStore& store = paper.crdtStore();
    appended = std::min(appended, changes);
    const std::size_t step = std::max<std::size_t>(appended / 10, 1);
    bool saved = true;
    auto saveOnTheWay = [&](std::size_t made, const std::string& text) {
        const std::size_t left = changes - made;
        if (appended == 0 || left == 0 || left > appended || (appended - left) % step != 0)
            return;
        paper.setManuscript(QString::fromStdString(text));
        saved = saved && paper.save(path);
    };
    bench::TypedHistory history = bench::typeHistory(store.doc(), store.textObject(), wordCount, changes, saveOnTheWay);
    const QString text = QString::fromStdString(history.text);
    paper.setManuscript(text);
    if (!saved || !paper.save(path) || store.text() != text)
        return std::nullopt;
    Written out;
    out.changes = store.doc().changeCount();
    out.characters = history.text.size();
    out.bytes = QFileInfo(QDir(QDir(path).filePath(packageMembers::crdt)).filePath(packageMembers::crdtBlob)).size();
    out.script = std::move(history.script);
    return out;
}

int write(
    const char* packagePath, const char* scriptPath, std::size_t wordCount, std::size_t changes, std::size_t appended)
{
    bench::benchApplication();
    const std::optional<Written> written
        = writePaper(QString::fromLocal8Bit(packagePath), wordCount, changes, appended);
    if (!written)
        return 1;
    std::ofstream(scriptPath) << written->script;
    std::printf("{\"changes\":%zu,\"characters\":%zu,\"bytes\":%lld}\n", written->changes, written->characters,
        static_cast<long long>(written->bytes));
    return 0;
}

PaperColumnTextView* textViewOf(DocumentWindow& window)
{
    return window.editorView()->editor()->textView();
}

// Lets queued work run, and work on the thread pool (the editor's record of a long
// paper's Markdown is written there after it is loaded) end and hand in its result: what
// it holds meanwhile is no part of what the opened paper keeps.
void settleWork()
{
    settle();
    QThreadPool::globalInstance()->waitForDone();
    settle();
}

// Lays the opened paper out through and paints it once, then lets its work run.
void settleOpened(DocumentWindow& window)
{
    QCoreApplication::processEvents();
    finishLayout(*textViewOf(window)->document());
    textViewOf(window)->viewport()->repaint();
    settleWork();
}

struct StoreShare {
    double releasedMiB = 0; // what the heap gave back when the store was replaced
    double historyMiB = 0; // its base blob, which the save copy goes on holding

    double mib() const { return releasedMiB + historyMiB; }
};

// The paper's CRDT store's part: what the heap gave back when it was replaced by a new,
// empty one, and the blob it kept as the base of incremental saves, which the paper's
// save copy shares and so still holds after the release.
StoreShare releaseStore(PaperDocument& paper)
{
    StoreShare share;
    share.historyMiB = double(paper.crdtStore().persistedBlobSize()) / (1024.0 * 1024.0);
    PaperCRDTStore empty;
    const double withEmpty = processMemory().heldMiB;
    paper.crdtStore() = std::move(empty);
    share.releasedMiB = withEmpty - processMemory().heldMiB;
    return share;
}

// What the editor's part holds for a paper of one paragraph, opened, settled and measured
// as the long one is: the window, its pixels, toolbars and sidebars, which any paper's
// window holds whatever its length. The window is closed again before this returns.
std::optional<double> windowCost(DocumentController& controller, const QString& path)
{
    if (!writePaper(path, 60, 30))
        return std::nullopt;
    malloc_trim(0);
    const double before = processMemory().heldMiB;
    const QList<DocumentWindow*> windows = controller.open({path});
    if (windows.size() != 1)
        return std::nullopt;
    settleOpened(*windows[0]);
    const double opened = processMemory().heldMiB;
    const double store = releaseStore(*windows[0]->document()).mib();
    delete windows[0];
    settle();
    return opened - before - store;
}

// Types `word` into the middle of the opened paper, key by key, and waits until the
// editor has written it into the paper and the paper's save copy is made again.
void typeWord(DocumentWindow& window, QStringView word)
{
    PaperColumnTextView& view = *textViewOf(window);
    view.setFocus();
    QTextCursor cursor(view.document());
    cursor.setPosition(view.document()->characterCount() / 2);
    view.setTextCursor(cursor);
    for (const QChar character : word) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(character));
        QCoreApplication::sendEvent(&view, &press);
        QCoreApplication::processEvents();
    }
    // Past the editor's write, the end of typing and the save copy's refresh; well before
    // an autosave.
    for (int i = 0; i < 3; ++i)
        settle();
    settleWork();
}

// Runs the event loop for `seconds`, as a window left open does.
void linger(int seconds)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < seconds * 1000LL) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(5);
    }
    settleWork();
}

int open(const char* packagePath, bool typing, int lingerSeconds)
{
    bench::benchApplication();
    const QString path = QString::fromLocal8Bit(packagePath);
    QTemporaryDir folder;
    PreferencesStore preferences(folder.filePath(u"preferences.ini"_s));
    DocumentController::Options options;
    options.preferences = &preferences;
    options.recoveryFolder = folder.filePath(u"recovery"_s);
    DocumentController controller(options);
    {
        const QString warmPath = folder.filePath(u"Warm.lumivarka"_s);
        if (!writePaper(warmPath, 2000, 1000))
            return 1;
        const QList<DocumentWindow*> warm = controller.open({warmPath});
        if (warm.size() != 1)
            return 1;
        settleOpened(*warm[0]);
        delete warm[0];
        settle();
    }
    const std::optional<double> fixedMiB = windowCost(controller, folder.filePath(u"Paragraph.lumivarka"_s));
    if (!fixedMiB)
        return 1;
    malloc_trim(0);
    const ProcessMemory before = processMemory();
    const QList<DocumentWindow*> windows = controller.open({path});
    if (windows.size() != 1)
        return 1;
    DocumentWindow& window = *windows[0];
    settleOpened(window);
    if (typing)
        typeWord(window, u"typed ");
    if (lingerSeconds > 0)
        linger(lingerSeconds);
    const ProcessMemory opened = processMemory();
    double windowMiB = 0;
    if (QBackingStore* backing = window.backingStore())
        if (const auto* pixels = dynamic_cast<const QImage*>(backing->paintDevice()))
            windowMiB = double(pixels->sizeInBytes()) / (1024.0 * 1024.0);

    PaperDocument& paper = *window.document();
    QFile file(QDir(path).filePath(u"manuscript.md"_s));
    const bool read = file.open(QIODevice::ReadOnly);
    const QString onDisk = QString::fromUtf8(file.readAll());
    const std::optional<QString> storeText = paper.crdtStore().text();
    const bool sameText = read && storeText == paper.manuscript() && paper.manuscript() == onDisk;
    const bool unchanged = !paper.hasUnsavedChanges();
    const std::size_t changes = paper.crdtStore().doc().changeCount();
    const qsizetype characters = paper.manuscript().size();
    const double textMiB = double(paper.manuscript().capacity()) * sizeof(QChar) / (1024.0 * 1024.0);

    const StoreShare store = releaseStore(paper);
    const double openedMiB = opened.heldMiB - before.heldMiB;

    std::printf("{\"characters\":%lld,\"changes\":%zu,\"baselineMiB\":%.1f,\"residentMiB\":%.1f,"
                "\"peakMiB\":%.1f,\"heldMiB\":%.1f,\"storeMiB\":%.1f,\"historyMiB\":%.1f,\"editorMiB\":%.1f,"
                "\"windowMiB\":%.1f,\"textMiB\":%.1f,\"fixedMiB\":%.1f,\"sameText\":%s,\"unchanged\":%s}\n",
        static_cast<long long>(characters), changes, before.residentMiB, opened.residentMiB - before.residentMiB,
        opened.peakMiB, openedMiB, store.mib(), store.historyMiB, openedMiB - store.mib(), windowMiB, textMiB,
        *fixedMiB, sameText ? "true" : "false", unchanged ? "true" : "false");
    return 0;
}

int bare(const char* packagePath)
{
    bench::benchApplication();
    QFile file(QDir(QString::fromLocal8Bit(packagePath)).filePath(u"manuscript.md"_s));
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    const QString text = QString::fromUtf8(file.readAll());
    {
        QTextDocument warm;
        warm.setTextWidth(PaperColumnTextView::defaultColumnWidth);
        warm.setPlainText(text.left(12'000));
        warm.documentLayout()->documentSize();
    }
    settle();
    malloc_trim(0);
    const ProcessMemory before = processMemory();
    QTextDocument document;
    document.setTextWidth(PaperColumnTextView::defaultColumnWidth);
    document.setPlainText(text);
    const double height = document.documentLayout()->documentSize().height();
    const ProcessMemory laidOut = processMemory();
    std::printf("{\"characters\":%lld,\"baselineMiB\":%.1f,\"residentMiB\":%.1f,\"peakMiB\":%.1f,"
                "\"heldMiB\":%.1f,\"ok\":%s}\n",
        static_cast<long long>(text.size()), before.residentMiB, laidOut.residentMiB - before.residentMiB,
        laidOut.peakMiB, laidOut.heldMiB - before.heldMiB, height > 0 ? "true" : "false");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 4 && std::strcmp(argv[1], "--write") == 0) {
        const bench::HistorySize size = bench::historySize(argc, argv, 4);
        std::size_t appended = 0;
        for (int i = 4; i + 1 < argc; i += 2) {
            if (std::strcmp(argv[i], "--appended") == 0)
                appended = std::stoul(argv[i + 1]);
        }
        return write(argv[2], argv[3], size.words, size.changes, appended);
    }
    if (argc >= 3 && std::strcmp(argv[1], "--open") == 0) {
        bool typing = false;
        int lingerSeconds = 0;
        bool understood = true;
        for (int i = 3; i < argc && understood; ++i) {
            if (std::strcmp(argv[i], "--typed") == 0)
                typing = true;
            else if (std::strcmp(argv[i], "--linger") == 0 && i + 1 < argc)
                lingerSeconds = std::atoi(argv[++i]);
            else
                understood = false;
        }
        if (understood)
            return open(argv[2], typing, lingerSeconds);
    }
    if (argc == 3 && std::strcmp(argv[1], "--bare") == 0)
        return bare(argv[2]);
    std::fprintf(stderr,
        "usage: paper_memory_bench --write <package> <script.json> [--words W] [--changes C] [--appended A]\n"
        "       paper_memory_bench --open <package> [--typed] [--linger S]\n"
        "       paper_memory_bench --bare <package>\n");
    return 2;
}
