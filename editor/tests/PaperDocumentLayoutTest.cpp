// The editor's layout against Qt's own: the same paper, laid out by both,
// gives every block the same rectangle and every point the same position, also
// after edits; and an edit near the top of a long paper lays out only the
// blocks it touched.

#include "editor/PaperDocumentLayout.h"
#include "PaperEditorTesting.h"
#include "editor/LayoutPause.h"
#include "editor/MarkdownTextCore.h"
#include "editor/PaperColumnTextView.h"
#include "editor/StyledRange.h"
#include "richtext/AttachmentRendering.h"
#include "richtext/TextAttachment.h"
#include "richtext/TextStorage.h"
#include "testing/Waiting.h"

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QDeadlineTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>

#include <functional>
#include <optional>

using namespace lumivarka;
using namespace Qt::StringLiterals;

namespace {

QString fixture(const QString& name)
{
    QFile file(QStringLiteral(LUMIVARKA_TEST_FIXTURES) + u'/' + name);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// The frame the column text view gives its document.
void frameLikeTheEditor(QTextDocument& document, double width)
{
    QTextFrameFormat format = document.rootFrame()->frameFormat();
    format.setLeftMargin(0);
    format.setRightMargin(0);
    format.setTopMargin(52);
    format.setBottomMargin(120);
    document.rootFrame()->setFrameFormat(format);
    document.setTextWidth(width);
}

// One paper twice: in the editor's text core (with its layout) and in a plain
// document with Qt's layout and the same object handlers.
struct Twins {
    MarkdownTextCore core;
    QTextDocument qt;

    explicit Twins(const QString& markdown, double width = 620, Qt::LayoutDirection direction = Qt::LeftToRight)
    {
        installAttachmentHandlers(qt, core.theme);
        const StyledText text = core.renderedText(markdown);
        for (QTextDocument* document : {&core.document(), &qt}) {
            document->setUndoRedoEnabled(false);
            QTextOption option = document->defaultTextOption();
            option.setTextDirection(direction);
            document->setDefaultTextOption(option);
            replaceStyled(*document, 0, textLength(*document), text);
            frameLikeTheEditor(*document, width);
            document->setUndoRedoEnabled(true);
        }
    }

    QTextDocument& ours() { return core.document(); }
    PaperDocumentLayout& layout() { return *qobject_cast<PaperDocumentLayout*>(ours().documentLayout()); }

    void edit(const std::function<void(QTextCursor&)>& change)
    {
        for (QTextDocument* document : {&ours(), &qt}) {
            QTextCursor cursor(document);
            change(cursor);
        }
    }
};

void expectSameGeometry(QTextDocument& ours, QTextDocument& qt)
{
    ASSERT_TRUE(ours.toRawText() == qt.toRawText()) << "the twins' texts differ";
    ASSERT_NE(qobject_cast<PaperDocumentLayout*>(ours.documentLayout()), nullptr);
    QAbstractTextDocumentLayout* mine = ours.documentLayout();
    QAbstractTextDocumentLayout* theirs = qt.documentLayout();
    const QSizeF size = theirs->documentSize();
    qobject_cast<PaperDocumentLayout*>(mine)->finishLayout();
    EXPECT_EQ(mine->documentSize(), size);
    EXPECT_EQ(mine->frameBoundingRect(ours.rootFrame()), theirs->frameBoundingRect(qt.rootFrame()));
    QTextBlock theirBlock = qt.begin();
    for (QTextBlock block = ours.begin(); block.isValid(); block = block.next(), theirBlock = theirBlock.next()) {
        ASSERT_EQ(mine->blockBoundingRect(block), theirs->blockBoundingRect(theirBlock))
            << "block " << block.blockNumber() << ": " << block.text().left(30).toStdString();
    }
    const double width = size.width();
    // Qt's hit test walks the blocks: a long paper is sampled more sparsely.
    const double step = std::max(5.0, size.height() / 700);
    for (double y = -9; y < size.height() + 12; y += step) {
        for (const double x : {-4.0, 0.0, 7.5, width * 0.3, width * 0.7, width - 1, width + 30}) {
            for (const Qt::HitTestAccuracy accuracy : {Qt::FuzzyHit, Qt::ExactHit}) {
                ASSERT_EQ(mine->hitTest(QPointF(x, y), accuracy), theirs->hitTest(QPointF(x, y), accuracy))
                    << "at " << x << ", " << y << (accuracy == Qt::ExactHit ? " exact" : " fuzzy");
            }
        }
    }
}

TEST(PaperDocumentLayout, LaysAPaperOutAsQtDoes)
{
    const QString paper = fixture(u"layout-paper.md"_s);
    ASSERT_FALSE(paper.isEmpty());
    const struct {
        double width;
        Qt::LayoutDirection direction;
    } cases[] = {{620, Qt::LeftToRight}, {333.3, Qt::LeftToRight}, {120, Qt::LeftToRight}, {540, Qt::RightToLeft}};
    for (const auto& test : cases) {
        SCOPED_TRACE(::testing::Message() << "width " << test.width << " direction " << int(test.direction));
        Twins twins(paper, test.width, test.direction);
        ASSERT_GT(twins.ours().blockCount(), 20);
        ASSERT_NO_FATAL_FAILURE(expectSameGeometry(twins.ours(), twins.qt));
    }
}

TEST(PaperDocumentLayout, StaysAsQtAfterEditsAndUndo)
{
    Twins twins(fixture(u"layout-paper.md"_s));
    const int middle = textLength(twins.qt) / 2;
    const struct {
        const char* name;
        std::function<void(QTextCursor&)> change;
    } edits[] = {
        {"type at the top", [](QTextCursor& c) { c.insertText(u"Typed "_s); }},
        {"type in the middle",
            [&](QTextCursor& c) {
                c.setPosition(middle);
                c.insertText(u"more words here "_s);
            }},
        {"type at the end",
            [](QTextCursor& c) {
                c.movePosition(QTextCursor::End);
                c.insertText(u" and a closing sentence that wraps onto another line of the column."_s);
            }},
        {"split a paragraph",
            [&](QTextCursor& c) {
                c.setPosition(middle + 3);
                c.insertBlock();
            }},
        {"insert paragraphs",
            [](QTextCursor& c) {
                c.setPosition(40);
                c.insertText(u"one\u2029two\u2029three"_s);
            }},
        {"remove across paragraphs",
            [&](QTextCursor& c) {
                c.setPosition(middle - 120);
                c.setPosition(middle + 60, QTextCursor::KeepAnchor);
                c.removeSelectedText();
            }},
        {"change a paragraph's margins",
            [](QTextCursor& c) {
                c.setPosition(20);
                QTextBlockFormat format = c.blockFormat();
                format.setTopMargin(31);
                format.setBottomMargin(17);
                format.setTextIndent(24);
                c.setBlockFormat(format);
            }},
        {"undo", [](QTextCursor& c) { c.document()->undo(); }},
        {"undo again", [](QTextCursor& c) { c.document()->undo(); }},
        {"join everything to one paragraph",
            [](QTextCursor& c) {
                c.setPosition(5);
                c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
                c.insertText(u"joined"_s);
            }},
        {"undo the join", [](QTextCursor& c) { c.document()->undo(); }},
    };
    for (const auto& edit : edits) {
        SCOPED_TRACE(edit.name);
        twins.edit(edit.change);
        ASSERT_NO_FATAL_FAILURE(expectSameGeometry(twins.ours(), twins.qt));
    }

    // A new header height and a new width: the blocks follow.
    for (QTextDocument* document : {&twins.ours(), &twins.qt}) {
        QTextFrameFormat format = document->rootFrame()->frameFormat();
        format.setTopMargin(140);
        document->rootFrame()->setFrameFormat(format);
    }
    ASSERT_NO_FATAL_FAILURE(expectSameGeometry(twins.ours(), twins.qt));
    twins.ours().setTextWidth(410);
    twins.qt.setTextWidth(410);
    ASSERT_NO_FATAL_FAILURE(expectSameGeometry(twins.ours(), twins.qt));
}

QString longPaper(int paragraphs)
{
    QString markdown;
    for (int i = 0; i < paragraphs; ++i) {
        if (i % 20 == 0)
            markdown += u"# Section "_s + QString::number(i / 20) + u"\n\n"_s;
        markdown += QString(u"measured growth of the seedlings under light "_s).repeated(6) + u"\n\n"_s;
    }
    return markdown;
}

TEST(PaperDocumentLayout, AKeystrokeAtTheTopLaysOutOnlyWhatItTouched)
{
    Twins twins(longPaper(3000));
    PaperDocumentLayout& layout = twins.layout();
    layout.finishLayout();
    twins.qt.documentLayout()->documentSize();
    QTextDocument& document = twins.ours();
    const QTextBlock last = document.lastBlock();
    const double lastTop = layout.blockBoundingRect(last).top();

    const struct {
        const char* name;
        std::function<void(QTextCursor&)> change;
        quint64 atMost;
    } edits[] = {
        {"a character",
            [](QTextCursor& c) {
                c.setPosition(30);
                c.insertText(u"x"_s);
            },
            2},
        {"a new paragraph",
            [](QTextCursor& c) {
                c.setPosition(30);
                c.insertBlock();
            },
            3},
        {"a joined paragraph",
            [](QTextCursor& c) {
                c.setPosition(31);
                c.deletePreviousChar();
            },
            2},
        {"a line's worth of words",
            [](QTextCursor& c) {
                c.setPosition(30);
                c.insertText(QString(u"words "_s).repeated(30));
            },
            2},
        // Reported up to the start of the next paragraph, which stays.
        {"underlines over a paragraph",
            [](QTextCursor& c) {
                c.setPosition(30);
                const QTextBlock block = c.block();
                QTextCharFormat underline;
                underline.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
                block.layout()->setFormats({{3, 9, underline}});
                c.document()->markContentsDirty(block.position(), block.length());
            },
            1},
        {"a paragraph's format",
            [](QTextCursor& c) {
                c.setPosition(30);
                QTextBlockFormat indented;
                indented.setLeftMargin(24);
                indented.setBottomMargin(30); // the next paragraph starts lower
                c.mergeBlockFormat(indented);
            },
            1},
        {"a new paragraph at a paragraph's end",
            [](QTextCursor& c) {
                c.setPosition(30);
                c.movePosition(QTextCursor::EndOfBlock);
                c.insertBlock();
            },
            3},
        {"a word in the new paragraph",
            [](QTextCursor& c) {
                c.setPosition(30);
                c.movePosition(QTextCursor::NextBlock);
                c.insertText(u"words"_s);
            },
            1},
    };
    for (const auto& edit : edits) {
        SCOPED_TRACE(edit.name);
        const quint64 before = layout.blockLayoutCount();
        QTextCursor cursor(&document);
        edit.change(cursor);
        EXPECT_LE(layout.blockLayoutCount() - before, edit.atMost);
        QTextCursor twin(&twins.qt);
        edit.change(twin);
    }
    // The words made the first paragraph longer by whole lines: the end of
    // the paper moved down, without being laid out again.
    EXPECT_GT(layout.blockBoundingRect(document.lastBlock()).top(), lastTop);
    ASSERT_NO_FATAL_FAILURE(expectSameGeometry(twins.ours(), twins.qt));
}

TEST(PaperDocumentLayout, ANewWidthLaysOutTheVisiblePartFirstAndTheRestInSteps)
{
    Twins twins(longPaper(2000));
    PaperDocumentLayout& layout = twins.layout();
    layout.finishLayout();
    QTextDocument& document = twins.ours();
    document.setTextWidth(480);
    ASSERT_LT(layout.layoutProgress(), 0.5);

    // A paint of the top lays out the top only; the size is an estimate
    // meanwhile, never nothing.
    QImage canvas(480, 400, QImage::Format_ARGB32);
    QPainter painter(&canvas);
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = QRectF(0, 0, 480, 400);
    layout.draw(&painter, context);
    EXPECT_GT(layout.layoutProgress(), 0);
    EXPECT_LT(layout.layoutProgress(), 0.5);
    EXPECT_GT(layout.documentSize().height(), 10'000);

    // A far block asked for is exact at once.
    const QTextBlock far = document.findBlockByNumber(document.blockCount() / 2);
    const QRectF farRect = layout.blockBoundingRect(far);
    EXPECT_GE(layout.layoutProgress(), double(far.position()) / document.characterCount());

    // The rest follows from the event loop.
    EXPECT_TRUE(QTest::qWaitFor([&] { return layout.isLaidOut(); }, 60'000));
    EXPECT_EQ(layout.blockBoundingRect(far), farRect);
    twins.qt.setTextWidth(480);
    ASSERT_NO_FATAL_FAILURE(expectSameGeometry(twins.ours(), twins.qt));
}

// QTextDocument reports its width and its defaults as a change of the whole
// text whenever they are set, and QTextEdit sets its width again on every
// change of its scroll bars: set again as they were, nothing is laid out
// anew; a real change lays the text out again, as Qt does.
TEST(PaperDocumentLayout, WidthAndDefaultsSetAgainKeepTheLines)
{
    Twins twins(longPaper(300));
    PaperDocumentLayout& layout = twins.layout();
    QTextDocument& document = twins.ours();
    QFont larger = document.defaultFont();
    larger.setPointSizeF(larger.pointSizeF() + 3);
    QTextOption noWrap = document.defaultTextOption();
    noWrap.setWrapMode(QTextOption::NoWrap);
    struct Case {
        const char* name;
        std::function<void(QTextDocument&)> set;
        bool changes;
    };
    const Case cases[]{
        {"the same width", [](QTextDocument& d) { d.setTextWidth(d.textWidth()); }, false},
        {"the same page size", [](QTextDocument& d) { d.setPageSize(d.pageSize()); }, false},
        {"the same font", [](QTextDocument& d) { d.setDefaultFont(d.defaultFont()); }, false},
        {"the same text option", [](QTextDocument& d) { d.setDefaultTextOption(d.defaultTextOption()); }, false},
        {"a larger font", [&larger](QTextDocument& d) { d.setDefaultFont(larger); }, true},
        {"no wrapping", [&noWrap](QTextDocument& d) { d.setDefaultTextOption(noWrap); }, true},
        {"a wider indent", [](QTextDocument& d) { d.setIndentWidth(d.indentWidth() * 2); }, true},
        {"a narrower width", [](QTextDocument& d) { d.setTextWidth(d.textWidth() - 100); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        layout.finishLayout();
        const quint64 before = layout.blockLayoutCount();
        c.set(document);
        c.set(twins.qt);
        if (c.changes)
            EXPECT_FALSE(layout.isLaidOut());
        else
            EXPECT_EQ(layout.blockLayoutCount(), before);
        ASSERT_NO_FATAL_FAILURE(expectSameGeometry(document, twins.qt));
    }
}

// A long paragraph keeps its shaped glyphs (some forty bytes a character)
// once it has been drawn, so that the paints after each key do not shape all
// of it again; laid out only, off screen, it keeps none.
TEST(PaperDocumentLayout, ALongParagraphKeepsItsGlyphsOnceDrawn)
{
    Twins twins(longPaper(200) + u"A long closing paragraph "_s.repeated(300) + u"\n"_s);
    PaperDocumentLayout& layout = twins.layout();
    QTextDocument& document = twins.ours();
    layout.finishLayout();
    const QTextBlock last = document.lastBlock();
    ASSERT_GT(last.length(), 6'000);
    const QTextBlock first = document.firstBlock();
    EXPECT_FALSE(last.layout()->cacheEnabled()) << "laid out, never drawn";

    // A paint of the top leaves the end as it was; one of the end keeps it.
    const QRectF lastRect = layout.blockBoundingRect(last);
    QImage canvas(700, 400, QImage::Format_ARGB32);
    QPainter painter(&canvas);
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = QRectF(0, 0, 700, 400);
    layout.draw(&painter, context);
    EXPECT_FALSE(last.layout()->cacheEnabled());
    EXPECT_FALSE(first.layout()->cacheEnabled()) << "a short paragraph keeps nothing";
    painter.translate(0, -lastRect.top());
    context.clip = QRectF(0, lastRect.top(), 700, 400);
    layout.draw(&painter, context);
    EXPECT_TRUE(last.layout()->cacheEnabled());

    // Through a key typed into it and a new width.
    twins.edit([](QTextCursor& cursor) {
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(u" and a word"_s);
    });
    EXPECT_TRUE(document.lastBlock().layout()->cacheEnabled());
    document.setTextWidth(480);
    twins.qt.setTextWidth(480);
    layout.finishLayout();
    EXPECT_TRUE(document.lastBlock().layout()->cacheEnabled());
    ASSERT_NO_FATAL_FAILURE(expectSameGeometry(document, twins.qt));
}

// The size reported to the text view (its scroll range): what the slices lay
// out is reported once input leaves room for it, and the last report is the
// whole text's size; an edit that makes the text taller is reported on the
// next turn even right after a key.
TEST(PaperDocumentLayout, TheReportedSizeFollowsTheSlicesAndAnEditThatMovesTheText)
{
    Twins twins(longPaper(2000));
    PaperDocumentLayout& layout = twins.layout();
    layout.finishLayout();
    QTextDocument& document = twins.ours();
    std::optional<QSizeF> reported;
    QObject::connect(&layout, &QAbstractTextDocumentLayout::documentSizeChanged,
        [&reported](const QSizeF& size) { reported = size; });
    document.setTextWidth(480);
    ASSERT_FALSE(layout.isLaidOut());
    EXPECT_TRUE(QTest::qWaitFor([&] { return layout.isLaidOut() && reported == layout.documentSize(); }, 60'000));

    struct Case {
        const char* name;
        QString typed;
    };
    const Case cases[]{
        {"a new paragraph", u"\nA new paragraph at the end."_s},
        {"a line's worth of words", u" and more words"_s.repeated(12)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double before = layout.documentSize().height();
        layout.yieldToInput();
        QTextCursor end(&document);
        end.movePosition(QTextCursor::End);
        end.insertText(c.typed);
        ASSERT_GT(layout.documentSize().height(), before);
        QCoreApplication::processEvents();
        EXPECT_EQ(reported, layout.documentSize());
    }
}

TEST(PaperDocumentLayout, ThePausedOpeningLaysOutWhenThePageSizeComesBack)
{
    Twins twins(u"First paragraph.\n\nSecond one."_s);
    PaperDocumentLayout& layout = twins.layout();
    QTextDocument& document = twins.ours();
    {
        const LayoutPause pause(document, true);
        QTextCursor cursor(&document);
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(u"\u2029A third paragraph typed while paused."_s);
        EXPECT_EQ(layout.blockBoundingRect(document.lastBlock()), QRectF());
        EXPECT_EQ(layout.hitTest(QPointF(10, 60), Qt::ExactHit), -1);
    }
    QTextCursor cursor(&twins.qt);
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(u"\u2029A third paragraph typed while paused."_s);
    EXPECT_EQ(layoutProgress(document), 1);
    ASSERT_NO_FATAL_FAILURE(expectSameGeometry(document, twins.qt));
}

// What the layout asks to be drawn again after an edit, drawn again onto a
// picture of the text as it was, gives the picture of the text as it is; an
// edit near the end of a long paragraph asks only for its last lines.
// A paragraph of many chips put in a part at a time, as a long paper's
// opening does: each part once laid out would lay the whole growing paragraph
// out again. Held while it grows, it is laid out once, as Qt would.
TEST(PaperDocumentLayout, AGrowingLastParagraphIsLaidOutOnceWhole)
{
    QString paragraph;
    for (int i = 0; i < 400; ++i)
        paragraph += u"$x_{"_s + QString::number(i) + u"}$ and then the term of [@key"_s + QString::number(i % 40)
            + u"] follows "_s;
    const QString markdown = u"# Terms\n\nBefore the terms.\n\n"_s + paragraph + u"end.\n"_s;
    Twins twins(u"Nothing yet."_s);
    const StyledText text = twins.core.renderedText(markdown);
    QTextDocument& document = twins.ours();
    PaperDocumentLayout& layout = twins.layout();
    replaceStyled(document, 0, textLength(document), StyledText());
    layout.finishLayout();
    layout.setLastBlockGrowing(true);
    QTextCursor cursor(&document);
    StyledInsertion insertion(cursor, text);
    int partsWhileLong = 0;
    std::optional<quint64> laidOutOnceLong;
    bool done = false;
    while (!done) {
        // One change report per part, as the opening makes.
        cursor.beginEditBlock();
        done = insertion.insertUntil(QDeadlineTimer(0));
        cursor.endEditBlock();
        if (document.lastBlock().length() < 4000)
            continue;
        if (!laidOutOnceLong)
            laidOutOnceLong = layout.blockLayoutCount();
        ++partsWhileLong;
    }
    ASSERT_GT(partsWhileLong, 10);
    const QTextBlock last = document.lastBlock();
    // Once long, no part laid the paragraph out again.
    EXPECT_EQ(layout.blockLayoutCount(), *laidOutOnceLong);
    EXPECT_EQ(last.layout()->lineCount(), 0);
    layout.setLastBlockGrowing(false);
    ASSERT_TRUE(lumivarka::testing::spinUntil([&] { return layout.isLaidOut(); }));
    EXPECT_GT(last.layout()->lineCount(), 10);
    replaceStyled(twins.qt, 0, textLength(twins.qt), text);
    ASSERT_NO_FATAL_FAILURE(expectSameGeometry(document, twins.qt));
}

TEST(PaperDocumentLayout, AnEditRedrawsFromTheFirstLineItChanged)
{
    const QString words = u"Seedlings grown under $x_1$ light and [@smith2020] measured the effect. "_s.repeated(30);
    Twins twins(u"A first paragraph.\n\n"_s + words + u"\n\nA last paragraph."_s);
    PaperDocumentLayout& layout = twins.layout();
    layout.finishLayout();
    QTextDocument& document = twins.ours();
    const QTextBlock paragraph = document.findBlockByNumber(1);
    ASSERT_GT(paragraph.layout()->lineCount(), 10);

    // Where the caret is, drawn by the view (the layout draws none).
    int caret = -1;
    layout.setCursorWidth(0);
    const auto draw = [&](QImage& canvas, const QRect& area) {
        QPainter painter(&canvas);
        painter.setClipRect(area);
        painter.fillRect(area, Qt::white);
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = area;
        context.cursorPosition = caret;
        layout.draw(&painter, context);
    };
    const QSize canvasSize = layout.documentSize().toSize() + QSize(0, 400);
    const auto fullPicture = [&] {
        QImage canvas(canvasSize, QImage::Format_ARGB32);
        draw(canvas, canvas.rect());
        return canvas;
    };
    QRectF asked;
    QObject::connect(&layout, &QAbstractTextDocumentLayout::update, [&](const QRectF& rect) { asked |= rect; });
    const auto paragraphEnd = [&] {
        const QTextBlock block = document.findBlockByNumber(1);
        return block.position() + block.length() - 1;
    };
    QTextCharFormat underline;
    underline.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);

    const auto typeAtTheEnd = [&] {
        QTextCursor cursor(&document);
        cursor.setPosition(paragraphEnd());
        cursor.insertText(u"y"_s);
    };
    // (An edit in the paragraph above would draw this one again too.)
    const auto typeInTheLastParagraph = [&] {
        QTextCursor cursor(&document);
        cursor.setPosition(document.lastBlock().position() + 2);
        cursor.insertText(u"x"_s);
    };

    const struct {
        const char* name;
        std::function<void()> edit;
        bool fromLastLines; // only the paragraph's last lines are drawn again
    } edits[] = {
        // The first edit of the paragraph: no record of how it was drawn yet.
        {"a first letter at the end", typeAtTheEnd, true},
        {"letters at the end", typeAtTheEnd, true},
        {"a letter in the last paragraph", typeInTheLastParagraph, false},
        {"a letter at the end after an edit elsewhere", typeAtTheEnd, true},
        {"a new width",
            [&] {
                document.setTextWidth(600);
                layout.finishLayout();
            },
            false},
        {"a letter at the end at the new width", typeAtTheEnd, true},
        // A new colour leaves every line where it was: only the reported
        // change tells which line to draw.
        {"words coloured in the middle as the first edit after one elsewhere",
            [&] {
                typeInTheLastParagraph();
                QTextCursor cursor(&document);
                cursor.setPosition(paragraph.position() + paragraph.length() / 3);
                cursor.setPosition(cursor.position() + 20, QTextCursor::KeepAnchor);
                QTextCharFormat red;
                red.setForeground(Qt::red);
                cursor.mergeCharFormat(red);
            },
            false},
        {"a word at the end that wraps",
            [&] {
                QTextCursor cursor(&document);
                cursor.setPosition(paragraphEnd());
                cursor.insertText(u" unreasonablylongwordthatmustgotoalineofitsown"_s);
            },
            true},
        {"the end deleted back",
            [&] {
                QTextCursor cursor(&document);
                cursor.setPosition(paragraphEnd());
                cursor.deletePreviousChar();
            },
            true},
        {"a letter in the middle",
            [&] {
                QTextCursor cursor(&document);
                cursor.setPosition(paragraph.position() + paragraph.length() / 2);
                cursor.insertText(u"z"_s);
            },
            false},
        {"a word made bold near the end",
            [&] {
                QTextCursor cursor(&document);
                cursor.setPosition(paragraphEnd() - 12);
                cursor.setPosition(paragraphEnd() - 4, QTextCursor::KeepAnchor);
                QTextCharFormat bold;
                bold.setFontWeight(QFont::Bold);
                cursor.mergeCharFormat(bold);
            },
            true},
        {"an underline put under a word near the end",
            [&] {
                const QTextBlock block = document.findBlockByNumber(1);
                block.layout()->setFormats({{int(block.length()) - 20, 8, underline}});
                document.markContentsDirty(block.position(), block.length());
            },
            true},
        {"the underline taken away",
            [&] {
                const QTextBlock block = document.findBlockByNumber(1);
                block.layout()->setFormats({});
                document.markContentsDirty(block.position(), block.length());
            },
            true},
        {"an underline at the start",
            [&] {
                const QTextBlock block = document.findBlockByNumber(1);
                block.layout()->setFormats({{2, 6, underline}});
                document.markContentsDirty(block.position(), block.length());
            },
            false},
        {"a letter in the last paragraph, the caret put near the paragraph's end",
            [&] {
                typeInTheLastParagraph();
                caret = paragraphEnd() - 30;
            },
            false},
        // The editor's keys are reported from the paragraph's start when the
        // spelling marks the paragraph in the same edit.
        {"a first letter near the end reported as a change of the whole paragraph",
            [&] {
                QTextCursor cursor(&document);
                cursor.beginEditBlock();
                cursor.setPosition(caret);
                cursor.insertText(u"k"_s);
                const QTextBlock block = document.findBlockByNumber(1);
                document.markContentsDirty(block.position(), block.length());
                cursor.endEditBlock();
                caret = -1;
            },
            true},
        {"a letter at the start",
            [&] {
                QTextCursor cursor(&document);
                cursor.setPosition(document.findBlockByNumber(1).position());
                cursor.insertText(u"Q"_s);
            },
            false},
        {"the paragraph's alignment",
            [&] {
                QTextCursor cursor(&document);
                cursor.setPosition(paragraphEnd());
                QTextBlockFormat centred;
                centred.setAlignment(Qt::AlignHCenter);
                cursor.mergeBlockFormat(centred);
            },
            false},
    };
    QImage canvas = fullPicture();
    for (const auto& edit : edits) {
        SCOPED_TRACE(edit.name);
        asked = QRectF();
        edit.edit();
        const QRectF paragraphRect = layout.blockBoundingRect(document.findBlockByNumber(1));
        if (edit.fromLastLines) {
            EXPECT_GT(asked.top(), paragraphRect.top() + paragraphRect.height() / 2);
        }
        draw(canvas, asked.toAlignedRect() & canvas.rect());
        const QImage expected = fullPicture();
        EXPECT_TRUE(canvas == expected);
        canvas = expected;
    }
}

// Frames are not laid out here: a document that gets one goes to Qt's own
// layout, with the handlers and the caret width it had.
TEST(PaperDocumentLayout, ADocumentWithAFrameGoesBackToQtsLayout)
{
    MarkdownTextCore core;
    QTextDocument& document = core.document();
    core.renderMarkdown(u"Text with $x_1$ in it.\n\nMore text."_s, false);
    QAbstractTextDocumentLayout* ours = document.documentLayout();
    ASSERT_NE(qobject_cast<PaperDocumentLayout*>(ours), nullptr);
    ours->setProperty("cursorWidth", 3);
    QTextObjectInterface* mathHandler = ours->handlerForObject(objectType(AttachmentKind::math));
    ASSERT_NE(mathHandler, nullptr);

    QTextCursor cursor(&document);
    cursor.movePosition(QTextCursor::End);
    cursor.insertFrame(QTextFrameFormat());
    ASSERT_TRUE(lumivarka::testing::spinUntil(
        [&] { return qobject_cast<PaperDocumentLayout*>(document.documentLayout()) == nullptr; }));
    QAbstractTextDocumentLayout* qt = document.documentLayout();
    EXPECT_EQ(qt->handlerForObject(objectType(AttachmentKind::math)), mathHandler);
    EXPECT_EQ(qt->property("cursorWidth").toInt(), 3);
    EXPECT_GT(qt->blockBoundingRect(document.firstBlock()).height(), 0);
}

// The editor's own view: the layout is installed, and the caret, clicks and
// paints agree with it.
TEST(PaperDocumentLayout, TheEditorTypesAndClicksThroughIt)
{
    EditorController controller;
    std::unique_ptr<PaperDocument> paper;
    std::unique_ptr<MarkdownTextView> editor;
    ASSERT_NO_FATAL_FAILURE(editortest::showPaperEditor(controller, fixture(u"layout-paper.md"_s), paper, editor));
    PaperColumnTextView* view = editor->textView();
    QTextDocument* document = view->document();
    ASSERT_NE(qobject_cast<PaperDocumentLayout*>(document->documentLayout()), nullptr);
    view->setFocus();

    for (const QString& text : {u"Plants grow"_s, u"The end."_s, u"An empty paragraph"_s}) {
        const QTextCursor found = document->find(text);
        ASSERT_FALSE(found.isNull()) << text.toStdString();
        QTextCursor cursor(document);
        cursor.setPosition(found.selectionStart() + 3);
        view->setTextCursor(cursor);
        const int position = view->textCursor().position();
        const QRect caret = view->cursorRect();
        ASSERT_GT(caret.height(), 0);
        // Back from the caret's place on screen to its position.
        const QTextCursor clicked = view->cursorForPosition(caret.center() + QPoint(1, 0));
        EXPECT_EQ(clicked.position(), position);
    }
    view->moveCursor(QTextCursor::End);
    const int before = textLength(*document);
    QTest::keyClicks(view, u"abc"_s);
    EXPECT_EQ(textLength(*document), before + 3);
    EXPECT_TRUE(document->lastBlock().text().endsWith(u"abc"_s));
    const QRectF lastRect = document->documentLayout()->blockBoundingRect(document->lastBlock());
    EXPECT_LE(lastRect.bottom(), document->documentLayout()->documentSize().height());
}

} // namespace
