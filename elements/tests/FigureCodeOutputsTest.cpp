// Figures fed by the image outputs of code cells, in a real editor: the code
// output menu a figure pops up, what picking an output writes, and the
// refresh of bound figures at the end of a run.

#include "elements/FigureCodeOutputs.h"
#include "ElementsFixture.h"
#include "editor/BoundElementRefresh.h"
#include "editor/EditorProviderRegistry.h"
#include "editor/MarkdownTextCore.h"
#include "elements/FigureContainerView.h"
#include "richtext/CodeBlockTextAttachment.h"
#include "richtext/FigureImages.h"
#include "richtext/FigureTextAttachment.h"
#include "testing/ImageTesting.h"

#include <QMenu>
#include <QUndoStack>

namespace lumivarka {
namespace {

using namespace Qt::StringLiterals;
using testing::pngBytes;

// Holds the table pass's continuation, as a table pass waiting on its
// capture runs does.
class WaitingTableRefresh final : public BoundElementRefresh {
public:
    // Only records the call and returns, so the run's refresh stays halfway until the test itself
    // calls pending. That makes the order of tables and figures visible from outside.
    void refreshTablesFromCodeOutputs(ComputeLanguage language, std::function<void()> finished) override
    {
        languages.append(language);
        pending = std::move(finished);
    }
    // One entry for each table pass asked for; it stays empty after a run that refreshes nothing.
    QList<ComputeLanguage> languages;
    // Empty until a pass has been asked for, so it has to be tested before it is called. A later
    // pass overwrites an earlier one.
    std::function<void()> pending;
};

// The tests name cells and figures by their index in text order, so they depend on the exact
// layout of code-outputs.md.
class FigureCodeOutputsTest : public elementstest::ElementsFixture {
protected:
    void SetUp() override
    {
        // An ASSERT inside open() only leaves open(). The wrapper makes that failure end SetUp
        // too, before the lines below use an editor that may not be there.
        ASSERT_NO_FATAL_FAILURE(open(elementstest::fixture(u"code-outputs.md"_s)));
        // Five cells and three figures are what the fixed indices in the tests rely on. A changed
        // manuscript stops here and not with an index out of range later.
        ASSERT_EQ(cells().size(), 5);
        ASSERT_EQ(positionsOf(AttachmentKind::figure).size(), 3);
    }

    // Read from the document at each call. The pointers are shared with the text, so setting
    // outputs through them changes the cells the editor itself uses.
    QList<std::shared_ptr<CodeBlockTextAttachment>> cells() const
    {
        QList<std::shared_ptr<CodeBlockTextAttachment>> found;
        for (const int at : positionsOf(AttachmentKind::codeBlock))
            found.append(attachmentAt<CodeBlockTextAttachment>(at));
        return found;
    }
    // The figures in text order: bound to Python 3, bound to R 0, unbound.
    std::shared_ptr<FigureTextAttachment> figure(int index) const
    {
        // Looked up anew each time, because a refresh puts a new attachment in the text. A pointer
        // kept from before then still shows the old figure, which is how the tests tell a replaced
        // figure from an untouched one.
        return attachmentAt<FigureTextAttachment>(positionsOf(AttachmentKind::figure).at(index));
    }

    // Python 1 plot, a Python cell with text only, Python 3 plots, R 1 plot;
    // the LaTeX cell has none.
    void giveOutputs()
    {
        // Outputs count through one language, not one cell. Python's joined plots are m_plots[0]
        // from the first cell, then m_plots[1] to m_plots[3] from the third, so "python 3" means
        // m_plots[3]. R starts again at 0, so "r 0" means m_plots[4].
        const auto all = cells();
        all[0]->outputImageData = {m_plots[0]};
        all[1]->outputText = u"no plot\n"_s;
        all[2]->outputImageData = {m_plots[1], m_plots[2], m_plots[3]};
        all[3]->outputImageData = {m_plots[4]};
    }

    FigureCodeOutputs& outputs() const { return elements->figureOutputs(); }

    // Opens the menu the way the figure's own "Connect to Code Output…" does.
    QMenu* openMenuOf(int figureIndex) const
    {
        // A function that returns a value cannot use ASSERT, so a missing view is reported with
        // EXPECT and handed on as null for the caller to assert on.
        auto* view = viewAt<FigureContainerView>(positionsOf(AttachmentKind::figure).at(figureIndex));
        EXPECT_NE(view, nullptr);
        if (view == nullptr)
            return nullptr;
        view->useCodeOutput();
        return outputs().openCodeOutputMenu();
    }

    // The media map is keyed by bare file name while the figure's path also has its folder, so
    // "media/u.png" is looked up as "u.png". A name without an entry gives empty bytes.
    QByteArray mediaOf(const FigureTextAttachment& figure) const
    {
        return coordinator()->core().media.value(lastPathComponent(figure.figurePath));
    }

    // Writes the error state before reporting the end, as the refresh is given the cell itself.
    // The default also clears an error left by an earlier call, so a cancelled run after a failed
    // one is tested for its cancelling alone.
    void runEnded(int cellIndex, std::optional<QString> errorText = std::nullopt, bool cancelled = false)
    {
        auto cell = cells().at(cellIndex);
        cell->errorText = std::move(errorText);
        refreshBoundElementsAfterRun(*coordinator(), *cell, cancelled);
    }

    // No two pictures agree in both size and colour, so comparing bytes tells exactly which plot a
    // figure has received.
    const QList<QByteArray> m_plots{pngBytes(QSize(40, 20), Qt::red), pngBytes(QSize(20, 20), Qt::green),
        pngBytes(QSize(20, 40), Qt::blue), pngBytes(QSize(30, 20), Qt::yellow), pngBytes(QSize(20, 20), Qt::cyan)};
};

TEST_F(FigureCodeOutputsTest, MenuOffersEveryImageOutputAndBindsByPositionInItsLanguage)
{
    giveOutputs();
    QMenu* menu = openMenuOf(2);
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isVisible());

    struct Item {
        QString title;
        QString language;
        qsizetype index;
    };
    // The number in a title counts the cells that have images, over all languages: the text-only
    // Python cell is skipped and the R cell becomes 3. The index counts images within one
    // language, so output 1 of "Python cell 2" has index 1, after the single plot of cell 1.
    // "Output n" appears only where a cell has several.
    const QList<Item> expected{
        {u"Python cell 1"_s, u"python"_s, 0},
        {u"Python cell 2 · output 1"_s, u"python"_s, 1},
        {u"Python cell 2 · output 2"_s, u"python"_s, 2},
        {u"Python cell 2 · output 3"_s, u"python"_s, 3},
        {u"R cell 3"_s, u"r"_s, 0},
    };
    const QList<QAction*> actions = menu->actions();
    // The loop below indexes both lists and the choices by the same i, so a wrong count has to
    // stop the test here.
    ASSERT_EQ(actions.size(), expected.size());
    const std::vector<CodeOutputChoice> choices = codeOutputChoices(document());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].title.toStdString());
        EXPECT_EQ(actions[i]->text(), expected[i].title);
        EXPECT_TRUE(actions[i]->isEnabled());
        EXPECT_FALSE(actions[i]->icon().isNull()) << "a decodable output has a thumbnail";
        EXPECT_EQ(choices[i].source, (FigureSource{expected[i].language, expected[i].index}));
    }
    // A wide output keeps its proportions in the thumbnail, a tall one is
    // squeezed to a square.
    EXPECT_EQ(actions[0]->icon().availableSizes().value(0).width(), 36 * int(text()->devicePixelRatioF()));

    // Taken before the pick, to show that new picture, path and binding together make one undo
    // step.
    const int undoSteps = text()->undoRecorder().undoStack()->count();
    actions[3]->trigger();
    auto bound = figure(2);
    ASSERT_TRUE(bound->source.has_value());
    EXPECT_EQ(*bound->source, (FigureSource{u"python"_s, 3}));
    EXPECT_EQ(bound->figureAlt, u"Unbound"_s);
    EXPECT_EQ(mediaOf(*bound), m_plots[3]);
    EXPECT_TRUE(bound->figurePath.endsWith(u".png"_s));
    // There is no waitForSync before this check: a pick has to reach the paper's Markdown at once,
    // with the binding comment on the line just above its picture.
    EXPECT_TRUE(
        paper->manuscript().contains(u"<!-- lumivarka-figure: python 3 -->\n![Unbound]("_s + bound->figurePath + u')'));
    EXPECT_EQ(text()->undoRecorder().undoStack()->count(), undoSteps + 1);

    // The second pick goes through a newly opened menu and rebinds a figure that is already bound.
    menu = openMenuOf(2);
    ASSERT_NE(menu, nullptr);
    menu->actions()[4]->trigger();
    bound = figure(2);
    EXPECT_EQ(bound->source, (FigureSource{u"r"_s, 0}));
    EXPECT_EQ(mediaOf(*bound), m_plots[4]);

    // Two picks were made, so two undos lead back to the unbound figure. Unlike the picks, an undo
    // reaches the paper through the delayed write, hence the wait.
    text()->undoRecorder().undo();
    text()->undoRecorder().undo();
    waitForSync();
    EXPECT_FALSE(figure(2)->source.has_value());
    // The blank line straight before the picture proves that the binding comment has gone as well.
    EXPECT_TRUE(paper->manuscript().contains(u"\n\n![Unbound](media/u.png)"_s));
}

TEST_F(FigureCodeOutputsTest, WithoutImageOutputsTheMenuSaysSo)
{
    // Text output alone is no output a figure can show.
    cells()[1]->outputText = u"no plot\n"_s;
    // This figure is bound to Python 3, an output that does not exist here. The menu lists what
    // the cells have now, whatever the figure's binding says.
    QMenu* menu = openMenuOf(0);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), u"No outputs available"_s);
    EXPECT_FALSE(menu->actions()[0]->isEnabled());
}

TEST_F(FigureCodeOutputsTest, FigureOfAnotherEditorOpensNoMenu)
{
    // The attachment made here is in no text, so there is no place at which a menu could open.
    outputs().showCodeOutputMenu(std::make_shared<FigureTextAttachment>());
    EXPECT_EQ(outputs().openCodeOutputMenu(), nullptr);
}

TEST_F(FigureCodeOutputsTest, LatexOutputIsTypesetAsAnUnboundPdf)
{
    struct Case {
        const char* name;
        QString latex;
        QString extension;
        QByteArray startsWith;
    };
    // Stands for the picture the LaTeX cell displays. Its first eight bytes are the PNG signature,
    // enough to tell the fallback from a PDF.
    const QByteArray shown = pngBytes(QSize(24, 12), Qt::darkGreen);
    const QList<Case> cases{
        {"typesets", u"E = mc^2"_s, u".pdf"_s, QByteArray("%PDF")},
        // What does not typeset falls back on the picture the cell shows.
        {"does not typeset", u"\\frac{1}{"_s, u".png"_s, shown.left(8)},
        {"blank", u"  \n"_s, u".png"_s, shown.left(8)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto latex = cells()[4];
        latex->source = c.latex;
        // giveOutputs() is not called in this test, so the LaTeX cell is the only one with an
        // image and the menu has a single action.
        latex->outputImageData = {shown};
        QMenu* menu = openMenuOf(0);
        ASSERT_NE(menu, nullptr);
        ASSERT_EQ(menu->actions().size(), 1);
        EXPECT_EQ(menu->actions()[0]->text(), u"LaTeX cell 1"_s);
        menu->actions()[0]->trigger();
        const auto picked = figure(0);
        // A LaTeX pick stores the picture without a source, unlike a Python or R pick, so later
        // runs have no binding to follow.
        EXPECT_FALSE(picked->source.has_value());
        EXPECT_TRUE(picked->figurePath.endsWith(c.extension)) << picked->figurePath.toStdString();
        EXPECT_TRUE(mediaOf(*picked).startsWith(c.startsWith));
        EXPECT_FALSE(paper->manuscript().contains(u"lumivarka-figure: python 3"_s)) << "the binding is gone";
        // Brings back the Python binding of figure 0. Without it the next case would start
        // unbound, and its check that the binding is gone would prove nothing.
        text()->undoRecorder().undo();
        waitForSync();
    }
}

TEST_F(FigureCodeOutputsTest, RunRefreshesFiguresBoundToItsLanguageFromTheJoinedPlots)
{
    giveOutputs();
    // Kept for comparing pointers: a figure that was not refreshed is still the very same
    // attachment object.
    const auto r = figure(1);
    const auto unbound = figure(2);
    const int undoSteps = text()->undoRecorder().undoStack()->count();

    // The run is that of the first cell, yet the figure's plot lies in the third. A refresh is
    // chosen by language and covers figures fed by other cells of it.
    runEnded(0);
    auto python = figure(0);
    // Index 3 among Python's plots: the third plot of the second cell with plots.
    EXPECT_EQ(mediaOf(*python), m_plots[3]);
    EXPECT_EQ(python->source, (FigureSource{u"python"_s, 3}));
    EXPECT_EQ(python->figureAlt, u"Bound to Python"_s);
    EXPECT_EQ(figure(1), r) << "a Python run leaves R's figure";
    EXPECT_EQ(figure(2), unbound);
    EXPECT_EQ(text()->undoRecorder().undoStack()->count(), undoSteps) << "a refresh is no undo step";
    EXPECT_TRUE(paper->manuscript().contains(
        u"<!-- lumivarka-figure: python 3 -->\n![Bound to Python]("_s + python->figurePath + u')'));

    runEnded(2);
    EXPECT_EQ(figure(0), python) << "unchanged bytes are not stored again";

    // Changes index 3 of Python's joined plots from m_plots[3] to m_plots[0]. Nothing may follow
    // until a Python cell ends a run, and the next run is R's.
    cells()[2]->outputImageData[2] = m_plots[0];
    runEnded(3);
    EXPECT_EQ(figure(0), python) << "an R run leaves Python's figure";
    EXPECT_NE(figure(1), r);
    EXPECT_EQ(mediaOf(*figure(1)), m_plots[4]);

    runEnded(2);
    EXPECT_NE(figure(0), python);
    EXPECT_EQ(mediaOf(*figure(0)), m_plots[0]);

    // A plot that is no longer there leaves its figure as it is.
    python = figure(0);
    // Python now has two plots, m_plots[0] and m_plots[1], so index 3 points past the end.
    cells()[2]->outputImageData = {m_plots[1]};
    runEnded(2);
    EXPECT_EQ(figure(0), python);
}

TEST_F(FigureCodeOutputsTest, FailedOrCancelledRunRefreshesNothing)
{
    giveOutputs();
    WaitingTableRefresh tables;
    // Declared after tables and so destroyed before it: the registration does not outlive the
    // object it refers to.
    const ProviderRegistration receipt = controller.providers().add<BoundElementRefresh>(tables);
    const auto before = figure(0);

    // Failure and cancelling are tried separately, the second with the error cleared. Neither may
    // even start the table pass.
    runEnded(2, u"NameError: name 'plot' is not defined"_s);
    runEnded(2, std::nullopt, true);
    EXPECT_TRUE(tables.languages.isEmpty());
    EXPECT_EQ(figure(0), before);

    // A run that ended well: the tables first, the figures once they are done.
    runEnded(2);
    EXPECT_EQ(tables.languages, QList<ComputeLanguage>{ComputeLanguage::python});
    EXPECT_EQ(figure(0), before) << "the figures wait for the table pass";
    ASSERT_TRUE(tables.pending);
    // Calling the continuation refreshes the figures before it returns, so the next line needs no
    // wait.
    tables.pending();
    EXPECT_NE(figure(0), before);
}

} // namespace
} // namespace lumivarka
