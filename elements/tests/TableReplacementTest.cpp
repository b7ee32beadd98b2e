// A table put in the place of another, as a fill or a run's refresh puts
// it: the text's registry gives the old table up once no character names
// it, the undo step that took it out keeps it for undo and redo, and what is
// written stays what it was.

#include "ElementsFixture.h"
#include "elements/TableHandlers.h"
#include "richtext/CodeRunIndex.h"
#include "richtext/MarkdownRichText.h"
#include "richtext/TableTextAttachment.h"
#include "richtext/TextAttributes.h"

#include <QUndoStack>

namespace lumivarka {
namespace {

using namespace Qt::StringLiterals;

class TableReplacementTest : public elementstest::ElementsFixture {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(open(u"Intro.\n\n| a | b |\n| --- | --- |\n| 1 | 2 |\n\nEnd."_s)); }

    int tablePosition() const
    {
        const QList<int> positions = positionsOf(AttachmentKind::table);
        return positions.size() == 1 ? positions.first() : -1;
    }
    AttachmentID tableID() const { return attachmentID(characterFormatAt(document(), tablePosition())).value_or(0); }
    std::shared_ptr<TableTextAttachment> table() const { return attachmentAt<TableTextAttachment>(tablePosition()); }
    AttachmentRegistry& registry() const { return AttachmentRegistry::of(document()); }
    // Settles, then has the index of the text's code runs read the text as
    // it is: its last reading holds the tables that stood then.
    void settleAndIndex()
    {
        settle();
        CodeRunIndex::of(document()).current();
    }
};

TEST_F(TableReplacementTest, TheOldTableIsGivenUpAndUndoAndRedoStillBringBothBack)
{
    const QString before = MarkdownRichText::markdown(document());
    const PaperTable filled{{{u"x"_s, u"y"_s}, {u"3"_s, u"4"_s}, {u"5"_s, u"6"_s}}};
    const TableSource source{u"python"_s, u"df"_s};
    TableHandlers handlers(coordinator());

    const AttachmentID oldID = tableID();
    std::weak_ptr<TableTextAttachment> old = table();
    ASSERT_TRUE(handlers.replaceTableAttachment(old.lock(), filled, source, true));
    settle();
    ASSERT_EQ(table()->table.rows, filled.rows);
    EXPECT_EQ(registry().attachment(oldID), nullptr);
    EXPECT_FALSE(old.expired()) << "the undo step holds the table it took out";
    // The character names its table; the rows are the table's alone.
    EXPECT_EQ(stringAttribute(characterFormatAt(document(), tablePosition()), TextAttribute::paperTableData),
        std::optional<QString>(QString()));
    const QString after = MarkdownRichText::markdown(document());
    EXPECT_TRUE(
        after.contains(u"<!-- lumivarka-table: python df -->\n| x | y |\n| --- | --- |\n| 3 | 4 |\n| 5 | 6 |"_s))
        << qPrintable(after);
    waitForSync();
    EXPECT_EQ(paper->manuscript(), after);

    // Each side comes back registered anew, its rows as they were.
    const AttachmentID filledID = tableID();
    text()->undoRecorder().undo();
    settle();
    EXPECT_EQ(table(), old.lock());
    EXPECT_NE(tableID(), oldID);
    EXPECT_EQ(MarkdownRichText::markdown(document()), before);
    EXPECT_EQ(registry().attachment(filledID), nullptr);
    text()->undoRecorder().redo();
    settle();
    EXPECT_EQ(table()->table.rows, filled.rows);
    EXPECT_EQ(MarkdownRichText::markdown(document()), after);
    waitForSync();
    EXPECT_EQ(paper->manuscript(), after);

    // Once no step holds the old table, nothing does.
    text()->undoRecorder().removeAllActions();
    settleAndIndex();
    EXPECT_TRUE(old.expired());
}

TEST_F(TableReplacementTest, ARefreshWithoutAStepLetsTheOldTableGo)
{
    TableHandlers handlers(coordinator());
    const int steps = text()->undoRecorder().undoStack()->count();
    for (int run = 0; run < 3; ++run) {
        const AttachmentID oldID = tableID();
        std::weak_ptr<TableTextAttachment> old = table();
        const PaperTable rows{{{u"n"_s}, {QString::number(run)}}};
        ASSERT_TRUE(handlers.replaceTableAttachment(old.lock(), rows, TableSource{u"r"_s, u"n"_s}, false));
        settleAndIndex();
        EXPECT_EQ(table()->table.rows, rows.rows) << run;
        EXPECT_EQ(registry().attachment(oldID), nullptr) << run;
        EXPECT_TRUE(old.expired()) << run;
    }
    EXPECT_EQ(text()->undoRecorder().undoStack()->count(), steps);
    EXPECT_TRUE(MarkdownRichText::markdown(document()).contains(u"| n |\n| --- |\n| 2 |"_s));
}

TEST_F(TableReplacementTest, ADeletedTableIsGivenUpWhileItsStepKeepsIt)
{
    const QString before = MarkdownRichText::markdown(document());
    const AttachmentID id = tableID();
    std::weak_ptr<TableTextAttachment> deleted = table();
    const int position = tablePosition();
    text()->undoRecorder().recordEdit(position, position + 1, [&] {
        QTextCursor cursor(&document());
        cursor.setPosition(position);
        cursor.setPosition(position + 1, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    });
    settle();
    ASSERT_EQ(tablePosition(), -1);
    EXPECT_EQ(registry().attachment(id), nullptr);
    ASSERT_FALSE(deleted.expired());

    text()->undoRecorder().undo();
    settle();
    EXPECT_EQ(table(), deleted.lock());
    EXPECT_EQ(MarkdownRichText::markdown(document()), before);
}

} // namespace
} // namespace lumivarka
