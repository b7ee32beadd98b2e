// The code cell view on its own: its measured size, the header's run state,
// the menu it offers, a source replaced from outside it, and the colouring
// of its source.

#include "editor/ElementRequest.h"
#include "editor/PaperColumnTextView.h"
#include "elements/BoundedTextUndo.h"
#include "elements/CodeBlockAttachment.h"
#include "elements/CodeBlockContainerView.h"
#include "elements/CodeSyntaxHighlighter.h"
#include "elements/HoverFade.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QEnterEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>

namespace lumivarka {
namespace {

using namespace Qt::StringLiterals;

// Sets only source, language and fold state. The tests keep the shared pointer and set run flags,
// output or a linked file on it themselves; a view built earlier shows such changes once it is
// told to refresh.
std::shared_ptr<CodeBlockTextAttachment> makeCell(
    const QString& source, ComputeLanguage language = ComputeLanguage::python, bool collapsed = false)
{
    auto cell = std::make_shared<CodeBlockTextAttachment>();
    cell->source = source;
    cell->language = language;
    cell->isCollapsed = collapsed;
    return cell;
}

// An editor's text view for a cell's view to lie in; it notes the requests
// the view hands its editor.
class RecordingTextView final : public ElementRequestSink {
public:
    // Registers this object as the sink for the requests of views lying in the text view. The body
    // runs after the members are built, so view and owner already exist here.
    RecordingTextView() { view.setElementRequests(&owner, this); }
    void elementRequested(const ElementRequest& request) override { actions.append(request.action); }
    void elementExitRequested(QWidget&) override { }
    int count(ElementAction action) const { return int(actions.count(action)); }

    // The document must stay declared before the view: the view is built from its address, and
    // members are destroyed in reverse order, so the document outlives it.
    QTextDocument document;
    PaperColumnTextView view{&document};
    QObject owner;
    QList<ElementAction> actions;
};

// Lists the top level of a menu only, with "-" for a separator. A submenu appears as its own
// title, without its items.
QStringList titles(const QMenu& menu)
{
    QStringList result;
    for (const QAction* action : menu.actions())
        result.append(action->isSeparator() ? u"-"_s : action->text());
    return result;
}

TEST(CodeBlockView, MeasuresItsHeaderSourceAndOutput)
{
    // Four source lines are given on purpose: folded, they must add nothing to the header's 32.
    CodeBlockContainerView collapsed(makeCell(u"a\nb\nc\nd"_s, ComputeLanguage::python, true));
    EXPECT_EQ(collapsed.sizeForWidth(500), QSize(500, 32)) << "a collapsed cell is its header";

    CodeBlockContainerView empty(makeCell(QString()));
    // An open cell with no source still has room for a line: 42 + 22 + 14 gives 78. Being queued
    // adds 21 for the output area, which makes 99 in the check below.
    EXPECT_EQ(empty.sizeForWidth(500).height(), 42 + 22 + 14);

    auto queuedCell = makeCell(QString());
    queuedCell->isQueued = true;
    CodeBlockContainerView queued(queuedCell);
    EXPECT_EQ(queued.sizeForWidth(500).height(), 42 + 22 + 14 + 21) << "an output area of its own";

    CodeBlockContainerView longer(makeCell(u"a\nb\nc\nd\ne\nf"_s));
    EXPECT_GT(longer.sizeForWidth(500).height(), empty.sizeForWidth(500).height());
    EXPECT_GE(longer.heightForWidth(100), longer.sizeForWidth(240).height()) << "never narrower than 240";
}

// A rendered equation (its formula in black at twice its size in points)
// stands in the dark card at its own size, in the card's light ink.
TEST(CodeBlockView, AnEquationIsShownAtItsSizeInTheCardsInk)
{
    // The bar drawn below covers x 20 to 219 and y 30 to 49, so it lies across the middle of the
    // picture. Shown at half size it still covers the label's centre, where the colour is read.
    QImage formula(240, 80, QImage::Format_ARGB32_Premultiplied);
    formula.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is saved; an image should not be read
        // while a painter is still active on it.
        QPainter pen(&formula);
        pen.fillRect(QRect(20, 30, 200, 20), Qt::black);
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    formula.save(&buffer, "PNG");
    auto cell = makeCell(u"E = mc^2"_s, ComputeLanguage::latex);
    cell->equationNumber = 1;
    cell->outputImageData = {png};
    CodeBlockContainerView view(cell);
    view.resize(view.sizeForWidth(500));
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    QList<QLabel*> shown;
    for (QLabel* label : view.findChildren<QLabel*>()) {
        // The view has other labels too. The picture is the one that scales its contents and holds
        // a pixmap.
        if (label->hasScaledContents() && !label->pixmap().isNull())
            shown.append(label);
    }
    ASSERT_EQ(shown.size(), 1);
    // The picture is 240 by 80 pixels at twice the formula's size, so it has to be shown at 120 by
    // 40.
    EXPECT_EQ(shown.first()->size(), QSize(120, 40)) << "half the picture's pixels";
    const QImage drawn = view.grab().toImage();
    const QPoint ink = shown.first()->geometry().center();
    // qGray runs from 0 for black to 255 for white. The bar was drawn in black, so a value above
    // 160 at its centre shows that the ink was recoloured for the card.
    EXPECT_GT(qGray(drawn.pixel(ink)), 160) << "the formula is light on the dark card";
}

TEST(CodeBlockView, HeaderFollowsTheRunState)
{
    auto cell = makeCell(u"x = 1\ny = 2"_s);
    CodeBlockContainerView view(cell);
    // Both lines assign a variable and the chip names the last one, y.
    EXPECT_EQ(view.chipLabelText(), u"Python  ·  y"_s);
    EXPECT_EQ(view.statusTip(), QString()) << "never ran: no status";

    cell->isQueued = true;
    // The flags are plain fields that the view does not watch, so each change of state here is
    // followed by a call that makes the header read the cell again.
    view.showCellOutput();
    EXPECT_EQ(view.statusTip(), u"Waiting to run"_s);
    // No runner here: the button is off and says why.
    EXPECT_FALSE(view.runButton()->isEnabled());
    EXPECT_EQ(view.runButton()->toolTip(), u"Not available in this window yet."_s);

    cell->isQueued = false;
    cell->isRunning = true;
    view.showCellOutput();
    EXPECT_EQ(view.runButton()->toolTip(), u"Stop"_s);

    cell->isRunning = false;
    // The status compares the source with lastRunSource. While the two are equal the run counts as
    // current.
    cell->lastRunSource = cell->source;
    cell->outputText = u"42"_s;
    view.showCellOutput();
    EXPECT_EQ(view.statusTip(), u"Ran successfully"_s);
    EXPECT_EQ(view.outputLabel()->text(), u"42"_s);

    // Setting the text of the source view counts as an edit: it is written through to the cell and
    // the header is redrawn without another call. The source now differs from lastRunSource, so
    // the status turns to edited.
    view.sourceView()->setPlainText(u"x = 5"_s);
    EXPECT_EQ(cell->source, u"x = 5"_s);
    EXPECT_EQ(view.statusTip(), u"Edited since last run — run again to update"_s);
    EXPECT_EQ(view.chipLabelText(), u"Python  ·  x"_s);
}

TEST(CodeBlockView, HeaderNamesTheLastVariableByTheCellsLanguage)
{
    struct Case {
        const char* name;
        ComputeLanguage language;
        QString source;
        QString chip;
        QString shownName; // empty: the header names no variable
    };
    // The same kind of name is read by each language's own rules: my.df is one name in R but none
    // in Python. In the last row z is assigned on an indented line, so x from the first line stays
    // the name shown.
    const QList<Case> cases{
        {"r dotted name", ComputeLanguage::r, u"my.df <- 1"_s, u"R  ·  my.df"_s, u"my.df"_s},
        {"python", ComputeLanguage::python, u"x = 1\ny = 2"_s, u"Python  ·  y"_s, u"y"_s},
        {"dotted is no python name", ComputeLanguage::python, u"my.df = 1"_s, u"Python"_s, {}},
        {"an indented line assigns nothing", ComputeLanguage::python, u"x = 1\nif x:\n    z = 2"_s, u"Python  ·  x"_s,
            u"x"_s},
    };
    for (const Case& c : cases) {
        CodeBlockContainerView view(makeCell(c.source, c.language));
        EXPECT_EQ(view.chipLabelText(), c.chip) << c.name;
        // The header's own label, drawn from the cell, names the same one.
        const QList<QLabel*> labels = view.findChildren<QLabel*>();
        // The search includes the closing tag, so a name matches only as a whole and not as the
        // beginning of a longer one. For an empty name it looks for the separator followed
        // directly by the closing tag, which must not occur.
        const bool named = std::any_of(labels.cbegin(), labels.cend(), [&](const QLabel* label) {
            return label->text().contains(u"·&nbsp;&nbsp;"_s + c.shownName + u"</span>"_s);
        });
        EXPECT_EQ(named, !c.shownName.isEmpty()) << c.name;
    }
}

TEST(CodeBlockView, AReplacedSourceIsLoadedAsNoEdit)
{
    // The cell is folded, since lighting the source works only there; the expanded cell at the end
    // ignores the same call.
    auto cell = makeCell(u"x"_s, ComputeLanguage::python, true);
    RecordingTextView text;
    // The view has to lie in the text view's viewport for its requests to reach the recorder.
    // Without that, a count of zero below would prove nothing.
    CodeBlockContainerView view(cell, text.view.viewport());
    view.setStale(true);
    EXPECT_TRUE(view.isStale());
    view.setSourceLit(true);
    EXPECT_TRUE(view.isSourceLit());

    // The field is changed behind the view's back, as a reload from a file would do.
    // loadReplacedSource then brings the text into the source view without reporting an edit to
    // the editor.
    cell->source = u"from file"_s;
    view.loadReplacedSource();
    EXPECT_EQ(view.sourceView()->toPlainText(), u"from file"_s);
    EXPECT_EQ(text.count(ElementAction::codeSourceEdited), 0) << "a replaced source is no edit";

    auto expanded = makeCell(u"z"_s);
    CodeBlockContainerView open(expanded);
    open.setSourceLit(true);
    EXPECT_FALSE(open.isSourceLit()) << "an expanded cell shows its source itself";
}

// One cell and the menu expected for it. linkedFile without a value means the cell is not linked,
// and expected is in the form titles returns, with "-" for a separator.
struct MenuCase {
    const char* name;
    ComputeLanguage language;
    std::optional<QString> linkedFile;
    bool hasPlots;
    bool editable;
    QStringList expected;
};

class CodeMenus : public ::testing::TestWithParam<MenuCase> { };

TEST_P(CodeMenus, OfferWhatTheCellAllows)
{
    const MenuCase& row = GetParam();
    auto cell = makeCell(u"x"_s, row.language);
    cell->linkedFileName = row.linkedFile;
    // Any bytes will do as output here: the menu depends on the list having an entry, and the
    // picture itself is not looked at.
    if (row.hasPlots)
        cell->outputImageData.append(QByteArray("png"));
    CodeBlockContainerView view(cell);
    view.setEditable(row.editable);
    std::unique_ptr<QMenu> menu = view.makeMenu();
    EXPECT_EQ(titles(*menu), row.expected) << row.name;
    // Nothing here handles a cell's data, script, packages or figure
    // requests: those items say so instead of doing nothing.
    const QStringList waiting{u"Attach Data File…"_s, u"Link Script File…"_s, u"Update from File Now"_s,
        u"Open in External Editor"_s, u"Reveal in File Manager"_s, u"Unlink — Edit in Document"_s,
        u"Use Output as Figure"_s, u"Manage Packages…"_s};
    // findChildren goes down through the submenus, unlike titles. That matters for items such as
    // "Update from File Now", which are in none of the top-level lists below.
    for (const QAction* item : menu->findChildren<QAction*>()) {
        // A row offers only some of these items, so the test walks the actions that exist and does
        // not demand that each title is found.
        if (!waiting.contains(item->text()))
            continue;
        EXPECT_FALSE(item->isEnabled()) << row.name << " " << item->text().toStdString();
        EXPECT_EQ(item->toolTip(), u"Not available in this window yet."_s) << item->text().toStdString();
    }
}

// Packages, data files and scripts are offered for Python and R but not for LaTeX. Linking changes
// the script item into one that names the file, and a read-only cell has an empty menu even with
// plots. No name generator is given, so GoogleTest numbers the rows and the row name shows up in
// the failure messages.
INSTANTIATE_TEST_SUITE_P(Rows, CodeMenus,
    ::testing::Values(MenuCase{"python", ComputeLanguage::python, std::nullopt, false, true,
                          {u"Language"_s, u"Manage Packages…"_s, u"Attach Data File…"_s, u"Link Script File…"_s,
                              u"Move Up"_s, u"Move Down"_s, u"-"_s, u"Delete Code Cell"_s}},
        MenuCase{"linked_r_with_plots", ComputeLanguage::r, u"fit.R"_s, true, true,
            {u"Language"_s, u"Manage Packages…"_s, u"Attach Data File…"_s, u"Script: fit.R"_s,
                u"Use Output as Figure"_s, u"Move Up"_s, u"Move Down"_s, u"-"_s, u"Delete Code Cell"_s}},
        MenuCase{"latex", ComputeLanguage::latex, std::nullopt, false, true,
            {u"Language"_s, u"Move Up"_s, u"Move Down"_s, u"-"_s, u"Delete Code Cell"_s}},
        MenuCase{"read_only", ComputeLanguage::python, std::nullopt, true, false, {}}));

TEST(CodeBlockView, LanguageItemsChangeTheCellOnce)
{
    auto cell = makeCell(u"x <- 1"_s);
    RecordingTextView text;
    CodeBlockContainerView view(cell, text.view.viewport());
    // Choosing the language the cell already has, or one that is unknown, returns false and must
    // not reach the editor as an edit. Only the change to R below counts, and it counts once.
    EXPECT_FALSE(view.setLanguage(u"python"_s));
    EXPECT_FALSE(view.setLanguage(u"ruby"_s));
    EXPECT_EQ(text.count(ElementAction::codeSourceEdited), 0);
    EXPECT_TRUE(view.setLanguage(u"r"_s));
    EXPECT_EQ(cell->language, ComputeLanguage::r);
    EXPECT_EQ(text.count(ElementAction::codeSourceEdited), 1);
    // The header is worked out again under the new language, where "x <- 1" assigns x.
    EXPECT_EQ(view.chipLabelText(), u"R  ·  x"_s);
}

// The language tag does what its tooltip says: it offers the languages. A
// click on the rest of the header folds the cell.
TEST(CodeBlockView, TheLanguageTagOffersTheLanguagesAndTheRestOfTheHeaderFolds)
{
    auto cell = makeCell(u"x = 1"_s);
    CodeBlockContainerView view(cell);
    view.setEditable(true);
    // The view gets its real size before it is shown, so that the header and the tag's rectangle
    // are laid out for the points clicked below.
    view.resize(520, view.sizeForWidth(520).height());
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const QPoint tag = view.languageTagRect().center();
    QTest::mouseMove(&view, tag);
    EXPECT_EQ(view.toolTip(), u"Language — click to switch"_s);

    // The menu pops up and the click ends: nothing waits for the menu.
    QTest::mouseClick(&view, Qt::LeftButton, {}, tag);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr) << "the tag offers the languages";
    EXPECT_EQ(titles(*menu), (QStringList{u"Python"_s, u"R"_s, u"LaTeX"_s}));
    // The popup must be gone before the header is clicked: an open popup receives the mouse input
    // itself, and the loop below also checks that none is active.
    menu->close();
    EXPECT_FALSE(cell->isCollapsed) << "the tag does not fold";

    // Left of the icon, and the label's width past the language's name
    // (where the name the cell assigns is shown), the header folds.
    const int middle = CodeBlockContainerView::headerHeight / 2;
    // The first point lies left of the language icon, the second 30 past the tag's right edge. The
    // assertion in the loop makes sure that neither falls on the tag if the layout changes.
    for (const QPoint header : {QPoint(4, middle), QPoint(view.languageTagRect().right() + 30, middle)}) {
        ASSERT_FALSE(view.languageTagRect().contains(header)) << header.x();
        QTest::mouseMove(&view, header);
        EXPECT_TRUE(view.toolTip().isEmpty()) << header.x();
        // The state before each click is remembered because the clicks build on each other: the
        // cell starts open, the first click folds it and the second opens it again.
        const bool wasCollapsed = cell->isCollapsed;
        QTest::mouseClick(&view, Qt::LeftButton, {}, header);
        EXPECT_NE(cell->isCollapsed, wasCollapsed) << header.x();
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << header.x();
    }
}

// While a run waits for its engine the output area says what is loading;
// the run's own output replaces it.
TEST(CodeBlockView, ARunWaitingForItsEngineShowsWhatIsLoading)
{
    auto cell = makeCell(u"print(1)"_s);
    CodeBlockContainerView view(cell);
    cell->isRunning = true;
    // A progress event is stored apart from the output, in progressText. That is why outputText is
    // still empty below although the output label shows the message.
    storeRunOutput(*cell, {CodeRunEvent::Kind::progress, u"Loading the Python engine (step 1 of 3)…"_s, {}, {}});
    view.refreshFromAttachment();
    EXPECT_EQ(view.outputLabel()->text(), u"Loading the Python engine (step 1 of 3)…"_s);
    // The view is never shown in this test, so isVisible would be false in any case. isVisibleTo
    // asks whether the label would appear if the view did.
    EXPECT_TRUE(view.outputLabel()->isVisibleTo(&view));
    EXPECT_TRUE(cell->outputText.isEmpty()) << "progress is not output";

    storeRunOutput(*cell, {CodeRunEvent::Kind::standardOutput, u"1\n"_s, {}, {}});
    view.refreshFromAttachment();
    EXPECT_EQ(view.outputLabel()->text(), u"1\n"_s);
    // Ending the run has to clear the progress text, or a finished cell would still carry a
    // loading message.
    finishRun(cell, true, nullptr);
    EXPECT_TRUE(cell->progressText.isEmpty());
}

TEST(CodeBlockView, LinkedCellsAreReadOnlyButSelectable)
{
    auto cell = makeCell(u"x = 1"_s);
    cell->linkedFileName = u"model.py"_s;
    CodeBlockContainerView view(cell);
    EXPECT_TRUE(view.sourceView()->isReadOnly());
    // Read-only must not take selection by mouse away, so that text can still be copied out of a
    // linked cell.
    EXPECT_TRUE(view.sourceView()->textInteractionFlags() & Qt::TextSelectableByMouse);
    // The label with the link note has no accessor here, so the tooltips of all labels are
    // gathered and searched.
    QStringList tips;
    for (const QLabel* label : view.findChildren<QLabel*>())
        tips.append(label->toolTip());
    EXPECT_TRUE(tips.contains(u"Linked to model.py — the file is the source of truth on this computer"_s))
        << tips.join(u" | "_s).toStdString();
    // Dropping the file name is enough to make the cell editable again, once the view has been
    // refreshed from it.
    cell->linkedFileName.reset();
    view.refreshFromAttachment();
    EXPECT_FALSE(view.sourceView()->isReadOnly());
}

// The colour of the first character of `token` in `line` as coloured for
// `language`.
QColor colourOf(ComputeLanguage language, const QString& line, const QString& token)
{
    QTextDocument document;
    document.setPlainText(line);
    CodeSyntaxHighlighter highlighter(&document, language);
    // A QSyntaxHighlighter does its first pass later, from the event loop. This call does it at
    // once, so the formats are there to be read below.
    highlighter.rehighlight();
    // The last occurrence is used, and the token must occur in the text. The position counts from
    // the start of the whole text, which may have several lines.
    const qsizetype at = line.lastIndexOf(token);
    // In the triple-quote row "if" stands at position 9, which is where the second block starts.
    // Format ranges count from the start of their block, so the offset to look for is 0.
    const QTextBlock block = document.findBlock(int(at));
    for (const QTextLayout::FormatRange& range : block.layout()->formats()) {
        // A range covers its start but not its end: one with start 4 and length 3 holds offsets 4,
        // 5 and 6.
        if (range.start <= at - block.position() && at - block.position() < range.start + range.length)
            return range.format.foreground().color();
    }
    // No range covers the character, so it is not coloured. The invalid colour equals the one the
    // test expects for a row without a token.
    return QColor();
}

struct ColourCase {
    const char* name;
    ComputeLanguage language;
    QString line;
    QString token;
    std::optional<CodeSyntaxHighlighter::Token> expected; // none: not coloured
};

class Colouring : public ::testing::TestWithParam<ColourCase> { };

TEST_P(Colouring, MarksTheTokensOfTheLanguage)
{
    const ColourCase& row = GetParam();
    // The expected colour comes from the highlighter's own format for the token, so the rows check
    // the kind of token and go on holding when the palette changes.
    const QColor expected
        = row.expected.has_value() ? CodeSyntaxHighlighter::format(*row.expected).foreground().color() : QColor();
    EXPECT_EQ(colourOf(row.language, row.line, row.token), expected) << row.name;
}

using T = CodeSyntaxHighlighter::Token;
// The rows without a token guard against colouring too much: a hash inside a string starts no
// comment, "function" within is.function is no keyword, and an escaped percent sign leaves the
// rest of the line plain. The names are used as test names unchanged, so they may hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Rows, Colouring,
    ::testing::Values(
        ColourCase{"python_keyword", ComputeLanguage::python, u"def f(x): return x"_s, u"return"_s, T::keyword},
        ColourCase{"python_comment", ComputeLanguage::python, u"x = 1  # note"_s, u"# note"_s, T::comment},
        ColourCase{"python_hash_in_string", ComputeLanguage::python, u"s = '#x' + y"_s, u"y"_s, std::nullopt},
        ColourCase{"python_string", ComputeLanguage::python, u"s = \"if\""_s, u"if"_s, T::string},
        ColourCase{"python_number", ComputeLanguage::python, u"n = 3.25"_s, u"3.25"_s, T::number},
        ColourCase{"python_plain_name", ComputeLanguage::python, u"value = other"_s, u"other"_s, std::nullopt},
        ColourCase{"python_triple_quote_spans_lines", ComputeLanguage::python, u"s = \"\"\"a\nif b\"\"\""_s, u"if"_s,
            T::string},
        ColourCase{"r_keyword", ComputeLanguage::r, u"f <- function(x) x"_s, u"function"_s, T::keyword},
        ColourCase{"r_dotted_name_is_one_word", ComputeLanguage::r, u"is.function(x)"_s, u"function"_s, std::nullopt},
        ColourCase{"r_comment", ComputeLanguage::r, u"y <- 2 # two"_s, u"# two"_s, T::comment},
        ColourCase{"latex_command", ComputeLanguage::latex, u"\\frac{a}{b}"_s, u"\\frac"_s, T::command},
        ColourCase{"latex_comment", ComputeLanguage::latex, u"a % caption: c"_s, u"% caption"_s, T::comment},
        ColourCase{"latex_escaped_percent", ComputeLanguage::latex, u"50\\% x"_s, u"x"_s, std::nullopt},
        ColourCase{"latex_math_shift", ComputeLanguage::latex, u"a^2"_s, u"^"_s, T::math}),
    [](const auto& rowInfo) { return std::string(rowInfo.param.name); });

} // namespace
} // namespace lumivarka

namespace lumivarka {
namespace {

// The menu and expand buttons come with the pointer and fade; the run button
// stays put.
TEST(CodeBlockView, HeaderButtonsFadeWithThePointer)
{
    CodeBlockContainerView view(makeCell(u"x = 1"_s));
    view.resize(500, view.sizeForWidth(500).height());
    view.show();
    // The two lists run in parallel: fades[i] drives buttons[i]. The loops below depend on that
    // order.
    const QList<const HoverFade*> fades{&view.menuFade(), &view.expandFade()};
    const QList<const QWidget*> buttons{view.menuButton(), view.expandButton()};
    for (qsizetype i = 0; i < fades.size(); ++i) {
        // The buttons are really hidden and not just transparent. The view was shown first,
        // because a child of a hidden window never counts as visible.
        EXPECT_FALSE(buttons[i]->isVisible());
        EXPECT_EQ(fades[i]->opacity(), 0);
    }
    EXPECT_TRUE(view.runButton()->isVisible());

    // The events are made by hand and sent directly, so the handler has run by the time sendEvent
    // returns and the start of the fade can be checked in the next lines, wherever the real
    // pointer is.
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
    QApplication::sendEvent(&view, &enter);
    for (qsizetype i = 0; i < fades.size(); ++i) {
        EXPECT_TRUE(buttons[i]->isVisible()) << "shown before it fades in";
        EXPECT_TRUE(fades[i]->isFading());
    }
    // A loaded machine may not tick the animation for a while, or may run
    // the whole fade at once.
    QTRY_VERIFY_WITH_TIMEOUT(fades[0]->opacity() > 0, 1000);
    // The value in between can be checked only while the fade still runs; if it has already ended,
    // the opacity is 1 and the check is skipped.
    if (fades[0]->isFading()) {
        EXPECT_LT(fades[0]->opacity(), 1);
    }
    QTRY_COMPARE_WITH_TIMEOUT(fades[0]->isFading(), false, 1000);
    for (qsizetype i = 0; i < fades.size(); ++i) {
        EXPECT_EQ(fades[i]->opacity(), 1);
        EXPECT_TRUE(buttons[i]->isVisible());
    }

    // Leaving turns the fade round. The buttons must stay visible until it ends, since hiding them
    // at once would leave nothing to fade.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&view, &leave);
    EXPECT_TRUE(buttons[0]->isVisible()) << "still there while it fades out";
    QTRY_COMPARE_WITH_TIMEOUT(fades[0]->isFading(), false, 1000);
    for (qsizetype i = 0; i < fades.size(); ++i) {
        EXPECT_EQ(fades[i]->opacity(), 0);
        EXPECT_FALSE(buttons[i]->isVisible()) << "hidden once faded out";
    }
    EXPECT_TRUE(view.runButton()->isVisible());

    // Turning editable on or off sets the buttons at once.
    QApplication::sendEvent(&view, &enter);
    // The enter event has just started a new fade, and no event loop runs between it and the
    // checks. Opacity 1 can therefore come only from setEditable ending the fade at its final
    // value. The menu button stays because the pointer is inside, while the run button goes.
    view.setEditable(false);
    EXPECT_FALSE(fades[0]->isFading());
    EXPECT_EQ(fades[0]->opacity(), 1);
    EXPECT_TRUE(buttons[0]->isVisible());
    EXPECT_FALSE(view.runButton()->isVisible());
}

} // namespace
} // namespace lumivarka

namespace lumivarka {
namespace {

// The source keeps its own history: typing in one run is one step, the keys
// walk it and the cell's source follows, at most the last fifty steps come
// back, and a source replaced from outside starts a fresh history.
TEST(CodeBlockView, SourceUndoIsItsOwnAndBounded)
{
    auto cell = makeCell(u"x = 1"_s);
    CodeBlockContainerView view(cell);
    CodeSourceTextView* source = view.sourceView();
    // The pointer is fetched once and used to the end, also after the source is replaced. The same
    // history object is emptied there, not exchanged for another.
    BoundedTextUndo* history = source->undoHistory();
    ASSERT_NE(history, nullptr);
    EXPECT_FALSE(history->canUndo()) << "the source as loaded is no step";

    // textCursor returns a copy, so moving it does nothing until it is set back. With the caret at
    // the end, typing "23" turns "x = 1" into "x = 123".
    QTextCursor end = source->textCursor();
    end.movePosition(QTextCursor::End);
    source->setTextCursor(end);
    QTest::keyClicks(source, u"23"_s);
    QTest::keyClick(source, Qt::Key_Return);
    QTest::keyClicks(source, u"y"_s);
    EXPECT_EQ(cell->source, u"x = 123\ny"_s);
    // The first step is "23", the second is the line break together with the "y" after it. The
    // first undo below therefore removes both at once and leaves "x = 123".
    EXPECT_EQ(history->count(), 2) << "a run of typing is one step, a new line starts another";

    QTest::keySequence(source, QKeySequence::Undo);
    EXPECT_EQ(source->toPlainText(), u"x = 123"_s);
    EXPECT_EQ(cell->source, u"x = 123"_s) << "an undone edit reaches the cell";
    QTest::keySequence(source, QKeySequence::Undo);
    EXPECT_EQ(source->toPlainText(), u"x = 1"_s);
    QTest::keySequence(source, QKeySequence::Redo);
    EXPECT_EQ(source->toPlainText(), u"x = 123"_s);
    // "x = 123" has seven characters, so position 7 is its end, right behind the redone "23".
    EXPECT_EQ(source->textCursor().position(), 7) << "the caret follows the step";

    // Sixty separate steps: each a character typed after moving the caret.
    for (int i = 0; i < 60; ++i) {
        // Each round types a "#" at the start and a "!" at the end. Moving the caret in between
        // breaks the run of typing, so a round makes two steps and the loop makes 120.
        QTextCursor start = source->textCursor();
        start.movePosition(QTextCursor::Start);
        source->setTextCursor(start);
        QTest::keyClicks(source, u"#"_s);
        start.movePosition(QTextCursor::End);
        source->setTextCursor(start);
        QTest::keyClicks(source, u"!"_s);
    }
    // The history stops growing at its limit, and older steps drop out as new ones come in.
    EXPECT_EQ(history->count(), CodeSourceTextView::undoLimit);
    while (history->canUndo())
        history->undo();
    // Of the 120 characters typed, 50 have been taken back, so 70 must remain. The text had
    // neither of the two characters before the loop.
    EXPECT_EQ(source->toPlainText().count(u'#') + source->toPlainText().count(u'!'), 120 - 50)
        << "only the last fifty steps come back";

    // After the undo loop the history holds only steps to redo. Loading a replaced source must
    // drop those as well, or a redo would apply old edits to a text they were not made in.
    cell->source = u"from file"_s;
    view.loadReplacedSource();
    EXPECT_FALSE(history->canUndo());
    EXPECT_FALSE(history->canRedo());
}

} // namespace
} // namespace lumivarka
