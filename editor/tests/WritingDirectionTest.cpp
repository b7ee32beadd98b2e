// A paper's paragraphs keep the direction their own characters give them,
// whether or not the editor fixes the default direction for speed: a paper
// written left-to-right only gets the fixed default, and the first
// right-to-left character, typed or loaded, hands the choice back to the text.

#include "editor/WritingDirection.h"
#include "PaperEditorTesting.h"
#include "editor/MarkdownTextViewCoordinator.h"
#include "editor/PaperColumnTextView.h"
#include "editor/PaperInputs.h"
#include "richtext/TextStorage.h"

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

using namespace lumivarka;
using namespace Qt::StringLiterals;

namespace {

// The direction each paragraph is laid out in, top to bottom.
QList<Qt::LayoutDirection> laidOutDirections(QTextDocument& document)
{
    document.documentLayout()->documentSize(); // lays the whole text out
    QList<Qt::LayoutDirection> directions;
    for (QTextBlock block = document.firstBlock(); block.isValid(); block = block.next()) {
        if (block.length() > 1)
            directions.append(block.layout()->textOption().textDirection());
    }
    return directions;
}

// Typed as a keyboard of that script would: QTest spells only ASCII keys.
void type(QWidget* widget, const QString& text)
{
    for (const QChar character : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(character));
        QApplication::sendEvent(widget, &press);
    }
}

struct OpenCase {
    const char* name;
    QString manuscript;
    Qt::LayoutDirection defaultDirection;
    QList<Qt::LayoutDirection> paragraphs;
};

TEST(WritingDirection, ParagraphsKeepTheirOwnDirectionWhateverTheDefault)
{
    const QList<OpenCase> cases{
        {"left-to-right only", u"Plain prose.\n\nMore *prose* [@key1]."_s, Qt::LeftToRight,
            {Qt::LeftToRight, Qt::LeftToRight}},
        {"a Hebrew paragraph", u"Plain prose.\n\n\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD."_s,
            Qt::LayoutDirectionAuto, {Qt::LeftToRight, Qt::RightToLeft}},
        {"Arabic inside a left-to-right paragraph",
            u"Prose with \u0645\u0631\u062D\u0628\u0627 inside.\n\n\u0645\u0631\u062D\u0628\u0627 first."_s,
            Qt::LayoutDirectionAuto, {Qt::LeftToRight, Qt::RightToLeft}},
        {"an explicit right-to-left mark", u"\u202Bplain\u202C words.\n\nPlain prose."_s, Qt::LayoutDirectionAuto,
            {Qt::LeftToRight, Qt::LeftToRight}},
    };
    for (const OpenCase& row : cases) {
        SCOPED_TRACE(row.name);
        EditorController controller;
        std::unique_ptr<PaperDocument> paper;
        std::unique_ptr<MarkdownTextView> editor;
        editortest::showPaperEditor(controller, row.manuscript, paper, editor);
        QTextDocument& document = *editor->textView()->document();
        EXPECT_EQ(document.defaultTextOption().textDirection(), row.defaultDirection);
        EXPECT_EQ(laidOutDirections(document), row.paragraphs);
    }
}

TEST(WritingDirection, TypedRightToLeftTextHandsTheDirectionBackUntilTheNextLoad)
{
    EditorController controller;
    std::unique_ptr<PaperDocument> paper;
    std::unique_ptr<MarkdownTextView> editor;
    editortest::showPaperEditor(controller, u"Plain prose.\n\nMore prose."_s, paper, editor);
    PaperColumnTextView* text = editor->textView();
    QTextDocument& document = *text->document();
    const QTextOption::WrapMode wrap = document.defaultTextOption().wrapMode();
    ASSERT_EQ(document.defaultTextOption().textDirection(), Qt::LeftToRight);

    // Left-to-right typing leaves the default alone.
    text->setFocus();
    text->setSelection({0, 0});
    type(text, u"Now "_s);
    EXPECT_EQ(document.defaultTextOption().textDirection(), Qt::LeftToRight);

    // A new paragraph typed in Hebrew is laid out right-to-left at once.
    text->setSelection({textLength(document), 0});
    QTest::keyClick(text, Qt::Key_Return);
    type(text, u"\u05E9\u05DC\u05D5\u05DD"_s);
    ASSERT_TRUE(document.lastBlock().text().endsWith(u"\u05E9\u05DC\u05D5\u05DD"_s));
    EXPECT_EQ(document.defaultTextOption().textDirection(), Qt::LayoutDirectionAuto);
    EXPECT_EQ(laidOutDirections(document).last(), Qt::RightToLeft);

    // Deleting it is not enough to fix the default again; a whole new
    // left-to-right text is.
    editor->coordinator()->inputs().loadMarkdown(u"Only left-to-right prose again."_s);
    EXPECT_EQ(document.defaultTextOption().textDirection(), Qt::LeftToRight);
    EXPECT_EQ(laidOutDirections(document), QList<Qt::LayoutDirection>{Qt::LeftToRight});
    // The rest of the default option (the column's wrapping) stays.
    EXPECT_EQ(document.defaultTextOption().wrapMode(), wrap);
}

TEST(WritingDirection, FindsRightToLeftCharactersOnlyInTheGivenRange)
{
    QTextDocument document;
    QTextCursor(&document).insertText(u"abc \u05D0 def\nghi"_s);
    struct Row {
        int from;
        int length;
        bool expected;
    };
    const QList<Row> rows{{0, 4, false}, {0, 5, true}, {4, 1, true}, {5, 20, false}, {-3, 100, true}, {200, 5, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.from << "+" << row.length);
        EXPECT_EQ(WritingDirection::containsRightToLeft(document, row.from, row.length), row.expected);
    }
}

// Which characters hand the direction back: letters of right-to-left
// scripts, also beyond the basic plane, their digits and the invisible
// marks that ask for it; nothing of Latin, Greek, Cyrillic, symbols or
// emoji does.
TEST(WritingDirection, TellsRightToLeftCharactersFromTheRest)
{
    struct Row {
        const char* name;
        QString text;
        bool expected;
    };
    const QList<Row> rows{
        {"latin and punctuation", u"Plain text, \"quoted\" — with (marks) & 1.5%"_s, false},
        {"greek and cyrillic", u"\u03B1\u03B2\u03B3 \u0436\u0437"_s, false},
        {"armenian, just below hebrew", u"\u058F\u0587"_s, false},
        {"emoji beyond the basic plane", u"ok \U0001F600 fine"_s, false},
        {"hebrew letter", u"x\u05D0"_s, true},
        {"arabic letter", u"\u0627"_s, true},
        {"arabic-indic digit", u"\u0660"_s, true},
        {"right-to-left mark", u"a\u200Fb"_s, true},
        {"right-to-left override", u"a\u202Eb"_s, true},
        {"right-to-left isolate", u"a\u2067b"_s, true},
        {"first strong isolate", u"a\u2068b"_s, true},
        {"phoenician letter beyond the basic plane", u"ok \U00010900"_s, true},
        {"adlam letter beyond the basic plane", u"\U0001E900"_s, true},
        {"lone high surrogate at the end", u"ab"_s.append(QChar(0xD802)), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QTextDocument document;
        QTextCursor(&document).insertText(row.text);
        EXPECT_EQ(WritingDirection::containsRightToLeft(document, 0, document.characterCount()), row.expected);
    }
}

} // namespace
