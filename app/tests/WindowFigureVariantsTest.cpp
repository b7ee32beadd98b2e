// A code figure exported from its window: the export sheet's figure renderer
// runs the figure's cell again in the export's design, the export embeds that
// drawing instead of the screen's, and an export with nothing changed takes
// the drawing already made.

#include "app/window/WindowFigureVariants.h"
#include "WritingWindow.h"
#include "app/ExportFlow.h"
#include "app/window/WindowCodeRuns.h"
#include "codecells/EditorComputeRuntime.h"
#include "document/PaperDocument.h"
#include "editor/CodeRunProvider.h"
#include "editor/EditorController.h"
#include "editor/EditorProviderRegistry.h"
#include "editor/MarkdownTextView.h"
#include "editor/MarkdownTextViewCoordinator.h"
#include "exportsheet/ExportSheet.h"
#include "exportsheet/ExportSheetModel.h"
#include "richtext/AttachmentWalk.h"
#include "richtext/CodeBlockTextAttachment.h"
#include "runtime/NativeProcessTransport.h"
#include "testing/Waiting.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>

namespace lumivarka::apptest {
namespace {

using namespace Qt::StringLiterals;

// The save question of the export, answered with the path the test chose.
class FigureExportDestination final : public ExportDestinationChooser {
public:
    void choose(QWidget*, const Question&, std::function<void(std::optional<QString>)> answer) override
    {
        answer(next);
    }
    std::optional<QString> next;
};

bool figureVariantsHaveMatplotlib()
{
    QProcess process;
    process.start(u"/usr/bin/python3"_s, {u"-c"_s, u"import matplotlib"_s});
    return process.waitForFinished(60'000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

QByteArray figureVariantsFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The width an SVG declares, in points ("432pt"); none without one.
std::optional<double> svgWidthPoints(const QByteArray& svg)
{
    static const QRegularExpression width(uR"(<svg[^>]*\swidth="([0-9.]+)pt")"_s);
    const QRegularExpressionMatch match = width.match(QString::fromUtf8(svg));
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).toDouble();
}

class WindowFigureVariantsTest : public WritingWindowTest {
protected:
    void TearDown() override
    {
        WritingWindowTest::TearDown();
        // The closed window's worker is stopped with a grace period first.
        lumivarka::testing::spinUntilChildProcessesEnd(
            NativeProcessTransport::defaultStopGrace + std::chrono::milliseconds(500));
    }

    std::shared_ptr<CodeBlockTextAttachment> onlyCell() const
    {
        std::shared_ptr<CodeBlockTextAttachment> found;
        forEachAttachment(
            *shownDocument(), [&](int, const QTextCharFormat&, const QTextBlockFormat&, const auto& item) {
                if (auto cell = std::dynamic_pointer_cast<CodeBlockTextAttachment>(item); cell && !found)
                    found = cell;
            });
        return found;
    }

    ExportFlow* flow() const { return window->editorView()->exportFlow(); }

    // File ▸ Export…, HTML chosen in the sheet, Export, the file at `name`.
    // The sheet's own figure drawing has ended when it opens onto HTML.
    QString exportHTML(const QString& name)
    {
        flow()->runExport();
        if (!spinUntil([&] { return flow()->sheet() != nullptr && flow()->sheet()->isVisible(); }))
            return {};
        ExportSheet* sheet = flow()->sheet();
        sheet->model().setFamily(ExportFamily::html);
        if (sheet->model().format() != ExportFormat::html)
            return {};
        destination->next = dir.filePath(name);
        if (!spinUntil(
                [&] { return !sheet->model().isRenderingFigures() && sheet->exportButton()->isEnabled(); }, 120s))
            return {};
        QTest::mouseClick(sheet->exportButton(), Qt::LeftButton);
        if (!spinUntil(
                [&] { return flow()->lastDestination() == destination->next && flow()->sheet() == nullptr; }, 120s))
            return {};
        return *destination->next;
    }

    // Each SVG the exported page embeds.
    static QList<QByteArray> embeddedSVGs(const QByteArray& page)
    {
        static const QRegularExpression data(uR"(data:image/svg\+xml;base64,([A-Za-z0-9+/=]+))"_s);
        QList<QByteArray> found;
        for (auto match = data.globalMatch(QString::fromLatin1(page)); match.hasNext();)
            found.append(QByteArray::fromBase64(match.next().captured(1).toLatin1()));
        return found;
    }

    std::shared_ptr<FigureExportDestination> destination = std::make_shared<FigureExportDestination>();
};

TEST_F(WindowFigureVariantsTest, AnHTMLExportDrawsTheFigureAtTheWidthOfItsPageAndReusesIt)
{
    if (!QFileInfo(u"/usr/bin/python3"_s).isExecutable() || !figureVariantsHaveMatplotlib())
        GTEST_SKIP() << "python3 with matplotlib is not installed";
    // Every run of the cell leaves a line in `runs`.
    const QString runs = dir.filePath(u"runs.txt"_s);
    const QString manuscript
        = u"# Growth\n\n```python\n# drawn in fennik's figure context\nimport matplotlib\nmatplotlib.use(\"Agg\")\n"
          u"import matplotlib.pyplot as plt\nopen(\"%1\", \"a\").write(\"run\\n\")\nplt.plot([1, 2, 4, 8])\n```\n\n"
          u"<!-- lumivarka-figure: python -->\n![Growth of the culture](media/growth.png)\n"_s.arg(runs);
    const auto runCount = [&] { return int(figureVariantsFile(runs).count('\n')); };

    // The screen follows the narrow journal design; the HTML page is wider.
    PaperSettings settings;
    settings.id = QUuid::createUuid();
    settings.pdfStyle = PDFStyle::journal;
    settings.htmlTheme = HTMLExportTheme::standard;
    settings.htmlInteractiveFigures = false;
    recordPaperCreatedHere(settings.id, PreferencesStore::standard());
    recordPaperSavedHere(settings.id, dir.filePath(u"Writing.lumivarka"_s), std::nullopt, PreferencesStore::standard());
    // The figure's file is the picture the cell last showed on screen.
    QImage shown(64, 48, QImage::Format_RGB32);
    shown.fill(Qt::darkCyan);
    QByteArray shownPNG;
    QBuffer buffer(&shownPNG);
    buffer.open(QIODevice::WriteOnly);
    shown.save(&buffer, "PNG");
    path = dir.filePath(u"Writing.lumivarka"_s);
    ASSERT_TRUE(PaperDocument(manuscript, settings, FileMap{{u"growth.png"_s, shownPNG}}, FileMap{}).save(path));
    ASSERT_NE(openSaved(), nullptr);
    flow()->setDestinationChooser(destination);
    auto* variants = window->editorView()->findChild<WindowFigureVariants*>();
    ASSERT_NE(variants, nullptr);
    const std::shared_ptr<CodeBlockTextAttachment> cell = onlyCell();
    ASSERT_NE(cell, nullptr);

    CodeRunProvider* runner = window->editorView()->controller()->providers().get<CodeRunProvider>();
    ASSERT_NE(runner, nullptr);
    runner->runCell(cell, CellRunRequest::toggle);
    ASSERT_TRUE(spinUntil([&] { return !cell->isRunning && !cell->isQueued && cell->lastRunSource.has_value(); }, 120s))
        << cell->errorText.value_or(u"-"_s).toStdString();
    ASSERT_FALSE(cell->errorText.has_value()) << cell->errorText->toStdString();
    ASSERT_EQ(cell->outputHostFigures.size(), 1);
    ASSERT_TRUE(cell->outputHostFigures.front().has_value());
    EXPECT_DOUBLE_EQ(cell->outputHostFigures.front()->widthMM, 75.7) << "the screen's figure: one journal column";
    ASSERT_TRUE(variants->hasFigures()) << "the figure element shows the cell's plot";
    ASSERT_EQ(runCount(), 1);

    const QString first = exportHTML(u"Growth.html"_s);
    ASSERT_FALSE(first.isEmpty());
    const int runsAfterFirst = runCount();
    EXPECT_GE(runsAfterFirst, 2) << "the cell ran again for the export";

    // The variant is the HTML page's drawing: 194.3 mm wide, as SVG.
    const double pageWidthMM = 194.3;
    const std::optional<HostFigureVariantSet> drawn
        = variants->variants().variant(cell, HostFigureTarget{HostFigureOutput::html, false});
    ASSERT_TRUE(drawn.has_value());
    ASSERT_TRUE(drawn->files.contains(0));
    const HostFigureFile& file = drawn->files.value(0);
    EXPECT_EQ(file.format, u"svg"_s);
    EXPECT_NEAR(file.widthMM.value_or(0), pageWidthMM, 0.05);
    const std::optional<double> variantWidth = svgWidthPoints(file.data);
    ASSERT_TRUE(variantWidth.has_value());
    EXPECT_NEAR(*variantWidth, pageWidthMM / 25.4 * 72, 1.0);

    // The exported page embeds that drawing, not the screen's picture.
    const QList<QByteArray> embedded = embeddedSVGs(figureVariantsFile(first));
    ASSERT_EQ(embedded.size(), 1) << "the figure is the only SVG of the page";
    EXPECT_EQ(embedded.front(), file.data);
    EXPECT_FALSE(
        figureVariantsFile(first).contains("data:image/png;base64," + cell->outputImageData.front().toBase64()))
        << "the screen's PNG is not what the page shows";

    // Nothing changed: the second export runs no code and embeds the same drawing.
    const QString second = exportHTML(u"Growth again.html"_s);
    ASSERT_FALSE(second.isEmpty());
    EXPECT_EQ(runCount(), runsAfterFirst);
    EXPECT_EQ(embeddedSVGs(figureVariantsFile(second)), embedded);
}

} // namespace
} // namespace lumivarka::apptest

namespace lumivarka::apptest {
namespace {

using namespace Qt::StringLiterals;

// A brand chosen and not yet saved is the brand code figures are drawn in:
// the figure context of the next run names the brand the window holds.
TEST_F(WindowFigureVariantsTest, FiguresFollowTheBrandTheWindowHoldsBeforeItIsSaved)
{
    ASSERT_NE(openPaper(u"Intro.\n\n```python\nimport fennik\n```\n"_s), nullptr);
    EditorComputeRuntime* compute = EditorComputeRuntime::of(*window->editorView()->editor()->coordinator());
    ASSERT_NE(compute, nullptr);
    EXPECT_FALSE(paperBrandSource(window->document()).has_value()) << "no brand yet";

    const BrandBundle brand{{{u"_brand.yml"_s, QByteArray("color:\n  primary: \"#123456\"\n")}}};
    const QString digest = brand.digest();
    PaperDocument* paper = window->document();
    paper->setBrandFiles(brand.documentFiles(digest));
    PaperSettings settings = paper->settings();
    settings.brand = DocumentBrand{QUuid::createUuid(), u"Unsaved"_s, digest};
    paper->setSettings(settings);

    const std::optional<QString> context = compute->hostContextPath(ComputeLanguage::python);
    ASSERT_TRUE(context.has_value());
    const QByteArray written = figureVariantsFile(*context);
    EXPECT_TRUE(written.contains((u"brand/"_s + digest + u"/_brand.yml"_s).toUtf8())) << written.toStdString();
    EXPECT_FALSE(QFileInfo::exists(path + u"/brand"_s) && QDir(path + u"/brand"_s).count() > 2)
        << "nothing was saved to the package";
}

} // namespace
} // namespace lumivarka::apptest
