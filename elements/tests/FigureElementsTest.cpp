// Figures, tables and equations in a real editor: inserting, captioning,
// moving, replacing and deleting figures with undo, where after every
// structural edit the element numbers and the cross-reference chips are what
// reading the written Markdown again gives.

#include "ElementsFixture.h"
#include "editor/BlockInsertionProvider.h"
#include "editor/BlockOperations.h"
#include "editor/ElementRenumbering.h"
#include "editor/ElementRequest.h"
#include "editor/FigureMenuProvider.h"
#include "editor/MarkdownTextCore.h"
#include "editor/PaperColumnTextViewDelegate.h"
#include "elements/ElementHandlers.h"
#include "elements/FigureContainerView.h"
#include "elements/FigureElementText.h"
#include "richtext/CodeBlockTextAttachment.h"
#include "richtext/FigureImages.h"
#include "richtext/FigureTextAttachment.h"
#include "richtext/MarkdownRichText.h"
#include "richtext/TableTextAttachment.h"
#include "richtext/TextAttributes.h"
#include "testing/ImageTesting.h"

#include <QImage>
#include <QMenu>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QUndoStack>

namespace lumivarka {
namespace {

using namespace Qt::StringLiterals;
using elementstest::RequestRecorder;
using testing::pngBytes;
using testing::pointPerPixel;

// The element numbers and cross-reference numbers of a text, in order.
struct Numbers {
    // The numbers are collected in text order, so after an edit that numbers correctly they read
    // 1, 2, 3 whichever figure moved. Moves show up in the references and captions instead.
    QList<qint64> figures;
    QList<qint64> tables;
    QList<qint64> equations;
    QStringList references; // "id=number" or "id=none"
    QStringList captions;

    // Compares all five lists at once, so a single EXPECT_EQ of two texts covers numbers, chips
    // and captions.
    friend bool operator==(const Numbers&, const Numbers&) = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Numbers. Without it a failed comparison would print raw bytes.
void PrintTo(const Numbers& numbers, std::ostream* out)
{
    const auto list = [](const QList<qint64>& values) {
        QStringList texts;
        for (const qint64 value : values)
            texts.append(QString::number(value));
        return texts.join(u',');
    };
    *out << "figures " << list(numbers.figures).toStdString() << " tables " << list(numbers.tables).toStdString()
         << " equations " << list(numbers.equations).toStdString() << " references "
         << numbers.references.join(u' ').toStdString() << " captions " << numbers.captions.join(u'|').toStdString();
}

// The one reader for both sides of a comparison: the edited document and the Markdown rendered
// afresh are each turned into styled runs and walked here. A difference therefore comes from the
// texts and not from the way they are read.
Numbers numbersOf(const StyledText& text)
{
    Numbers numbers;
    for (const StyledRun& run : text.runs()) {
        if (auto figure = std::dynamic_pointer_cast<FigureTextAttachment>(run.attachment)) {
            numbers.figures.append(figure->figureNumber);
            numbers.captions.append(figure->figureAlt);
            // A figure's number is kept twice, on the attachment and in the format of its
            // character. Renumbering has to change both, and this checks it wherever numbers are
            // read.
            EXPECT_EQ(intAttribute(run.format, TextAttribute::paperFigureNumber), figure->figureNumber);
        } else if (auto table = std::dynamic_pointer_cast<TableTextAttachment>(run.attachment)) {
            numbers.tables.append(table->number);
        } else if (auto cell = std::dynamic_pointer_cast<CodeBlockTextAttachment>(run.attachment)) {
            // A code cell without an equation number, such as a Python cell, adds nothing to the
            // list.
            if (cell->equationNumber)
                numbers.equations.append(*cell->equationNumber);
        }
        // Stands outside the chain above because a chip is recognised by its format and not by an
        // attachment. A chip whose element is gone keeps its id but has no number, and is listed
        // as "fig1=none" and not left out.
        if (const std::optional<QString> id = stringAttribute(run.format, TextAttribute::paperReferenceID)) {
            const std::optional<qint64> number = intAttribute(run.format, TextAttribute::paperReferenceNumber);
            numbers.references.append(*id + u'=' + (number ? QString::number(*number) : u"none"_s));
        }
    }
    return numbers;
}

class FigureElementsTest : public elementstest::ElementsFixture {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(open(elementstest::fixture(u"figures.md"_s))); }

    // An edit shifts the positions behind it, so they are looked up each time and not kept over an
    // edit.
    QList<int> figures() const { return positionsOf(AttachmentKind::figure); }

    // Reads the live document, while reloaded() below starts from the paper's manuscript.
    // Comparing the two right after an edit thus checks the renumbering and also that the Markdown
    // has already been written.
    Numbers shown() const { return numbersOf(StyledText::fromDocument(document())); }
    // What a fresh load of the paper's Markdown shows.
    Numbers reloaded() const { return numbersOf(coordinator()->core().renderedText(paper->manuscript())); }

    BlockInsertionProvider& insertion() const
    {
        BlockInsertionProvider* provider = controller.providers().get<BlockInsertionProvider>();
        EXPECT_NE(provider, nullptr);
        return *provider;
    }

    // Puts the caret at the start of the paragraph whose text is `paragraph`.
    void caretBefore(const QString& paragraph) const
    {
        // An attachment counts as one character in the plain text just as in the document, so the
        // index found here serves as the caret position. The first match wins, so the text looked
        // for should occur only once before the place meant.
        const int at = int(document().toPlainText().indexOf(paragraph));
        ASSERT_GE(at, 0) << paragraph.toStdString();
        text()->setSelection({at, 0});
    }

    // Null when there is no such figure or it has no view, so callers assert before they use it.
    // viewAt() brings the views up to date first, which lets a test ask directly after an edit.
    FigureContainerView* figureView(int index) const
    {
        const QList<int> at = figures();
        return index < at.size() ? viewAt<FigureContainerView>(at[index]) : nullptr;
    }

    void undo() const { text()->undoRecorder().undo(); }
    void redo() const { text()->undoRecorder().redo(); }
};

TEST_F(FigureElementsTest, FixtureNumbersAsItReads)
{
    // The starting point for the other tests on this manuscript: two figures, a table and an
    // equation, each with one chip that refers to it.
    const Numbers start = shown();
    EXPECT_EQ(start.figures, (QList<qint64>{1, 2}));
    EXPECT_EQ(start.tables, (QList<qint64>{1}));
    EXPECT_EQ(start.equations, (QList<qint64>{1}));
    EXPECT_EQ(start.references, (QStringList{u"fig1=1"_s, u"fig2=2"_s, u"tbl1=1"_s, u"eq1=1"_s}));
    EXPECT_EQ(start, reloaded());
    ASSERT_NE(figureView(0), nullptr) << "figures are hosted views";
}

TEST_F(FigureElementsTest, InsertedPictureIsNumberedBeforeLaterFiguresAndUndoes)
{
    // The Markdown before the edit, to be compared in full with the paper once the insertion has
    // been undone.
    const QString before = MarkdownRichText::markdown(document());
    // This paragraph lies between the two figures, so the new picture becomes number 2 and the old
    // second figure number 3.
    caretBefore(u"Text between."_s);
    ASSERT_TRUE(
        insertion().insertImageData(pngBytes(QSize(40, 20), Qt::darkGreen, pointPerPixel), u"PNG"_s, QString()));

    const Numbers after = shown();
    EXPECT_EQ(after.figures, (QList<qint64>{1, 2, 3}));
    // The figure numbers alone would read 1, 2, 3 wherever the picture went. That fig1 stays 1 and
    // fig2 becomes 3 shows that it landed between them.
    EXPECT_EQ(after.references, (QStringList{u"fig1=1"_s, u"fig2=3"_s, u"tbl1=1"_s, u"eq1=1"_s}));
    EXPECT_EQ(after, reloaded()) << "the Markdown is written at once";
    // The empty brackets are the caption a new picture does not have yet. The name is eight
    // upper-case hex digits with the format "PNG" as a lower-case extension, and the captured part
    // is its key in the media map.
    const QRegularExpression name(u"!\\[\\]\\(media/([0-9A-F]{8}\\.png)\\)"_s);
    const QRegularExpressionMatch match = name.match(paper->manuscript());
    ASSERT_TRUE(match.hasMatch()) << paper->manuscript().toStdString();
    EXPECT_TRUE(coordinator()->core().media.contains(match.captured(1)));
    const auto inserted = attachmentAt<FigureTextAttachment>(figures()[1]);
    ASSERT_NE(inserted, nullptr);
    EXPECT_TRUE(inserted->figureImage.has_value());

    // Numbers and chips are right as soon as the undo returns; only the paper's Markdown follows
    // later, through the delayed write.
    undo();
    EXPECT_EQ(shown().figures, (QList<qint64>{1, 2}));
    EXPECT_EQ(shown().references, (QStringList{u"fig1=1"_s, u"fig2=2"_s, u"tbl1=1"_s, u"eq1=1"_s}));
    waitForSync();
    EXPECT_EQ(paper->manuscript(), before);
    EXPECT_EQ(shown(), reloaded());
    // Redo has to renumber too: putting the picture back alone would leave two figures with number
    // 2.
    redo();
    EXPECT_EQ(shown().figures, (QList<qint64>{1, 2, 3}));
}

TEST_F(FigureElementsTest, EmptyFigureInTheMiddleOfAParagraphStandsAlone)
{
    // The lower-case word starts in the middle of "Text between.", so the insertion has to split
    // the paragraph.
    const int at = int(document().toPlainText().indexOf(u"between"_s));
    text()->setSelection({at, 0});
    insertion().insertFigure(QString(), QString(), std::nullopt);
    const QString plain = document().toPlainText();
    // The figure gets a paragraph to itself. The space before the caret stays at the end of the
    // first part, and the rest of the sentence follows the figure.
    EXPECT_TRUE(plain.contains(u"Text \n\uFFFC\nbetween."_s)) << plain.toStdString();
    EXPECT_EQ(shown(), reloaded());
    FigureContainerView* view = figureView(1);
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(view->placeholderRect().isEmpty()) << "an empty figure asks for its picture";
    EXPECT_TRUE(view->captionField()->hasFocus()) << "a new figure is ready for its caption";
}

TEST_F(FigureElementsTest, CodeCellsCountAsEquationsOnlyWhenReadingCountsThem)
{
    caretBefore(u"Text between."_s);
    // A Python cell placed before the equation must leave the equation's number and its chip
    // alone.
    insertion().insertCodeBlock(ComputeLanguage::python);
    EXPECT_EQ(shown().equations, (QList<qint64>{1}));
    EXPECT_EQ(shown(), reloaded());

    caretBefore(u"Text between."_s);
    insertion().insertCodeBlock(ComputeLanguage::latex);
    // The LaTeX cell comes before the existing equation and takes number 1, so the old equation
    // moves to 2. The chip check on the next line shows which is which.
    EXPECT_EQ(shown().equations, (QList<qint64>{1, 2}));
    EXPECT_EQ(shown().references.last(), u"eq1=2"_s);
    EXPECT_EQ(shown(), reloaded());

    caretBefore(u"The end."_s);
    insertion().insertTable();
    EXPECT_EQ(shown().tables, (QList<qint64>{1, 2}));
    EXPECT_EQ(shown(), reloaded());
    EXPECT_TRUE(paper->manuscript().contains(u"| Column 1 | Column 2 |"_s)) << paper->manuscript().toStdString();
}

TEST_F(FigureElementsTest, MovingAFigureRenumbersFiguresAndChips)
{
    FigureContainerView* first = figureView(0);
    ASSERT_NE(first, nullptr);
    QMenu menu;
    first->addMenuActions(menu);
    QStringList titles;
    for (const QAction* action : menu.actions())
        titles.append(action->text());
    // The empty string is the text of the separator, which is an action like the others. That
    // makes six actions in all.
    EXPECT_EQ(titles,
        (QStringList{u"Choose Image…"_s, u"Connect to Code Output…"_s, u"Move Up"_s, u"Move Down"_s, QString(),
            u"Delete Figure"_s}));

    // Down past "Text between.", the cells and the table, one paragraph a step.
    for (int step = 0; step < 4; ++step) {
        // Fetched again for each step, since the figure has moved. It remains figure 0 throughout:
        // four steps bring it next to the second figure but not past it.
        FigureContainerView* view = figureView(0);
        ASSERT_NE(view, nullptr);
        view->moveFigure(true);
        EXPECT_EQ(shown(), reloaded()) << "after step " << step;
    }
    const Numbers moved = shown();
    // The order is still the old one, which proves that the four steps crossed only other blocks.
    EXPECT_EQ(moved.captions, (QStringList{u"First caption"_s, u"Second caption"_s}));
    EXPECT_EQ(text()->undoRecorder().undoStack()->undoText(), u"Move Down"_s);

    // The figures are now neighbours, so one step up takes the second past the first. Their
    // numbers again read 1 and 2, and only the captions and chips show the swap.
    figureView(1)->moveFigure(false);
    const Numbers swapped = shown();
    EXPECT_EQ(swapped.captions, (QStringList{u"Second caption"_s, u"First caption"_s}));
    EXPECT_EQ(swapped.references, (QStringList{u"fig1=2"_s, u"fig2=1"_s, u"tbl1=1"_s, u"eq1=1"_s}));
    EXPECT_EQ(swapped, reloaded());

    // Takes back the swap alone. The first figure remains four paragraphs further down, which
    // changes neither order nor numbers.
    undo();
    EXPECT_EQ(shown().captions, (QStringList{u"First caption"_s, u"Second caption"_s}));
    EXPECT_EQ(shown().references, (QStringList{u"fig1=1"_s, u"fig2=2"_s, u"tbl1=1"_s, u"eq1=1"_s}));
}

TEST_F(FigureElementsTest, DeletedFigureLeavesItsChipsWithoutANumberUntilUndo)
{
    FigureContainerView* first = figureView(0);
    ASSERT_NE(first, nullptr);
    first->removeFigure();
    EXPECT_EQ(shown().figures, (QList<qint64>{1}));
    // The chip for the deleted figure remains in the text without a number, while the figure
    // behind moves up from 2 to 1 and its chip follows.
    EXPECT_EQ(shown().references, (QStringList{u"fig1=none"_s, u"fig2=1"_s, u"tbl1=1"_s, u"eq1=1"_s}));
    EXPECT_EQ(shown(), reloaded());
    EXPECT_FALSE(paper->manuscript().contains(u"First caption"_s));

    undo();
    EXPECT_EQ(shown().captions, (QStringList{u"First caption"_s, u"Second caption"_s}));
    EXPECT_EQ(shown().references, (QStringList{u"fig1=1"_s, u"fig2=2"_s, u"tbl1=1"_s, u"eq1=1"_s}));
    // The undo restores the picture's Markdown in the paper only with the delayed write.
    waitForSync();
    EXPECT_TRUE(paper->manuscript().contains(u"![First caption](media/a.png)"_s));
}

TEST_F(FigureElementsTest, CaptionTypingIsOneUndoStep)
{
    FigureContainerView* view = figureView(1);
    ASSERT_NE(view, nullptr);
    // The recorder passes each request on to the editor, so the caption really is edited while its
    // requests are counted.
    RequestRecorder requests(*coordinator());
    view->captionField()->setFocus();
    // Gives the focus change time to be processed before the keys are sent.
    QTest::qWait(10);
    view->captionField()->moveCursor(QTextCursor::End);
    // A space and four letters are five keys, and each sends its own request. The attachment
    // therefore follows the typing, though all five keys become one undo step.
    QTest::keyClicks(view->captionField(), u" here"_s);
    EXPECT_EQ(requests.of(ElementAction::figureCaptionEdited).size(), 5);
    EXPECT_EQ(view->attachment()->figureAlt, u"Second caption here"_s);
    // The checks on the paper and on the name of the undo step come after the focus has left the
    // caption.
    text()->setFocus();
    QTest::qWait(10);
    EXPECT_TRUE(paper->manuscript().contains(u"![Second caption here](media/b.png)"_s));
    EXPECT_EQ(text()->undoRecorder().undoStack()->undoText(), u"Edit Caption"_s);
    // One undo removes all five characters and not just the last one.
    undo();
    waitForSync();
    EXPECT_TRUE(paper->manuscript().contains(u"![Second caption](media/b.png)"_s));
    EXPECT_EQ(shown(), reloaded());
}

TEST_F(FigureElementsTest, PastedLineBreaksInACaptionBecomeSpaces)
{
    FigureContainerView* view = figureView(0);
    ASSERT_NE(view, nullptr);
    view->captionField()->setFocus();
    view->captionField()->selectAll();
    // The field takes plain text with a break, as a paste delivers it. The caption has to stay a
    // single line between the brackets of its Markdown picture, and the field and the attachment
    // must agree on the cleaned text.
    view->captionField()->insertPlainText(u"two\nlines"_s);
    EXPECT_EQ(view->captionField()->toPlainText(), u"two lines"_s);
    EXPECT_EQ(view->attachment()->figureAlt, u"two lines"_s);
}

TEST_F(FigureElementsTest, ReplacedPictureKeepsCaptionNumberAndIdUnderANewName)
{
    // Held on purpose: the shared pointer keeps the attachment alive after the replacement has
    // taken it out of the text, so it can be offered again below as a figure that is no longer
    // there.
    const auto old = attachmentAt<FigureTextAttachment>(figures()[1]);
    ASSERT_TRUE(replaceFigureImage(
        *coordinator(), old, pngBytes(QSize(30, 30), Qt::darkGreen, pointPerPixel), u"PNG"_s, std::nullopt, true));
    const auto fresh = attachmentAt<FigureTextAttachment>(figures()[1]);
    // A replacement puts a new attachment object in the text and does not change the old one, so
    // caption, number and id have to be carried over to it.
    ASSERT_NE(fresh, old);
    EXPECT_EQ(fresh->figureAlt, u"Second caption"_s);
    EXPECT_EQ(fresh->figureNumber, 2);
    EXPECT_EQ(fresh->elementID, u"fig2"_s);
    EXPECT_TRUE(fresh->figureImage.has_value());
    const QString firstPath = fresh->figurePath;
    EXPECT_TRUE(paper->manuscript().contains(u"![Second caption]("_s + firstPath + u')'));
    EXPECT_TRUE(firstPath.endsWith(u".png"_s));

    // The picture is one pixel wider than the last and the format is given in lower case. This
    // time a source is passed as well, which appears in the Markdown as a binding comment.
    ASSERT_TRUE(replaceFigureImage(*coordinator(), fresh, pngBytes(QSize(31, 30), Qt::darkGreen, pointPerPixel),
        u"png"_s, FigureSource{u"python"_s, 2}, true));
    const auto bound = attachmentAt<FigureTextAttachment>(figures()[1]);
    EXPECT_NE(bound->figurePath, firstPath) << "two replacements, two names";
    EXPECT_TRUE(paper->manuscript().contains(u"<!-- lumivarka-figure: python 2 -->"_s));
    EXPECT_EQ(shown(), reloaded());

    // The old attachment is looked for in the text and not found, so the call returns false.
    EXPECT_FALSE(replaceFigureImage(
        *coordinator(), old, pngBytes(QSize(5, 5), Qt::darkGreen, pointPerPixel), u"png"_s, std::nullopt, true))
        << "a figure that left the text changes nothing";
    const qsizetype mediaCount = coordinator()->core().media.size();
    // One entry for each of the two replacements that succeeded: the refused one stored no
    // picture. The fixture's own a.png and b.png have no entries here.
    EXPECT_EQ(mediaCount, 2);

    // Each replacement is a step of its own, so it takes two undos to return to media/b.png.
    undo();
    undo();
    waitForSync();
    EXPECT_TRUE(paper->manuscript().contains(u"![Second caption](media/b.png)"_s));
}

TEST_F(FigureElementsTest, FigureMenuIsTheViewsOwnOrTheFallback)
{
    FigureMenuProvider* menus = controller.providers().get<FigureMenuProvider>();
    ASSERT_NE(menus, nullptr);
    const int figure = figures()[0];
    // The caller owns the menu it gets, hence the unique_ptr. The range is a position and a
    // length, here the one character of the figure.
    std::unique_ptr<QMenu> own(menus->figureMenu({figure, 1}, text()));
    ASSERT_NE(own, nullptr);
    // The same six actions, separator included, that the view adds for itself in the test of
    // moving.
    EXPECT_EQ(own->actions().size(), 6);

    // A range that leads to no figure view gets the short menu of three actions.
    std::unique_ptr<QMenu> fallback(menus->figureMenu({2, 1}, text()));
    ASSERT_NE(fallback, nullptr);
    ASSERT_EQ(fallback->actions().size(), 3);
    EXPECT_EQ(fallback->actions()[0]->text(), u"Replace Image…"_s);
    EXPECT_EQ(fallback->actions()[2]->text(), u"Delete Figure"_s);

    // The fallback's delete acts on the figure it was asked for.
    std::unique_ptr<QMenu> forFigure(menus->figureMenu({figure, 1}, text()));
    // From here on the provider makes no view for figures, so the figure stays in the text without
    // one. Its menu has to be the fallback, which must find the figure through the range alone.
    host().registerProvider(
        AttachmentKind::figure, [](const auto&) -> QWidget* { return nullptr; }, ElementViewSizing::followsLayout);
    std::unique_ptr<QMenu> withoutView(menus->figureMenu({figure, 1}, text()));
    ASSERT_EQ(withoutView->actions().size(), 3);
    // Deletes the first figure, the one in the range asked for, so only the second caption
    // remains.
    withoutView->actions()[2]->trigger();
    EXPECT_EQ(shown().captions, (QStringList{u"Second caption"_s}));
    EXPECT_EQ(shown(), reloaded());
}

// A click on the badge in a figure's top-right corner goes through the
// figure's view to the text, which pops the figure's own menu up there; a
// click elsewhere on the picture opens nothing.
TEST_F(FigureElementsTest, ABadgeClickPopsTheFiguresMenuUp)
{
    // The fixture's figures show a placeholder, where a click asks for a picture. A real picture
    // is needed to test that a click on it opens nothing.
    ASSERT_TRUE(replaceFigureImage(*coordinator(), attachmentAt<FigureTextAttachment>(figures()[0]),
        pngBytes(QSize(300, 200), Qt::darkGreen, pointPerPixel), u"png"_s, std::nullopt, true));
    // Lets the text and the views catch up with the new picture before its view is fetched and
    // clicked.
    settle();
    FigureContainerView* view = figureView(0);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(lumivarka::testing::spinUntil([&] { return view->isVisible(); }));
    // At the same height as the badge click below, so the two clicks differ only in their distance
    // from the right edge.
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(view->width() / 2, 20));
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "the picture itself opens nothing";

    // The view is clicked and not the menu called directly, so the whole way from the view to the
    // text is tested.
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(view->width() - 20, 20));
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr) << "the badge opens the figure's menu";
    QStringList titles;
    for (const QAction* action : menu->actions())
        titles.append(action->text());
    EXPECT_TRUE(titles.contains(u"Delete Figure"_s)) << titles.join(u", "_s).toStdString();
    // At the click's height; a menu that would run past the screen's edge is
    // moved left by Qt.
    const QPoint click = view->mapToGlobal(QPoint(view->width() - 20, 20));
    EXPECT_LT(std::abs(menu->pos().y() - click.y()), 4) << "at the click";
    EXPECT_LE(menu->pos().x(), click.x());
    // activePopupWidget() looks at the whole application, so a menu left open would also be seen
    // by tests that run afterwards.
    menu->close();
}

TEST_F(FigureElementsTest, DroppedImageFileBecomesAFigure)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The upper-case suffix is deliberate: the stored name must end in ".jpg".
    QFile file(folder.filePath(u"plot.JPG"_s));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    QImage image(QSize(8, 8), QImage::Format_RGB32);
    image.fill(Qt::red);
    image.save(&file, "JPEG");
    // Closing writes out what is still buffered, so the drop reads a complete picture.
    file.close();
    // The caret says where the new figure goes, here after the two others.
    caretBefore(u"The end."_s);
    ASSERT_TRUE(
        static_cast<PaperColumnTextViewDelegate*>(coordinator())->dropImageFile(QUrl::fromLocalFile(file.fileName())));
    EXPECT_EQ(shown().figures, (QList<qint64>{1, 2, 3}));
    EXPECT_TRUE(paper->manuscript().contains(QRegularExpression(u"media/[0-9A-F]{8}\\.jpg"_s)));
}

TEST(FigureContainerView, SizeFollowsThePictureAndTheCaption)
{
    const auto figure = [](std::optional<QSize> pixels, CaptionStyle style) {
        auto attachment = std::make_shared<FigureTextAttachment>();
        attachment->figureAlt = u"Short"_s;
        attachment->captionStyle = style;
        if (pixels)
            attachment->figureImage = figureImage(pngBytes(*pixels, Qt::darkGreen, pointPerPixel));
        return attachment;
    };
    const CaptionStyle below = FigureTextAttachment::defaultCaptionStyle();

    // Views in this test are built straight from attachments, without an editor, so their sizes
    // depend only on the picture, the caption and the width given.
    FigureContainerView empty(figure(std::nullopt, below));
    EXPECT_EQ(empty.sizeForWidth(500).height(), 200 + 10 + 22) << "placeholder, gap, one-line caption";
    // 232 is the sum just checked: 200 for the placeholder, 10 for the gap and 22 for the caption.
    empty.resize(500, 232);
    empty.show();
    QTest::qWait(10);
    EXPECT_EQ(empty.placeholderRect(), QRect(0, 0, 500, 200));

    FigureContainerView wide(figure(QSize(2000, 1000), below));
    // The height stops at 340. A picture of 2000 by 1000 is twice as wide as high, so it is shown
    // 680 wide, not at the full 900.
    EXPECT_EQ(wide.sizeForWidth(900).height(), 340 + 10 + 22);
    wide.resize(900, 372);
    wide.show();
    QTest::qWait(10);
    // The picture is centred: (900 - 680) / 2 leaves 110 on either side.
    EXPECT_EQ(wide.imageRect(), QRect(110, 0, 680, 340));
    // The button is 22 square and sits 8 inside the picture's corner. It is placed from the
    // picture's right edge at 790 and not from the view's at 900, which puts its left side at 760.
    EXPECT_EQ(wide.chevron()->geometry(), QRect(110 + 680 - 8 - 22, 8, 22, 22));
    EXPECT_GT(wide.captionField()->geometry().top(), 340);

    // This picture is below both limits and keeps its own size, though the view has room for more.
    FigureContainerView small(figure(QSize(300, 200), below));
    small.resize(900, small.sizeForWidth(900).height());
    small.show();
    QTest::qWait(10);
    EXPECT_EQ(small.imageRect().size(), QSize(300, 200)) << "never enlarged";

    CaptionStyle above = below;
    above.above = true;
    FigureContainerView over(figure(QSize(300, 200), above));
    EXPECT_EQ(over.sizeForWidth(900).height(), small.sizeForWidth(900).height()) << "the place changes no height";
    over.resize(900, over.sizeForWidth(900).height());
    over.show();
    QTest::qWait(10);
    EXPECT_EQ(over.captionField()->geometry().top(), 0);
    // With the caption on top, the picture starts below its 22 and the gap of 10, at 32. The same
    // parts are stacked in the other order, so the total stays equal.
    EXPECT_EQ(over.imageRect().top(), 22 + 10);

    auto bound = figure(std::nullopt, below);
    bound->source = FigureSource{u"python"_s, 0};
    FigureContainerView boundView(bound);
    EXPECT_EQ(boundView.bindingLabel()->text(), u"from output 1 · Python"_s);
    EXPECT_EQ(boundView.sizeForWidth(500).height(), 200 + 16 + 10 + 22);
}

// A caption typed into a new figure stays on one line while it fits, and
// once it wraps the field is as tall as its lines, at every key: no word
// hides until the text is laid out again.
TEST(FigureContainerView, ATypedCaptionIsShownWholeAtEveryKey)
{
    auto attachment = std::make_shared<FigureTextAttachment>();
    attachment->captionStyle = FigureTextAttachment::defaultCaptionStyle();
    attachment->figureImage = figureImage(pngBytes(QSize(300, 200), Qt::darkGreen, pointPerPixel));
    FigureContainerView view(attachment);
    view.resize(400, view.sizeForWidth(400).height());
    view.show();
    QTest::qWait(10);
    auto* field = view.captionField();
    field->setFocus();
    const QString caption = u"Reef map of the northern sites, drawn at night from the glow of the coral"_s;
    // Typed one character at a time, with the check after each, because the critical moment is the
    // key that starts a new line. Typing it all first would only test the final height.
    for (const QChar key : caption) {
        QTest::keyClicks(field, QString(key));
        // The text layout gives the view its new height as the editor would.
        view.resize(400, view.sizeForWidth(400).height());
        const QTextLayout* lines = field->document()->firstBlock().layout();
        const qreal shown = field->viewport()->height();
        // The document's height is what the lines need and the viewport's is what can be seen. The
        // extra 1 leaves room for rounding, far less than a line.
        ASSERT_LE(field->document()->size().height(), shown + 1)
            << "after \"" << field->toPlainText().toStdString() << "\": " << lines->lineCount() << " lines in a field "
            << shown << " high";
    }
    EXPECT_EQ(attachment->figureAlt, caption);
    // Makes sure that the caption really did wrap; on a single line the loop above would have
    // tested nothing of interest.
    EXPECT_GT(field->document()->firstBlock().layout()->lineCount(), 1) << "the long caption wraps at 400";
}

TEST_F(FigureElementsTest, PlaceholderClickAsksForAPictureOnlyWhileEditable)
{
    FigureContainerView* view = figureView(0);
    ASSERT_NE(view, nullptr);
    // Sized by hand so that the placeholder has a known extent when its centre is taken.
    view->resize(600, view->sizeForWidth(600).height());
    QTest::qWait(10);
    // The editor answers with a file dialog; this effect stands in for it.
    struct Requests final : ElementRequestEffect {
        void apply(const ElementRequest& request) override { figures.append(request.attachment); }
        QList<std::shared_ptr<TextAttachment>> figures;
    } requests;
    // The effect receives the figureReplace requests. The registration is declared after it and so
    // is destroyed first.
    const ProviderRegistration registration = controller.providers().addEffect(ElementAction::figureReplace, requests);
    const QPoint centre = view->placeholderRect().center();
    // While the view is not editable the same click must send no request, and the button in the
    // corner is hidden as well.
    view->setEditable(false);
    QTest::mouseClick(view, Qt::LeftButton, {}, centre);
    EXPECT_TRUE(requests.figures.isEmpty());
    EXPECT_FALSE(view->chevron()->isVisible());

    view->setEditable(true);
    QTest::mouseClick(view, Qt::LeftButton, {}, centre);
    ASSERT_EQ(requests.figures.size(), 1);
    // The request carries the attachment of the clicked view, which is how its receiver knows
    // which figure to fill.
    EXPECT_EQ(requests.figures[0], view->attachment());
    QTest::mousePress(view, Qt::LeftButton, {}, centre);
    QTest::mouseRelease(view, Qt::LeftButton, {}, view->imageRect().isEmpty() ? QPoint(1, 1) : centre);
    EXPECT_EQ(requests.figures.size(), 1) << "a press released elsewhere is no click";
}

// Equal chips side by side share one character format and so one fragment
// of the text: renumbering changes every chip of it.
class NeighbouringReferencesTest : public FigureElementsTest {
protected:
    // Replaces the base SetUp without calling it: this class needs its own manuscript, with two
    // chips for fig2 and nothing between them.
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(open(u"See [#fig2][#fig2] and [#fig1].\n\n<!-- lumivarka-id: fig1 -->\n"
                                     "![First caption](media/a.png)\n\n<!-- lumivarka-id: fig2 -->\n"
                                     "![Second caption](media/b.png)\n"_s));
    }
};

TEST_F(NeighbouringReferencesTest, EveryChipOfAPairIsRenumbered)
{
    EXPECT_EQ(shown().references, (QStringList{u"fig2=2"_s, u"fig2=2"_s, u"fig1=1"_s}));
    ASSERT_NE(figureView(1), nullptr);
    // The figures are next to each other here, so one step swaps them.
    figureView(1)->moveFigure(false);
    EXPECT_EQ(shown().captions, (QStringList{u"Second caption"_s, u"First caption"_s}));
    // Both fig2 chips have to change from 2 to 1. Renumbering only the first of the pair would
    // leave "fig2=2" in second place.
    EXPECT_EQ(shown().references, (QStringList{u"fig2=1"_s, u"fig2=1"_s, u"fig1=2"_s}));
    EXPECT_EQ(shown(), reloaded());
}

TEST(FigureMediaNames, NewNamesAreEightHexDigitsAndFree)
{
    // Filled with each name as it is made, so every further name has fifty or fewer taken ones to
    // avoid. The bytes do not matter, only the keys.
    QMap<QString, QByteArray> media;
    for (int i = 0; i < 50; ++i) {
        const QString name = freshMediaName(u"JPEG"_s, media);
        // The format becomes the extension in lower case and is not shortened: "JPEG" gives
        // ".jpeg".
        EXPECT_TRUE(QRegularExpression(u"^[0-9A-F]{8}\\.jpeg$"_s).match(name).hasMatch()) << name.toStdString();
        EXPECT_FALSE(media.contains(name));
        media.insert(name, QByteArray());
    }
    // Without a format name the extension falls back to ".png".
    EXPECT_TRUE(freshMediaName(QString(), media).endsWith(u".png"_s));
}

} // namespace
} // namespace lumivarka
