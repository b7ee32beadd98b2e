// Repairing ordered lists after an edit, in a real editor: which lists an
// edit reaches, one undo step per list, and the caret kept in front of its
// character while the markers before it change width.

#include "EditorTesting.h"
#include "PaperEditorTesting.h"
#include "document/PaperDocument.h"
#include "editor/EditorController.h"
#include "editor/ListEditing.h"
#include "editor/MarkdownTextView.h"
#include "editor/PaperColumnTextView.h"
#include "editor/TextUndoRecorder.h"
#include "richtext/StyledText.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QTextDocument>
#include <QUndoStack>

namespace lumivarka {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using editortest::spin;

class ListRenumberingTest : public ::testing::Test {
protected:
    void open(const QString& manuscript)
    {
        editor.reset();
        paper.reset();
        ASSERT_NO_FATAL_FAILURE(editortest::showPaperEditor(controller, manuscript, paper, editor));
        spin(10ms);
    }
    PaperColumnTextView* text() const { return editor->textView(); }
    MarkdownTextViewCoordinator* coordinator() const { return editor->coordinator(); }
    QString plainText() const { return text()->document()->toPlainText(); }
    int steps() const { return text()->undoRecorder().undoStack()->count(); }
    // Rewrites a marker's number behind the editor's back (an edit of its
    // own repairs nothing).
    void breakMarker(const QString& marker, const QString& wrong)
    {
        const int at = int(plainText().lastIndexOf(marker + u'\t'));
        ASSERT_GE(at, 0) << marker.toStdString();
        // The marker's own attributes (the list kind among them) stay.
        const AttributeSet attributes = attributesAt(*text()->document(), at);
        ASSERT_TRUE(coordinator()->replaceProgrammatically(
            at, int(marker.size()) - 1, StyledText(wrong, attributes.character, attributes.paragraph)));
    }

    EditorController controller;
    std::unique_ptr<PaperDocument> paper;
    std::unique_ptr<MarkdownTextView> editor;
};

TEST_F(ListRenumberingTest, AnEditRepairsTheListsItReaches)
{
    struct Row {
        const char* name;
        QString manuscript;
        QList<std::pair<QString, QString>> broken; // marker -> wrong number
        QString editFrom; // the edit starts at this text ...
        QString editTo; // ... and ends at this one (empty: where it starts)
        bool repaired;
    };
    const Row rows[] = {
        {"the list at the edit", u"1. a\n2. b\n3. c"_s, {{u"3."_s, u"9"_s}}, u"b"_s, {}, true},
        {"the list right after the edited paragraph", u"Intro\n\n1. a\n2. b"_s, {{u"2."_s, u"7"_s}}, u"Intro"_s,
            u"ro"_s, true},
        {"a list further down is not reached", u"Intro\n\nMiddle\n\n1. a\n2. b"_s, {{u"2."_s, u"7"_s}}, u"Intro"_s,
            u"ro"_s, false},
        {"two probes in one list repair it once", u"1. a\n2. b\n3. c"_s, {{u"2."_s, u"5"_s}, {u"3."_s, u"6"_s}}, u"a"_s,
            u"c"_s, true},
        {"bullets are no ordered list", u"- a\n- b"_s, {}, u"a"_s, {}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        open(row.manuscript);
        const QString intact = plainText();
        for (const auto& [marker, wrong] : row.broken)
            breakMarker(marker, wrong);
        const QString broken = plainText();
        const int from = int(plainText().indexOf(row.editFrom));
        const int to = row.editTo.isEmpty() ? from : int(plainText().indexOf(row.editTo, from));
        const int before = steps();

        coordinator()->lists().renumberListsAroundEdit(from, to - from);

        EXPECT_EQ(plainText(), row.repaired ? intact : broken);
        EXPECT_EQ(steps(), before + (row.repaired ? 1 : 0));
        if (row.repaired) {
            text()->undoRecorder().undo();
            EXPECT_EQ(plainText(), broken) << "one step brings the old markers back";
        }
    }
}

TEST_F(ListRenumberingTest, TheCaretStaysBeforeItsCharacterWhenAMarkerGrows)
{
    QStringList items;
    for (int i = 1; i <= 10; ++i)
        items.append(QString::number(i) + u". item"_s + QChar(u'a' + i - 1));
    open(items.join(u'\n'));
    breakMarker(u"10."_s, u"9"_s);
    const int caret = int(plainText().indexOf(u"itemj"_s));
    text()->setSelection({caret, 0});

    coordinator()->lists().renumberListsAroundEdit(caret, 0);

    EXPECT_TRUE(plainText().endsWith(u"10.\titemj"_s));
    EXPECT_EQ(text()->selection(), (TextRange{caret + 1, 0}));
}

} // namespace
} // namespace lumivarka
