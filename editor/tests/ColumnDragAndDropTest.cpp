// Drag and drop on a real column view: block elements moving inside the text
// (abstracts staying first), and image files and image data dropped in.

#include "EditorTesting.h"
#include "PaperEditorTesting.h"
#include "document/PaperDocument.h"
#include "editor/BlockElements.h"
#include "editor/BlockInsertionProvider.h"
#include "editor/EditorController.h"
#include "editor/MarkdownTextView.h"
#include "editor/MarkdownTextViewCoordinator.h"
#include "editor/PaperColumnTextView.h"
#include "editor/TextUndoRecorder.h"
#include "richtext/MarkdownRichText.h"

#include <gtest/gtest.h>

#include <QDrag>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

namespace lumivarka {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using editortest::spin;

constexpr QChar object(0xFFFC);

class ColumnDragAndDropTest : public ::testing::Test {
protected:
    // `pattern` as in EditorTesting.h: F figure, A abstract, "\n" a paragraph end.
    void open(const QString& pattern)
    {
        ASSERT_NO_FATAL_FAILURE(editortest::showPaperEditor(controller, QString(), paper, editor));
        ASSERT_TRUE(coordinator()->replaceProgrammatically(0, 0, editortest::styledFromPattern(pattern)));
        text()->undoRecorder().removeAllActions();
        m_figureInsertion = controller.providers().add<BlockInsertionProvider>(m_figures);
        spin(10ms);
    }

    PaperColumnTextView* text() const { return editor->textView(); }
    MarkdownTextViewCoordinator* coordinator() const { return editor->coordinator(); }
    QString plainText() const { return text()->document()->toPlainText(); }
    // The text with element characters spelled as their pattern letters.
    QString pattern() const
    {
        QString spelled;
        const QString plain = plainText();
        for (int i = 0; i < plain.size(); ++i) {
            if (plain[i] != object)
                spelled += plain[i];
            else if (isAbstractAt(i))
                spelled += u'A';
            else
                spelled += u'F';
        }
        return spelled;
    }
    bool isAbstractAt(int index) const
    {
        return std::dynamic_pointer_cast<AbstractTextAttachment>(blockAttachment(*text()->document(), index))
            != nullptr;
    }
    QPoint pointAt(int position) const
    {
        QTextCursor cursor(text()->document());
        cursor.setPosition(position);
        return text()->cursorRect(cursor).center();
    }

    // Enters, hovers and drops `data` at `position`; answers whether the drop
    // was accepted.
    bool drag(QMimeData& data, int position, Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction)
    {
        const QPoint point = pointAt(position);
        QDragEnterEvent enter(point, actions, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(text()->viewport(), &enter);
        QDragMoveEvent move(point, actions, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(text()->viewport(), &move);
        hoverAction = move.isAccepted() ? std::optional(move.dropAction()) : std::nullopt;
        ruleShownWhileHovering = text()->blockDropRule() != nullptr && text()->blockDropRule()->isVisible();
        caretWhileHovering = text()->selection();
        QDropEvent drop(QPointF(point), actions, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(text()->viewport(), &drop);
        return drop.isAccepted();
    }

    bool dragBlock(int blockIndex, int position)
    {
        text()->draggingBlockAttachment = blockAttachment(*text()->document(), blockIndex);
        QMimeData data;
        data.setData(PaperColumnTextView::blockElementDragType(), QByteArray());
        const bool accepted = drag(data, position, Qt::MoveAction);
        text()->draggingBlockAttachment.reset();
        return accepted;
    }

    QUrl makeFile(const QString& name, qint64 size)
    {
        QFile file(folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("img");
        EXPECT_TRUE(file.resize(size));
        return QUrl::fromLocalFile(file.fileName());
    }

    struct Inserted {
        QByteArray data;
        QString extension;
    };

    // The figure insertion of the element layer: a figure at the selection,
    // remembering what it was given.
    class FigureInsertion final : public BlockInsertionProvider {
    public:
        explicit FigureInsertion(ColumnDragAndDropTest& test)
            : m_test(test)
        {
        }
        void insertFigure(const QString&, const QString&, const std::optional<QByteArray>&) override { }
        bool insertImageData(const QByteArray& data, const QString& extension, const QString&) override
        {
            m_test.inserted.append({data, extension});
            const int at = m_test.text()->selection().location;
            return m_test.coordinator()->replaceProgrammatically(at, 0, editortest::styledFromPattern(u"F\n"_s));
        }
        void insertCodeBlock(ComputeLanguage) override { }
        void insertTable() override { }

    private:
        ColumnDragAndDropTest& m_test;
    };

    EditorController controller;
    std::unique_ptr<PaperDocument> paper;
    std::unique_ptr<MarkdownTextView> editor;
    QTemporaryDir folder;
    QList<Inserted> inserted;
    std::optional<Qt::DropAction> hoverAction;
    bool ruleShownWhileHovering = false;
    TextRange caretWhileHovering;
    FigureInsertion m_figures{*this};
    ProviderRegistration m_figureInsertion;
};

TEST_F(ColumnDragAndDropTest, DraggingABlockMovesItToTheDropPoint)
{
    open(u"ab\nF\ngh\nef"_s);
    const auto figure = blockAttachment(*text()->document(), 3);

    EXPECT_TRUE(dragBlock(3, 8));
    EXPECT_EQ(hoverAction, Qt::MoveAction);
    EXPECT_TRUE(ruleShownWhileHovering);
    EXPECT_EQ(caretWhileHovering, (TextRange{8, 0})) << "the caret marks the drop point";
    EXPECT_FALSE(text()->blockDropRule()->isVisible()) << "the rule goes with the drop";
    EXPECT_EQ(pattern(), u"ab\ngh\nF\nef"_s);
    EXPECT_EQ(blockAttachment(*text()->document(), 6), figure) << "the same element moved";
    EXPECT_EQ(text()->selection(), (TextRange{6, 0}));

    text()->undoRecorder().undo();
    EXPECT_EQ(pattern(), u"ab\nF\ngh\nef"_s);
}

TEST_F(ColumnDragAndDropTest, ABlockDroppedInsideBodyTextSplitsIt)
{
    open(u"F\nbody text\nend"_s);
    // "end" starts at 12; a drop between its "e" and "nd" splits the line.
    EXPECT_TRUE(dragBlock(0, 13));
    EXPECT_EQ(pattern(), u"body text\ne\nF\nnd"_s);
}

TEST_F(ColumnDragAndDropTest, AbstractsStayFirstAndOtherBlocksAfterThem)
{
    open(u"A\nA\nab\nF\ngh"_s);
    const auto first = blockAttachment(*text()->document(), 0);

    // A figure dragged onto the abstracts lands right after them.
    EXPECT_TRUE(dragBlock(7, 0));
    EXPECT_EQ(caretWhileHovering, (TextRange{4, 0}));
    EXPECT_EQ(pattern(), u"A\nA\nF\nab\ngh"_s);

    // An abstract dragged below the body lands at the end of the abstracts.
    EXPECT_TRUE(dragBlock(0, 10));
    EXPECT_EQ(caretWhileHovering, (TextRange{4, 0}));
    EXPECT_EQ(pattern(), u"A\nA\nF\nab\ngh"_s);
    EXPECT_EQ(blockAttachment(*text()->document(), 2), first) << "the abstracts changed places";
}

TEST_F(ColumnDragAndDropTest, ABlockDragFromElsewhereIsNoMoveHere)
{
    open(u"ab\nF\ngh"_s);
    const QString before = plainText();
    QMimeData data;
    data.setData(PaperColumnTextView::blockElementDragType(), QByteArray());
    // No block drag runs in this view.
    EXPECT_FALSE(drag(data, 6));
    EXPECT_NE(hoverAction, Qt::MoveAction);
    EXPECT_FALSE(ruleShownWhileHovering);
    EXPECT_EQ(plainText(), before);

    // A drag whose block was released meanwhile fails.
    auto gone = std::make_shared<FigureTextAttachment>();
    text()->draggingBlockAttachment = gone;
    gone.reset();
    EXPECT_FALSE(drag(data, 6));
    EXPECT_EQ(plainText(), before);
}

TEST_F(ColumnDragAndDropTest, DroppedImageFilesAreOfferedInOrderAndTooLargeOnesRefused)
{
    open(u"A\nbody text"_s);
    const qint64 mebibyte = 1024 * 1024;
    QMimeData data;
    data.setUrls({makeFile(u"one.png"_s, 5), makeFile(u"huge.png"_s, 65 * mebibyte), makeFile(u"notes.txt"_s, 5),
        makeFile(u"two.JPG"_s, 6)});

    // Dropped onto the abstract: the figures go right after it.
    EXPECT_TRUE(drag(data, 0));
    EXPECT_EQ(hoverAction, Qt::CopyAction);
    EXPECT_FALSE(ruleShownWhileHovering);
    ASSERT_EQ(inserted.size(), 2) << "the 65 MiB file is refused, the text file is not an image";
    EXPECT_EQ(inserted[0].data.size(), 5);
    EXPECT_EQ(inserted[0].extension, u"png"_s);
    EXPECT_EQ(inserted[1].data.size(), 6);
    EXPECT_EQ(inserted[1].extension, u"jpg"_s);
    EXPECT_EQ(pattern(), u"A\nF\nF\nbody text"_s);
}

TEST_F(ColumnDragAndDropTest, ADropOfOnlyATooLargeImageFails)
{
    open(u"body"_s);
    QMimeData data;
    data.setUrls({makeFile(u"huge.png"_s, 65 * 1024 * 1024)});
    EXPECT_FALSE(drag(data, 2));
    EXPECT_TRUE(inserted.isEmpty());
    EXPECT_EQ(plainText(), u"body"_s);
}

TEST_F(ColumnDragAndDropTest, ImageDataIsInsertedAsPNG)
{
    open(u"ab\ngh"_s);
    QImage image(4, 3, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QMimeData data;
    data.setImageData(image);
    EXPECT_TRUE(drag(data, 3));
    ASSERT_EQ(inserted.size(), 1);
    EXPECT_EQ(inserted[0].extension, u"png"_s);
    EXPECT_TRUE(inserted[0].data.startsWith("\x89PNG"));
    EXPECT_EQ(QImage::fromData(inserted[0].data, "PNG").size(), QSize(4, 3));
    EXPECT_EQ(pattern(), u"ab\nF\ngh"_s);
}

TEST_F(ColumnDragAndDropTest, ANonImageFileIsLeftToTheTextView)
{
    open(u"ab"_s);
    QMimeData data;
    data.setUrls({makeFile(u"notes.txt"_s, 5)});
    drag(data, 1);
    EXPECT_TRUE(inserted.isEmpty());
    // The text view may insert the file's address as text, which can hold an
    // "F" of its own: look for element characters, not pattern letters.
    EXPECT_FALSE(plainText().contains(object)) << plainText().toStdString();
}

TEST_F(ColumnDragAndDropTest, TextDroppedIntoKeptSourceBecomesSource)
{
    // A fence of a language with no code cell is shown as its Markdown source.
    const QString manuscript = u"Intro\n\n```js\nlet a = 1;\n```"_s;
    ASSERT_NO_FATAL_FAILURE(editortest::showPaperEditor(controller, manuscript, paper, editor));
    spin(10ms);
    QMimeData data;
    data.setHtml(u"<p><b>Bold</b> text</p><p>next</p>"_s);
    data.setText(u"Bold text\nnext"_s);
    EXPECT_TRUE(drag(data, int(plainText().indexOf(u"1;"_s)) + 2));
    EXPECT_EQ(MarkdownRichText::markdown(*text()->document()), u"Intro\n\n```js\nlet a = 1;Bold text\nnext\n```"_s);
    // One paragraph, its lines parted as the source's own are: as it reads back.
    EXPECT_EQ(text()->document()->lastBlock().text(), u"```js\u2028let a = 1;Bold text\u2028next\u2028```"_s);
}

TEST_F(ColumnDragAndDropTest, APressInASelectionHoldingABlockStartsNoTextDrag)
{
    struct Row {
        const char* name;
        QString pattern;
        bool keepsSelection; // kept: the text edit may drag it
    };
    // T a table, c an inline chip.
    const Row rows[] = {
        {"selection with a table", u"ab\nT\ngh"_s, false},
        {"plain text with an inline chip", u"ab c gh"_s, true},
    };
    for (const Row& row : rows) {
        open(row.pattern);
        const TextRange all{0, textLength(*text()->document())};
        text()->setSelection(all);
        QTest::mousePress(text()->viewport(), Qt::LeftButton, {}, pointAt(1));
        EXPECT_EQ(text()->selection() == all, row.keepsSelection) << row.name;
        QTest::mouseRelease(text()->viewport(), Qt::LeftButton, {}, pointAt(1));
        editor.reset();
    }
}

} // namespace
} // namespace lumivarka
