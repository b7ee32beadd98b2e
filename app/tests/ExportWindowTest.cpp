// A paper exported from its window as a writer exports it: File ▸ Export…,
// the format chosen in the sheet, Export, a place to save; then a reader that
// is not ours opens what was written.

#include "ExportGestures.h"
#include "WritingWindow.h"
#include "app/ExportFlow.h"
#include "app/window/RunningCodeOverlay.h"
#include "bench/LargeInputs.h"
#include "document/PaperDocument.h"
#include "editor/CodeRunProvider.h"
#include "editor/EditorProviderRegistry.h"
#include "exportsheet/DesignTile.h"
#include "exportsheet/ExportOptionsColumn.h"
#include "exportsheet/ExportSheet.h"
#include "exportsheet/ExportSheetModel.h"
#include "formkit/CapsuleSegmentedControl.h"
#include "platform/DisposableWork.h"

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace lumivarka::apptest {
namespace {

// Holds one of each thing the readers look for: a citation whose key matches the reference in
// openCellPaper, a picture, a table, an equation and a closing sentence. "The model fits well." is
// what most tests search for in the result, so changing it here means changing it there, also
// inside the Python scripts.
const QString manuscript = u"# Cell growth\n\n"
                           "Cells doubled every day [@smith2020].\n\n"
                           "![Growth of the culture](media/growth.png)\n\n"
                           "| Day | Cells |\n|---|---|\n| 1 | 100 |\n| 2 | 200 |\n\n"
                           "$$\nN(t) = N_0 2^{t}\n$$\n\n"
                           "The model fits well.\n"_s;

// The defaults describe a program that could not be started. `started` lets a test skip when a
// tool isn't installed, and the exit code of -1 keeps such a run from passing for a success.
struct ToolRun {
    bool started = false;
    int exitCode = -1;
    QString output;
};

// Blocks until the tool ends, for at most 120'000 ms, which is two minutes.
ToolRun runTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    // Error output is merged into the ordinary output, so a Python traceback or a tool's complaint
    // shows up in the message of a failed expectation.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted())
        return {};
    process.waitForFinished(120'000);
    return {true, process.exitCode(), QString::fromUtf8(process.readAll())};
}

// A Python that has `module`: the build's, else the system's.
std::optional<QString> pythonWith(const QString& module)
{
    // Each candidate is tried by really importing the module. An interpreter that isn't there
    // gives exit code -1 and so is passed over like one that lacks the module. With neither fit,
    // the result is empty and the caller skips.
    for (const QString& candidate : {QStringLiteral(LUMIVARKA_PYTHON3), u"/usr/bin/python3"_s}) {
        if (runTool(candidate, {u"-c"_s, u"import "_s + module}).exitCode == 0)
            return candidate;
    }
    return std::nullopt;
}

// Draws a plain 120 by 80 picture and encodes it in memory, so the tests need no image file beside
// them. The buffer has to be open for writing before QImage can save into it.
QByteArray pngBytes()
{
    QImage image(120, 80, QImage::Format_RGB32);
    image.fill(QColor(40, 120, 180));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A test opens a paper from disk, lets exportAs go through the sheet, and hands the path it
// returns to an outside program. `destination` stands in for the file dialog: it answers with
// `next` and records each question, so a test can also check what was asked.
class ExportWindowTest : public WritingWindowTest {
protected:
    // Returns null when saving or opening fails, so callers check the result before they touch the
    // window.
    DocumentWindow* openCellPaper()
    {
        PaperSettings settings;
        settings.titlePage.title = u"Cell growth: a study"_s;
        Reference reference;
        reference.key = u"smith2020"_s;
        reference.author = u"Smith, Anna"_s;
        reference.year = 2020;
        reference.title = u"Growing cells"_s;
        settings.references.append(reference);
        path = dir.filePath(u"Cells.lumivarka"_s);
        // The picture is stored under its bare name, "growth.png", while the manuscript refers to
        // it as "media/growth.png".
        PaperDocument paper(manuscript, settings, FileMap{{u"growth.png"_s, pngBytes()}}, FileMap{});
        if (!paper.save(path))
            return nullptr;
        DocumentWindow* opened = openSaved();
        // The scripted destination is put in place before any export starts, so that the save
        // question finds its answer there.
        if (opened != nullptr)
            flow()->setDestinationChooser(destination);
        return opened;
    }

    ExportFlow* flow() const { return window->editorView()->exportFlow(); }

    // Looks one level deep, at the items directly in each menu, and returns null when none fits.
    // The text has to match exactly, with the single ellipsis character and not three dots.
    QAction* exportAction() const
    {
        for (QAction* menu : window->menuBar()->actions()) {
            if (menu->menu() == nullptr)
                continue;
            for (QAction* item : menu->menu()->actions()) {
                if (item->text() == u"Export…"_s)
                    return item;
            }
        }
        return nullptr;
    }

    // File ▸ Export… by its shortcut, as a writer presses it.
    ExportSheet* openSheetByShortcut() { return openExportSheetByShortcut(*window); }

    // A format is reached by way of its family: the click picks the family's segment, and the last
    // check shows whether the sheet ended on the format wanted. A failed ASSERT in here returns to
    // the caller, which carries on.
    void choose(ExportSheet* sheet, ExportFormat format)
    {
        auto* families = sheet->options()->findChild<CapsuleSegmentedControl*>(u"exportFamily"_s);
        ASSERT_NE(families, nullptr);
        // The place in families() serves as the segment's number, so the control has to show the
        // families in that same order.
        const int family = static_cast<int>(exportFormats::families().indexOf(exportFormats::family(format)));
        QTest::mouseClick(families, Qt::LeftButton, {}, families->segmentRect(family).center().toPoint());
        // Quarto needs a second step, since its family offers two design tiles. The tiles are
        // waited for after the segment click, and Quarto is taken to be the last of them; the
        // format check at the end catches a changed order.
        if (format == ExportFormat::quarto) {
            ASSERT_TRUE(spinUntil([&] { return sheet->options()->findChildren<DesignTile*>().size() == 2; }));
            sheet->options()->findChildren<DesignTile*>().last()->click();
        }
        ASSERT_EQ(sheet->model().format(), format);
    }

    // Chooses the format, presses Export and waits for the file.
    QString exportAs(ExportFormat format, const QString& name)
    {
        // ASSERT can't be used in a function that returns a value, so the null sheet is reported
        // with EXPECT and then left by hand.
        ExportSheet* sheet = openSheetByShortcut();
        EXPECT_NE(sheet, nullptr);
        if (sheet == nullptr)
            return {};
        choose(sheet, format);
        // The path has to be set before Export is pressed: the scripted destination answers at
        // once, with whatever `next` holds at that moment.
        destination->next = dir.filePath(name);
        EXPECT_TRUE(pressExport(*sheet));
        // lastDestination() is compared with the path asked for, so an earlier export to another
        // place doesn't end the wait. The sheet's going is waited for separately, so that the next
        // export can open a new one.
        EXPECT_TRUE(spinUntil([&] { return flow()->lastDestination() == destination->next; }))
            << exportFormats::rawValue(format).toStdString();
        EXPECT_TRUE(spinUntil([&] { return flow()->sheet() == nullptr; }));
        return *destination->next;
    }

    // Shared with the flow it is given to, so the test can go on reading the recorded questions
    // after an export.
    std::shared_ptr<ScriptedDestination> destination = std::make_shared<ScriptedDestination>();
};

TEST_F(ExportWindowTest, PDFIsWrittenAndReadByQpdfAndPdftotext)
{
    ASSERT_NE(openCellPaper(), nullptr);
    // Checks only that the item stands in a menu. The export itself is started by the shortcut.
    QAction* action = exportAction();
    ASSERT_NE(action, nullptr);
    const QString written = exportAs(ExportFormat::pdf, u"Cells.pdf"_s);
    // The question is checked before any outside tool is needed, so this part is tested even where
    // qpdf is missing and the rest is skipped.
    ASSERT_EQ(destination->questions.size(), 1);
    // The suggestion is the paper's title as it stands, colon included, and the extension is
    // handed over separately.
    EXPECT_EQ(destination->questions.first().suggestedName, u"Cell growth: a study"_s);
    EXPECT_EQ(destination->questions.first().extension, u"pdf"_s);

    const ToolRun check = runTool(u"qpdf"_s, {u"--check"_s, written});
    if (!check.started)
        GTEST_SKIP() << "qpdf is not installed";
    EXPECT_EQ(check.exitCode, 0) << check.output.toStdString();
    // The "-" sends the extracted text to standard output, where runTool collects it.
    const ToolRun text = runTool(u"pdftotext"_s, {written, u"-"_s});
    ASSERT_TRUE(text.started);
    EXPECT_TRUE(text.output.contains(u"The model fits well."_s)) << text.output.toStdString();
    EXPECT_TRUE(text.output.contains(u"Smith"_s)) << "the citation's reference is in the bibliography";
}

TEST_F(ExportWindowTest, HTMLIsWrittenAndParsesStrictlyWithHtml5lib)
{
    ASSERT_NE(openCellPaper(), nullptr);
    const QString written = exportAs(ExportFormat::html, u"Cells.html"_s);
    // value(0) gives a default question when none was asked, so a failed export shows as a failed
    // expectation and not as an access past the end of the list.
    EXPECT_EQ(destination->questions.value(0).extension, u"html"_s);
    const std::optional<QString> python = pythonWith(u"html5lib"_s);
    if (!python)
        GTEST_SKIP() << "html5lib is not installed";
    // In strict mode html5lib raises at the first parse error, which ends Python with a nonzero
    // exit code, as a failed assert does. The table is looked up with the XHTML namespace because
    // the parser puts the elements there by default. The path comes last and reaches the script as
    // sys.argv[1].
    const ToolRun parse = runTool(*python,
        {u"-c"_s,
            u"import sys, html5lib\n"
            "p = html5lib.HTMLParser(strict=True)\n"
            "doc = p.parse(open(sys.argv[1], 'rb').read())\n"
            "text = ''.join(doc.itertext())\n"
            "assert 'The model fits well.' in text, text[:400]\n"
            "assert doc.find('.//{http://www.w3.org/1999/xhtml}table') is not None\n"_s,
            written});
    EXPECT_EQ(parse.exitCode, 0) << parse.output.toStdString();
}

TEST_F(ExportWindowTest, WordIsWrittenAndReadByPythonDocxAndLibreOffice)
{
    ASSERT_NE(openCellPaper(), nullptr);
    const QString written = exportAs(ExportFormat::word, u"Cells.docx"_s);
    EXPECT_EQ(destination->questions.value(0).extension, u"docx"_s);
    const std::optional<QString> python = pythonWith(u"docx"_s);
    if (!python)
        GTEST_SKIP() << "python-docx is not installed";
    // Exactly one table is expected, so an equation or a figure laid out with a table of its own
    // would fail here. The picture has to be an inline shape to be counted.
    const ToolRun read = runTool(*python,
        {u"-c"_s,
            u"import sys, docx\n"
            "d = docx.Document(sys.argv[1])\n"
            "text = '\\n'.join(p.text for p in d.paragraphs)\n"
            "assert 'The model fits well.' in text, text[:400]\n"
            "assert len(d.tables) == 1\n"
            "assert len(d.inline_shapes) >= 1\n"_s,
            written});
    EXPECT_EQ(read.exitCode, 0) << read.output.toStdString();

    // A plain return, not a skip: the python-docx checks have passed by now, and the test should
    // count as passed where LibreOffice isn't installed.
    if (QStandardPaths::findExecutable(u"soffice"_s).isEmpty())
        return;
    QTemporaryDir out;
    QTemporaryDir profile;
    // A fresh profile folder keeps this run apart from a LibreOffice that may already be open,
    // which could otherwise take over the request, and from the user's settings.
    const ToolRun convert = runTool(u"soffice"_s,
        {u"-env:UserInstallation=file://"_s + profile.path(), u"--headless"_s, u"--convert-to"_s, u"pdf"_s,
            u"--outdir"_s, out.path(), written});
    ASSERT_EQ(convert.exitCode, 0) << convert.output.toStdString();
    // The converter keeps the base name, so Cells.docx becomes Cells.pdf in the separate output
    // folder.
    const ToolRun text = runTool(u"pdftotext"_s, {out.filePath(u"Cells.pdf"_s), u"-"_s});
    EXPECT_TRUE(text.output.contains(u"The model fits well."_s)) << text.output.toStdString();
}

TEST_F(ExportWindowTest, MarkdownFolderIsWrittenAndReadByCmarkGfm)
{
    ASSERT_NE(openCellPaper(), nullptr);
    const QString written = exportAs(ExportFormat::markdown, u"Cells Markdown"_s);
    EXPECT_EQ(destination->questions.value(0).extension, std::nullopt) << "media make it a folder";
    EXPECT_TRUE(QFile::exists(written + u"/media/growth.png"_s));
    // Tables are an extension in cmark-gfm. Without "-e table" the pipes would stay plain text and
    // no <table> would appear.
    const ToolRun html = runTool(u"cmark-gfm"_s, {u"-e"_s, u"table"_s, written + u"/Paper.md"_s});
    if (!html.started)
        GTEST_SKIP() << "cmark-gfm is not installed";
    EXPECT_EQ(html.exitCode, 0);
    EXPECT_TRUE(html.output.contains(u"<table>"_s)) << html.output.toStdString();
    // The link has to stay relative to Paper.md, matching the picture found in the media folder
    // above.
    EXPECT_TRUE(html.output.contains(u"src=\"media/growth.png\""_s)) << html.output.toStdString();
}

TEST_F(ExportWindowTest, QuartoProjectIsWrittenAndItsPaperReadByPandoc)
{
    ASSERT_NE(openCellPaper(), nullptr);
    const QString written = exportAs(ExportFormat::quarto, u"Cells Quarto"_s);
    EXPECT_TRUE(QFile::exists(written + u"/_quarto.yml"_s));
    const ToolRun html = runTool(u"pandoc"_s, {u"-f"_s, u"markdown"_s, u"-t"_s, u"html"_s, written + u"/paper.qmd"_s});
    if (!html.started)
        GTEST_SKIP() << "pandoc is not installed";
    EXPECT_EQ(html.exitCode, 0) << html.output.toStdString();
    EXPECT_TRUE(html.output.contains(u"The model fits well."_s));
    // The tag is left open in the search because pandoc may write attributes into it.
    EXPECT_TRUE(html.output.contains(u"<table"_s));
}

// A long paper's PDF is drawn on a worker: the sheet shows at once and the
// window goes on answering while the pages are laid out, and the program's
// end need not wait for them.
TEST_F(ExportWindowTest, ALongPaperIsDrawnWhileTheWindowGoesOnAnswering)
{
    path = dir.filePath(u"Headings.lumivarka"_s);
    PaperSettings settings;
    settings.titlePage.title = u"Many headings"_s;
    // A thousand headings make the layout long enough to be caught in the act: the checks right
    // after the sheet opens need it to be still running.
    PaperDocument paper(largeinputs::manyHeadings(1000), settings, FileMap{}, FileMap{});
    ASSERT_TRUE(paper.save(path));
    ASSERT_NE(openSaved(), nullptr);
    flow()->setDestinationChooser(destination);

    ExportSheet* sheet = openSheetByShortcut();
    ASSERT_NE(sheet, nullptr);
    ASSERT_EQ(sheet->model().format(), ExportFormat::pdf);
    EXPECT_TRUE(sheet->model().isRendering());
    EXPECT_TRUE(disposableWork::isBusy()) << "the pages are drawn off the main thread";
    int ticks = 0;
    QTimer ticking;
    // The timer fires whenever the event loop comes round, but only the ticks during rendering
    // count. Had the layout blocked the main thread, no tick would fall within it and the count
    // would stay 0.
    QObject::connect(&ticking, &QTimer::timeout, [&] { ticks += sheet->model().isRendering() ? 1 : 0; });
    ticking.start(0);
    // Both halves are needed: rendering has to be over and a result has to be there. The limit is
    // five minutes because the layout can be slow on a loaded machine.
    ASSERT_TRUE(
        spinUntil([&] { return !sheet->model().isRendering() && sheet->model().rendered().has_value(); }, 300s));
    ticking.stop();
    EXPECT_GT(ticks, 0) << "the event loop ran while the pages were drawn";
    ASSERT_TRUE(sheet->model().rendered().has_value());
    EXPECT_FALSE(sheet->model().rendered()->failure.has_value());
    // A missing page count is read as 0, so it fails here too.
    EXPECT_GT(sheet->model().rendered()->pageCount.value_or(0), 10);
    QTest::keyClick(sheet, Qt::Key_Escape);
    ASSERT_TRUE(spinUntil([&] { return flow()->sheet() == nullptr; }));
}

TEST_F(ExportWindowTest, TheSheetRemembersTheFormatAndCloseExportsNothing)
{
    ASSERT_NE(openCellPaper(), nullptr);
    ExportSheet* sheet = openSheetByShortcut();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->model().format(), ExportFormat::pdf);
    choose(sheet, ExportFormat::html);
    QTest::mouseClick(sheet->closeButton(), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return flow()->sheet() == nullptr; }));
    EXPECT_TRUE(destination->questions.isEmpty()) << "closing asks for no place";

    // The earlier sheet is gone, so its pointer must not be used again; the second opening gives
    // the one to look at.
    sheet = openSheetByShortcut();
    ASSERT_NE(sheet, nullptr);
    // HTML was only chosen, never exported, so the choice is remembered even when the sheet is
    // closed without an export.
    EXPECT_EQ(sheet->model().format(), ExportFormat::html);
    QTest::keyClick(sheet, Qt::Key_Escape);
    ASSERT_TRUE(spinUntil([&] { return flow()->sheet() == nullptr; }));
}

TEST_F(ExportWindowTest, AFailedWriteSaysWhyAndKeepsTheEarlierFile)
{
    ASSERT_NE(openCellPaper(), nullptr);
    const QString target = dir.filePath(u"Cells.pdf"_s);
    {
        // The inner block closes the file, and so writes it out, before the export runs.
        QFile earlier(target);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier");
    }
    // A folder stands where the file would go inside: nothing can be written.
    ExportSheet* sheet = openSheetByShortcut();
    ASSERT_NE(sheet, nullptr);
    // Cells.pdf is an ordinary file, so no path can exist below it and the write has to fail. This
    // doesn't depend on permissions, which would not stop a privileged user.
    destination->next = target + u"/inside.pdf"_s;
    QTest::mouseClick(sheet->exportButton(), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return flow()->alert() != nullptr && flow()->alert()->isVisible(); }));
    EXPECT_EQ(flow()->alert()->text(), u"Couldn't Export"_s);
    // The message names the last part of the chosen path, "inside.pdf", and not the whole path.
    EXPECT_EQ(flow()->alert()->informativeText(),
        u"“inside.pdf” couldn't be saved. A file of the export could not be written."_s);
    flow()->alert()->button(QMessageBox::Ok)->click();
    ASSERT_TRUE(spinUntil([&] { return flow()->alert() == nullptr; }));
    QFile kept(target);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "earlier");
}

// The code run before an export, as the code execution reports it.
class ScriptedCodeRun final : public CodeRunProvider {
public:
    // Only runCodeForExport and cancelExportRun matter to this test. The others are here because
    // the interface asks for them, and do nothing.
    void runCell(const std::shared_ptr<TextAttachment>&, CellRunRequest) override { }
    void runAllCodeCells() override { }
    bool recomputeAtCaret() override { return false; }
    void cancelRemovedCodeCell(const std::shared_ptr<TextAttachment>&) override { }
    void runCodeForExport(
        std::function<void(int, int)> onProgress, std::function<void(const QStringList&)> onFinished) override
    {
        // The callbacks are kept and not called, so the test itself decides when progress is
        // reported and when the run ends. Each new run replaces them.
        progress = std::move(onProgress);
        finished = std::move(onFinished);
    }
    void cancelExportRun() override { ++cancels; }

    std::function<void(int, int)> progress;
    std::function<void(const QStringList&)> finished;
    int cancels = 0;
};

TEST_F(ExportWindowTest, CodeRunsFirstWithItsOverlayAndFailuresAsk)
{
    ASSERT_NE(openCellPaper(), nullptr);
    ScriptedCodeRun run;
    // Declared after `run`, so it is destroyed first and the provider outlives its registration.
    const ProviderRegistration registration = editor()->providers().add<CodeRunProvider>(run);

    // Called directly, since the shortcut helper waits for a sheet and here none may come until
    // the code has run.
    flow()->runExport();
    ASSERT_TRUE(run.progress);
    EXPECT_EQ(flow()->sheet(), nullptr) << "the sheet waits for the code";
    run.progress(0, 3);
    ASSERT_NE(flow()->overlay(), nullptr);
    EXPECT_TRUE(flow()->isCodeRunActive());
    EXPECT_FALSE(flow()->canExport());
    // The total drops from 3 to 1 between the two reports. The counter and the bar have to follow
    // the latest report and not keep the first total.
    run.progress(1, 1);
    EXPECT_EQ(flow()->overlay()->counter()->text(), u"Running code… 1 of 1"_s);
    EXPECT_EQ(flow()->overlay()->bar()->maximum(), 1);
    // The names handed over are the cells that failed. They end the run, take the overlay away and
    // appear one to a line in the alert.
    run.finished({u"cell a"_s, u"cell b"_s});
    EXPECT_EQ(flow()->overlay(), nullptr);
    ASSERT_NE(flow()->alert(), nullptr);
    EXPECT_EQ(flow()->alert()->text(), u"Some code didn't run"_s);
    EXPECT_EQ(flow()->alert()->informativeText(), u"The export may show out-of-date values for:\ncell a\ncell b"_s);
    flow()->alert()->button(QMessageBox::Cancel)->click();
    ASSERT_TRUE(spinUntil([&] { return flow()->alert() == nullptr; }));
    EXPECT_EQ(flow()->sheet(), nullptr) << "Cancel returns to idle";

    flow()->runExport();
    run.progress(0, 2);
    // The second round is stopped from the overlay. `finished` is never called in it, so the flow
    // has to return to idle by itself, and the provider has to be told exactly once.
    QTest::mouseClick(flow()->overlay()->cancelButton(), Qt::LeftButton);
    EXPECT_EQ(run.cancels, 1);
    EXPECT_EQ(flow()->overlay(), nullptr);
    EXPECT_FALSE(flow()->isCodeRunActive());
    EXPECT_EQ(flow()->sheet(), nullptr);

    flow()->runExport();
    run.progress(2, 2);
    // An empty list means that nothing failed, so the sheet follows without a question.
    run.finished({});
    ASSERT_TRUE(spinUntil([&] { return flow()->sheet() != nullptr && flow()->sheet()->isVisible(); }));
    QTest::keyClick(flow()->sheet(), Qt::Key_Escape);
    ASSERT_TRUE(spinUntil([&] { return flow()->sheet() == nullptr; }));
}

} // namespace
} // namespace lumivarka::apptest
