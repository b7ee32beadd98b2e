// The comment badge beside the caret in the real editor, offscreen.

#include "editor/CommentBadge.h"

#include "EditorTesting.h"
#include "document/PaperDocument.h"
#include "editor/CommentHighlights.h"
#include "editor/EditorComments.h"
#include "editor/EditorController.h"
#include "editor/MarkdownTextView.h"
#include "editor/PaperColumnTextView.h"
#include "platform/Unicode.h"

#include <gtest/gtest.h>

#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

namespace lumivarka {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using editortest::spin;

// Every test calls open() first, which builds the paper and then the editor over it. comment()
// then replaces the whole comment list, so a second call drops the comments of the first.
class CommentBadgeTest : public ::testing::Test {
protected:
    void open(const QString& manuscript, QSize size = QSize(900, 700))
    {
        paper = std::make_unique<PaperDocument>(manuscript, PaperSettings{}, FileMap{}, FileMap{});
        editor = std::make_unique<MarkdownTextView>(&controller, MarkdownTextViewInputs::forPaper(*paper));
        editor->resize(size);
        editor->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
        text()->setFocus();
        spin(10ms);
    }

    // Comments over the first occurrence of each passage of the Markdown.
    void comment(const QList<std::pair<QString, QString>>& idsAndPassages)
    {
        const QString markdown = paper->manuscript();
        QList<PaperCommentHighlight> highlights;
        for (const auto& [id, passage] : idsAndPassages) {
            const qsizetype index = markdown.indexOf(passage);
            EXPECT_GE(index, 0);
            // indexOf() counts UTF-16 units, while highlight ranges count Unicode scalars, so the
            // index is converted. For "is" in "Tea is good." both give 4, and the range becomes 4
            // ..< 6.
            const qint64 lower = unicode::scalarOffset(markdown, index);
            highlights.append({id, MarkdownRange{lower, lower + unicode::scalarCount(passage)}});
        }
        // Starting from the current inputs keeps all other settings as they are, so only the
        // comment list changes.
        MarkdownTextViewInputs inputs = editor->inputs();
        inputs.commentHighlights = highlights;
        editor->applyInputs(inputs);
    }

    PaperColumnTextView* text() const { return editor->textView(); }
    CommentBadge* badge() const { return editor->coordinator()->comments().commentBadge(); }
    bool badgeShown() const { return badge() != nullptr && badge()->isVisible(); }

    // Members are destroyed in reverse order, so the editor goes before the paper and the
    // controller it was built with.
    EditorController controller;
    std::unique_ptr<PaperDocument> paper;
    std::unique_ptr<MarkdownTextView> editor;
};

TEST_F(CommentBadgeTest, TheBadgeShowsWhileTheCaretStandsInOrJustAfterAComment)
{
    // "Tea is good." with a comment over "is" (4 ..< 6).
    open(u"Tea is good."_s);
    comment({{u"c1"_s, u"is"_s}});
    struct Row {
        const char* name;
        TextRange selection;
        bool shown;
    };
    // Only the start of the selection decides. {5, 5} starts inside 4 ..< 6 and shows the badge,
    // while {0, 7} covers the whole comment but starts at 0 and does not. The upper end counts for
    // a caret, so 6 still shows it.
    const QList<Row> rows = {
        {"caret before the comment", {3, 0}, false},
        {"caret at its first character", {4, 0}, true},
        {"caret inside it", {5, 0}, true},
        {"caret right after its last character", {6, 0}, true},
        {"caret one further", {7, 0}, false},
        {"selection starting inside it", {5, 5}, true},
        {"selection starting before it", {0, 7}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        text()->setSelection(row.selection);
        EXPECT_EQ(badgeShown(), row.shown);
        if (row.shown && badge() != nullptr) {
            EXPECT_EQ(badge()->identifier(), u"c1"_s);
        }
    }
}

TEST_F(CommentBadgeTest, OverlappingCommentsShowTheirCountAndSortedIds)
{
    open(u"Tea is good for you."_s);
    // In scalars the ranges are 4 ..< 11, 7 ..< 15 and 16 ..< 19. A caret at 8 lies in the first
    // two, and one at 17 only in the last.
    comment({{u"zeta"_s, u"is good"_s}, {u"alpha"_s, u"good for"_s}, {u"mid"_s, u"you"_s}});
    text()->setSelection({8, 0});
    ASSERT_TRUE(badgeShown());
    // "zeta" was handed in first, so this order can only come from sorting.
    EXPECT_EQ(badge()->identifier(), u"alpha,zeta"_s);
    EXPECT_EQ(badge()->text(), u"2"_s);

    text()->setSelection({17, 0});
    ASSERT_TRUE(badgeShown());
    EXPECT_EQ(badge()->identifier(), u"mid"_s);
    EXPECT_EQ(badge()->text(), QString()) << "one comment: no count";
    EXPECT_EQ(badge()->toolTip(), u"Show this comment in Review"_s);
}

TEST_F(CommentBadgeTest, EveryClickAsksForTheCommentsAgainWithAFreshToken)
{
    open(u"Tea is good."_s);
    comment({{u"c1"_s, u"Tea"_s}, {u"c2"_s, u"Tea is"_s}});
    text()->setSelection({1, 0});
    ASSERT_TRUE(badgeShown());
    QSignalSpy reveals(&controller, &EditorController::commentRevealChanged);

    QTest::mouseClick(badge(), Qt::LeftButton);
    ASSERT_EQ(reveals.count(), 1);
    // A copy, because the next click puts a new reveal in the controller.
    const CommentReveal first = *controller.commentReveal();
    QTest::mouseClick(badge(), Qt::LeftButton);
    ASSERT_EQ(reveals.count(), 2);
    const CommentReveal second = *controller.commentReveal();

    EXPECT_EQ(first.ids, (QSet<QString>{u"c1"_s, u"c2"_s}));
    EXPECT_EQ(second.ids, first.ids);
    // The ids are equal for both clicks, so the token alone tells a repeated request from the one
    // before.
    EXPECT_NE(second.token, first.token);
    EXPECT_FALSE(first.token.isNull());
}

TEST_F(CommentBadgeTest, TheBadgeSitsInTheRightMarginBesideTheCaretLine)
{
    struct Row {
        const char* name;
        QSize size;
    };
    for (const Row& row : {Row{"wide window", QSize(1200, 600)}, Row{"narrow window", QSize(420, 600)}}) {
        SCOPED_TRACE(row.name);
        open(u"First line.\n\nSecond line with a comment.\n\nThird line."_s, row.size);
        comment({{u"c1"_s, u"comment"_s}});
        // The caret counts positions in the editor's text, so the passage is looked up there and
        // not in the Markdown.
        const int caret = text()->document()->toPlainText().indexOf(u"comment"_s) + 2;
        text()->setSelection({caret, 0});
        ASSERT_TRUE(badgeShown());

        const QRect viewport = text()->viewport()->geometry();
        const int side = int(std::round(text()->textInset().x()));
        // QRect::right() is the last pixel inside the rectangle, hence the + 1 to get the edge
        // itself.
        const int textRight = viewport.right() + 1 + side;
        const QRect frame = badge()->geometry();
        // The badge stands 8 pixels right of the viewport unless the margin is too narrow. With
        // the viewport's edge at 500 and a badge 20 wide, a margin of 40 gives min(516, 508) =
        // 508, and a margin of 20 gives min(496, 508) = 496.
        EXPECT_EQ(frame.x(), std::min(textRight - frame.width() - 4, viewport.right() + 1 + 8));
        EXPECT_LE(frame.right() + 1, textRight - 4) << "never against the view's edge";

        QTextCursor cursor(text()->document());
        cursor.setPosition(caret);
        // cursorRect() answers in viewport coordinates, so it is moved by the viewport's position
        // to compare with the badge's geometry.
        const QRect line = text()->cursorRect(cursor).translated(text()->viewport()->pos());
        EXPECT_LE(std::abs(frame.center().y() - line.center().y()), 1);
        // The editor has to go first. Otherwise the next open() would replace the paper while the
        // old editor still stands on it.
        editor.reset();
        paper.reset();
    }
}

TEST_F(CommentBadgeTest, TheBadgeScrollsWithItsLineAndHidesWithoutComments)
{
    QString manuscript;
    for (int i = 0; i < 80; ++i)
        manuscript += u"Paragraph %1 of the long text.\n\n"_s.arg(i);
    manuscript += u"The commented end."_s;
    open(manuscript, QSize(800, 400));
    comment({{u"c1"_s, u"commented"_s}});
    const int caret = text()->document()->toPlainText().indexOf(u"commented"_s) + 1;
    text()->setSelection({caret, 0});
    QScrollBar* scroll = text()->verticalScrollBar();
    scroll->setValue(scroll->maximum());
    spin(20ms);
    ASSERT_TRUE(badgeShown());
    const int y = badge()->y();

    scroll->setValue(scroll->value() - 30);
    // Scrolling back by 30 moves the content down by 30. There is no spin() in between, so the
    // badge has to move within the scroll call itself.
    EXPECT_EQ(badge()->y(), y + 30);
    EXPECT_TRUE(badgeShown());
    scroll->setValue(0);
    EXPECT_FALSE(badgeShown()) << "its line scrolled out of sight";
    scroll->setValue(scroll->maximum());
    EXPECT_TRUE(badgeShown());

    comment({});
    EXPECT_FALSE(badgeShown()) << "hidden, not removed";
    EXPECT_NE(badge(), nullptr);
}

} // namespace
} // namespace lumivarka
