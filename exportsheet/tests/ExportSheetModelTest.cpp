/*
 * Follows the export sheet's model from opening to export, and then the writing of the result to
 * disk. start() sets off a render and a read of the manuscript, and their results come in later,
 * so the tests wait with spinUntil before they look at them. Changes of format, settings, figures
 * or linked data can overtake work still running, and much here checks that the latest choice
 * wins. Figures come from a renderer that the test answers itself, which lets it choose the order
 * of the answers. The last tests write payloads and check that an earlier export survives a
 * failure.
 */
#include "exportsheet/ExportSheetModel.h"
#include "exportsheet/ExportDestinationWriter.h"
#include "platform/Bookmark.h"
#include "platform/DisposableWork.h"

#include "testing/Waiting.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>

using namespace Qt::StringLiterals;

namespace lumivarka {
namespace {

using testing::spinUntil;

// Its body count is 4: "Results" and the three words of the sentence. The table adds no words, but
// it makes hasFiguresOrTables true.
const QString modelManuscript = u"# Results\n\nThe cells grew.\n\n| a | b |\n|---|---|\n| 1 | 2 |\n"_s;

ExportSheetModel::Inputs inputs(const QString& storedFormat = u"pdf"_s)
{
    ExportSheetModel::Inputs in;
    in.manuscript = modelManuscript;
    in.documentTitle = u"Cells"_s;
    in.storedFormat = storedFormat;
    return in;
}

// A figure renderer the test answers by hand.
class ScriptedFigureRenderer final : public ExportFigureRenderer {
public:
    bool hasFigures() const override { return true; }
    void render(const exportFormats::FigureTarget& target, const exportFormats::FigureStyle&,
        std::function<void(int, int)> onProgress, std::function<void(const FigureVariantMap&)> completion) override
    {
        // Every completion is kept, so a test can answer an older request after a newer one was
        // made. Of the progress callbacks only the latest is kept.
        requests.append(target);
        progress = std::move(onProgress);
        completions.append(std::move(completion));
    }
    void cancel() override { ++cancels; }

    QList<exportFormats::FigureTarget> requests;
    std::function<void(int, int)> progress;
    QList<std::function<void(const FigureVariantMap&)>> completions;
    int cancels = 0;
};

bool idle(const ExportSheetModel& model)
{
    return !model.isRendering();
}

// "docx" is no stored value of a format, so it falls back to PDF just as an empty one does. The
// value for Word is "word", as the signal at the end shows.
TEST(ExportSheetModelTest, OpensWithTheStoredFormatOrPDF)
{
    const std::pair<QString, ExportFormat> cases[] = {
        {u"html"_s, ExportFormat::html},
        {u"docx"_s, ExportFormat::pdf},
        {u""_s, ExportFormat::pdf},
    };
    for (const auto& [stored, expected] : cases) {
        ExportSheetModel model(inputs(stored), nullptr);
        // Attached before start(), so that a signal sent while the format is restored would be
        // noticed.
        QSignalSpy stores(&model, &ExportSheetModel::formatStored);
        model.start();
        EXPECT_EQ(model.format(), expected) << stored.toStdString();
        EXPECT_TRUE(stores.isEmpty()) << "restoring is no change to store";
        model.setFormat(ExportFormat::word);
        ASSERT_EQ(stores.size(), 1);
        EXPECT_EQ(stores.first().first().toString(), u"word"_s);
    }
}

TEST(ExportSheetModelTest, FirstRenderAndFactsOnShowing)
{
    ExportSheetModel model(inputs(), nullptr);
    model.start();
    // No events have been handled since start(), so no result can have reached the model yet.
    // These checks see the sheet as it first appears.
    EXPECT_TRUE(model.isRendering()) << "the pages are drawn on a worker";
    EXPECT_FALSE(model.hasReadManuscript()) << "the manuscript is read on a worker";
    EXPECT_TRUE(model.warnings().isEmpty());
    EXPECT_FALSE(model.statusText().contains(u"word"_s)) << "no count before the manuscript is read";
    // The render and the read of the manuscript are separate pieces of work that may end in either
    // order, so both are waited for.
    ASSERT_TRUE(spinUntil([&] { return idle(model) && model.rendered() && model.hasReadManuscript(); }));
    EXPECT_EQ(model.rendered()->format, ExportFormat::pdf);
    EXPECT_EQ(model.rendered()->pageCount, 1);
    EXPECT_TRUE(model.rendered()->payload.data.startsWith("%PDF"));
    EXPECT_TRUE(model.hasFiguresOrTables());
    EXPECT_EQ(model.bodyCount().words, 4) << "the heading and the sentence; tables are not running text";
    EXPECT_TRUE(model.statusText().startsWith(u"1 page · "_s)) << model.statusText().toStdString();
    EXPECT_EQ(model.exportButtonTitle(), u"Export PDF…"_s);
    EXPECT_TRUE(model.abstractLanguages().isEmpty());

    // The German abstract is marked by a comment and the English one is known by its heading
    // alone. Both have to be found.
    auto in = inputs();
    in.manuscript.prepend(u"<!-- lumivarka-abstract: de -->\n# Zusammenfassung\n\nDeutsch.\n\n"
                          "# Abstract\n\nEnglish.\n\n"_s);
    ExportSheetModel abstracts(in, nullptr);
    abstracts.start();
    ASSERT_TRUE(spinUntil([&] { return abstracts.hasReadManuscript(); }));
    EXPECT_EQ(
        abstracts.abstractLanguages(), (QList<DocumentLanguage>{DocumentLanguage::german, DocumentLanguage::english}))
        << "in manuscript order";
    // The read can end before the render does, so this waits for the render as well before the
    // model goes.
    ASSERT_TRUE(spinUntil([&] { return idle(abstracts); }));
}

TEST(ExportSheetModelTest, ExportHandsOverTheShownRenderOnce)
{
    ExportSheetModel model(inputs(), nullptr);
    QSignalSpy exported(&model, &ExportSheetModel::exported);
    QSignalSpy dismissed(&model, &ExportSheetModel::dismissRequested);
    model.start();
    ASSERT_TRUE(spinUntil([&] { return idle(model) && model.rendered(); }));
    // Taken before the export, to show that the bytes handed over are those on show and not from
    // another render.
    const QByteArray shown = model.rendered()->payload.data;
    model.exportNow();
    ASSERT_EQ(exported.size(), 1);
    EXPECT_EQ(exported.first().first().value<ExportPayload>().data, shown);
    EXPECT_EQ(dismissed.size(), 1);
    model.exportNow();
    EXPECT_EQ(exported.size(), 1) << "one payload per showing";
    EXPECT_FALSE(model.canPressExport());
}

TEST(ExportSheetModelTest, ExportRightAfterAFormatChangeWaitsForThatFormat)
{
    // Markdown renders on a worker, PDF and Word on the main thread: both paths.
    for (ExportFormat next : {ExportFormat::markdown, ExportFormat::word}) {
        ExportSheetModel model(inputs(), nullptr);
        QSignalSpy exported(&model, &ExportSheetModel::exported);
        model.start();
        // No waiting between the calls: the PDF render from start() has not been delivered yet.
        // The export has to be held back until the new format is ready, and the PDF must not be
        // handed out in its place.
        model.setFormat(next);
        model.exportNow();
        EXPECT_TRUE(exported.isEmpty());
        EXPECT_EQ(model.exportButtonTitle(), u"Exporting…"_s);
        EXPECT_FALSE(model.canPressExport());
        ASSERT_TRUE(spinUntil([&] { return !exported.isEmpty(); }));
        const auto payload = exported.first().first().value<ExportPayload>();
        if (next == ExportFormat::markdown) {
            EXPECT_EQ(payload.contentType, ExportContentType::plainText);
            EXPECT_TRUE(QString::fromUtf8(payload.data).contains(u"The cells grew."_s));
        } else {
            EXPECT_EQ(payload.contentType, ExportContentType::docx);
            // A DOCX is a ZIP archive, and those begin with "PK".
            EXPECT_TRUE(payload.data.startsWith("PK"));
        }
    }
}

TEST(ExportSheetModelTest, SettingsEditsReachTheHostAndRenderAgain)
{
    ExportSheetModel model(inputs(), nullptr);
    QSignalSpy edited(&model, &ExportSheetModel::settingsEdited);
    model.start();
    // The edit works on the settings through a callback, and the model compares before and after.
    // The same edit again below changes nothing, so the host gets no second signal.
    model.editSettings([](PaperSettings& s) { s.pdfStyle = PDFStyle::journal; });
    ASSERT_EQ(edited.size(), 1);
    EXPECT_EQ(edited.first().first().value<PaperSettings>().pdfStyle, PDFStyle::journal);
    EXPECT_TRUE(model.isRendering());
    model.editSettings([](PaperSettings& s) { s.pdfStyle = PDFStyle::journal; });
    EXPECT_EQ(edited.size(), 1) << "no change, nothing written";
    ASSERT_TRUE(spinUntil([&] { return idle(model); }));
}

TEST(ExportSheetModelTest, ANewerRenderWinsOverAnOlderOneStillRunning)
{
    ExportSheetModel model(inputs(u"html"_s), nullptr);
    model.start();
    // A first render has to be on show before the race starts, so that the model has something
    // that could be replaced wrongly.
    ASSERT_TRUE(spinUntil([&] { return idle(model) && model.rendered(); }));
    // Two worker renders started back to back: whichever ends last, the
    // second one's result is what shows.
    model.renderNow();
    model.editSettings([](PaperSettings& s) { s.htmlTheme = HTMLExportTheme::feature; });
    model.renderNow();
    // This ends the work on the pool, but the results still have to reach the model through the
    // event loop, which the next line lets run.
    disposableWork::pool()->waitForDone();
    ASSERT_TRUE(spinUntil([&] { return idle(model); }));
    // The expected payload comes from rendering directly with the model's present settings. If the
    // older render had won, its page would have the earlier theme and the payloads would differ.
    RenderRequest latest;
    latest.format = ExportFormat::html;
    latest.inputs.manuscript = modelManuscript;
    latest.inputs.settings = model.settings();
    EXPECT_EQ(model.rendered()->payload, exportRendering::renderExport(latest).payload);
}

TEST(ExportSheetModelTest, CloseDropsWhatIsStillRunning)
{
    ExportSheetModel model(inputs(u"quarto"_s), nullptr);
    QSignalSpy exported(&model, &ExportSheetModel::exported);
    model.start();
    model.exportNow();
    // The render isn't ready, so the export is only noted. Closing has to clear that note, or a
    // render that ends late would still set it off.
    EXPECT_TRUE(model.exportWhenRendered());
    model.close();
    EXPECT_FALSE(model.exportWhenRendered());
    // Lets the work run to its end on purpose. The events are then handled twice, so that what the
    // first pass posts is delivered as well, and any late result would have had its chance to
    // arrive.
    disposableWork::pool()->waitForDone();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(exported.isEmpty()) << "nothing leaves a closed sheet";
    EXPECT_FALSE(model.hasReadManuscript()) << "nor does a read of the manuscript that ended late";
}

TEST(ExportSheetModelTest, ExportWaitsForFiguresAndUsesTheirVariants)
{
    ScriptedFigureRenderer figures;
    auto in = inputs();
    // The image points at plot.png. The media entry has bytes that are no picture, so a proper
    // figure can come only from the renderer's answer.
    in.manuscript += u"\n![Growth](media/plot.png)\n"_s;
    in.media.insert(u"plot.png"_s, QByteArray("not drawn yet"));
    ExportSheetModel model(in, &figures);
    QSignalSpy exported(&model, &ExportSheetModel::exported);
    model.start();
    ASSERT_EQ(figures.requests.size(), 1);
    EXPECT_EQ(figures.requests.first().output, HostFigureOutput::pdf);
    EXPECT_TRUE(model.isRenderingFigures());
    // One of four is done, so the text names the second.
    figures.progress(1, 4);
    EXPECT_EQ(model.figureProgressText(), u"Rendering figures 2 of 4…"_s);

    // The render must not go ahead without the figures, so the export waits although the
    // manuscript is there.
    model.exportNow();
    EXPECT_TRUE(model.exportWhenRendered());
    EXPECT_TRUE(exported.isEmpty());

    // A switch to HTML asks again; the PDF answer arriving late is dropped.
    model.setFormat(ExportFormat::html);
    ASSERT_EQ(figures.requests.size(), 2);
    // Answers the first request, made for PDF. Taking it would give an HTML export figures of the
    // wrong kind and end the wait too early.
    figures.completions[0]({{u"plot.png"_s, {{HostFigureOutput::pdf, HostFigureFile{u"svg"_s, "<svg/>"}}}}});
    EXPECT_TRUE(model.figureVariants().isEmpty());
    EXPECT_TRUE(model.isRenderingFigures());

    FigureVariantMap variants;
    variants[u"plot.png"_s][HostFigureOutput::html]
        = HostFigureFile{u"svg"_s, "<svg xmlns='http://www.w3.org/2000/svg'/>"};
    // The answer to the newest request ends the figure work and lets the waiting render and export
    // go on.
    figures.completions[1](variants);
    EXPECT_FALSE(model.isRenderingFigures());
    ASSERT_TRUE(spinUntil([&] { return !exported.isEmpty(); }));
    const QString page = QString::fromUtf8(exported.first().first().value<ExportPayload>().data);
    // The page may name the figure as a file or carry it inside as data, and both show that the
    // variant was used.
    EXPECT_TRUE(page.contains(u"plot.figure.svg"_s) || page.contains(u"data:image/svg"_s)) << "the variant is used";
}

// The null pointer stands for an editor without a figure renderer, so the model must not wait for
// figures that nobody will draw.
TEST(ExportSheetModelTest, WithoutFiguresFromTheEditorNoFigureWorkHappens)
{
    ExportSheetModel model(inputs(), nullptr);
    model.start();
    EXPECT_FALSE(model.hasLibraryFigures());
    EXPECT_FALSE(model.isRenderingFigures());
}

TEST(ExportSheetModelTest, LinkedDataFollowsTheLatestChoice)
{
    QTemporaryDir dir;
    const QString table = dir.filePath(u"plants.csv"_s);
    {
        QFile file(table);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("a\n1\n");
    }
    auto in = inputs(u"quarto"_s);
    DataSourceRef found;
    found.name = u"plants.csv"_s;
    // A failed bookmark becomes an empty one, which the next line catches. Otherwise the file
    // would look lost and the test would fail much later.
    found.bookmark = makeBookmark(table).value_or(QByteArray());
    ASSERT_FALSE(found.bookmark.isEmpty());
    // Has a name but no bookmark, so it can't be found and is reported by its name.
    DataSourceRef lost;
    lost.name = u"gone.csv"_s;
    in.settings.dataSources = {found, lost};
    ExportSheetModel model(in, nullptr);
    model.start();
    // Reads overlap: the switch goes off and on and off before any ends.
    model.setIncludesLinkedData(false);
    model.setIncludesLinkedData(true);
    model.setIncludesLinkedData(false);
    // Every read has ended and its result has been offered to the model.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    // The read for the choice in the middle did have files to offer. Its result came after the
    // switch was off again and has to be dropped.
    EXPECT_TRUE(model.linkedFiles().isEmpty()) << "the last choice left data files out";
    EXPECT_TRUE(model.unresolvedLinkedFiles().isEmpty()) << "data files are not even looked for";

    model.setIncludesLinkedData(true);
    QThreadPool::globalInstance()->waitForDone();
    // Linked files are kept under "data/" and their name, which is also their place in the
    // exported folder.
    ASSERT_TRUE(spinUntil([&] { return model.linkedFiles().contains(u"data/plants.csv"_s); }));
    EXPECT_EQ(model.unresolvedLinkedFiles(), QStringList{u"gone.csv"_s});
    // Reading the files and rendering with them are two steps, so the payload can lag behind
    // linkedFiles().
    ASSERT_TRUE(spinUntil([&] {
        return idle(model) && model.rendered()->payload.folderFiles.contains(u"data/plants.csv"_s);
    })) << "a Quarto export renders again with the files read";
}

TEST(ExportDestinationWriterTest, AFailedWriteNamesTheFileAndKeepsTheEarlierOne)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Cells.pdf"_s);
    {
        QFile earlier(path);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier export");
    }
    // The folder takes no new files: the temporary file cannot be made.
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    ExportPayload payload;
    payload.data = "%PDF-new";
    payload.contentType = ExportContentType::pdf;
    const auto written = exportDestination::write(payload, path);
    // Restored before any check that can leave the test, or the temporary folder could not be
    // cleaned up.
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (written)
        GTEST_SKIP() << "the file system ignores permissions here (running as root)";
    EXPECT_EQ(written.error().reason, ExportWriteError::cannotWriteFile);
    // The message gives the file's name without its folder, followed by the reason.
    EXPECT_EQ(written.error().text, u"“Cells.pdf” couldn't be saved. A file of the export could not be written."_s);
    QFile kept(path);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "earlier export");
}

TEST(ExportDestinationWriterTest, AFolderReplacesTheEarlierFolderWhole)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Cells"_s);
    // An earlier export with a file that the new one doesn't have. Copying the new files over the
    // old folder would leave old.png behind.
    ASSERT_TRUE(QDir().mkpath(path + u"/media"_s));
    QFile stale(path + u"/media/old.png"_s);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();

    const ExportPayload folder
        = ExportPayload::fromFolder({{u"paper.qmd"_s, "# Cells"}, {u"media/new.png"_s, "png"}}, u"# Cells"_s);
    ASSERT_TRUE(exportDestination::write(folder, path));
    EXPECT_TRUE(QFile::exists(path + u"/paper.qmd"_s));
    EXPECT_TRUE(QFile::exists(path + u"/media/new.png"_s));
    EXPECT_FALSE(QFile::exists(path + u"/media/old.png"_s)) << "no file of the earlier export is mixed in";
    // Hidden entries are listed too, so a leftover folder with a leading dot would also be seen.
    EXPECT_EQ(
        QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{u"Cells"_s})
        << "no staging folder is left behind";

    // The path leads out of the export folder and would put the file beside it. The export has to
    // be refused before the folder already there is touched.
    const ExportPayload unsafe = ExportPayload::fromFolder({{u"../escape.txt"_s, "x"}}, QString());
    const auto refused = exportDestination::write(unsafe, path);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().reason, ExportWriteError::unsafePath);
    EXPECT_TRUE(QFile::exists(path + u"/paper.qmd"_s)) << "the refused export leaves the earlier folder";
}

} // namespace
} // namespace lumivarka
