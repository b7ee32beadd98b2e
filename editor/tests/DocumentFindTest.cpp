// Find in the whole paper: matching without case and diacritics, the
// matches inside block elements and their order, and stepping through them
// in a real editor, into a code cell's own editor and back.

#include "editor/DocumentFind.h"

#include "EditorTesting.h"
#include "PaperEditorTesting.h"
#include "document/PaperDocument.h"
#include "editor/BlockElements.h"
#include "editor/EditorController.h"
#include "editor/EditorFind.h"
#include "editor/ElementViewHost.h"
#include "editor/MarkdownTextView.h"
#include "editor/PaperColumnTextView.h"
#include "richtext/CodeBlockTextAttachment.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextDocument>

namespace lumivarka {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using editortest::spin;
using Kind = EditorFindMatch::Kind;

// The expected ranges are {location, length} in UTF-16 units of the text as given, not of a folded
// copy, so they stay right where folding changes the length.
TEST(DocumentFindTest, OccurrencesIgnoreCaseAndDiacriticsAndNeverOverlap)
{
    struct Row {
        const char* name;
        QString text;
        QString query;
        QList<TextRange> expected;
    };
    // The row with combining marks has eight units before the exclamation mark: six letters and
    // two marks. The six-letter query takes {0, 8}, because the mark behind the last e belongs to
    // the match. In "aaaaa" the search for "aa" goes on behind a hit, giving 0 and 2 and leaving
    // the fifth letter. The emoji fills units 0 and 1 and the space unit 2, so É is at 3.
    const Row rows[] = {
        {"any case", u"Alpha alpha ALPHA"_s, u"alpha"_s, {{0, 5}, {6, 5}, {12, 5}}},
        {"precomposed accents", u"Le Résumé"_s, u"resume"_s, {{3, 6}}},
        {"accents in the query", u"resume"_s, u"RÉSUMÉ"_s, {{0, 6}}},
        {"combining marks go with their letter", u"Re\u0301sume\u0301!"_s, u"resume"_s, {{0, 8}}},
        {"a mark in the middle is inside", u"cafe\u0301s"_s, u"cafes"_s, {{0, 6}}},
        {"one character at every position", u"aaa"_s, u"a"_s, {{0, 1}, {1, 1}, {2, 1}}},
        {"no overlaps", u"aaaaa"_s, u"aa"_s, {{0, 2}, {2, 2}}},
        {"positions after a surrogate pair", u"\U0001F600 É"_s, u"e"_s, {{3, 1}}},
        {"object characters are text", u"a\uFFFCb"_s, u"\uFFFCb"_s, {{1, 2}}},
        {"empty query", u"text"_s, QString(), {}},
        {"no match", u"text"_s, u"texts"_s, {}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(findOccurrences(row.text, row.query), row.expected) << row.name;
    // The yes-or-no form treats an empty query as contained nowhere, unlike QString::contains,
    // which finds an empty string in any text.
    EXPECT_TRUE(containsIgnoringCaseAndDiacritics(u"Ça va"_s, u"CA"_s));
    EXPECT_FALSE(containsIgnoringCaseAndDiacritics(u"Ça va"_s, QString()));
}

TEST(DocumentFindTest, TheNextMatchFollowsTheCaretOrTheLastChoice)
{
    const auto at = [](int location, Kind kind, int inner = 0) {
        return EditorFindMatch{location, kind, nullptr, {inner, 1}};
    };
    // Two code matches share location 10, since both lie in the same cell. A caret position cannot
    // tell them apart; only the index of the last choice can.
    const QList<EditorFindMatch> matches{
        at(5, Kind::prose), at(10, Kind::code, 0), at(10, Kind::code, 4), at(20, Kind::prose)};
    struct Row {
        const char* name;
        int caret;
        std::optional<qsizetype> last;
        std::optional<FindDirection> direction;
        qsizetype expected;
    };
    // A direction searches strictly past the caret: with the caret at 5, next gives index 1, not
    // 0. Without a direction the match at the caret counts and the last choice 3 is ignored. After
    // a prose match the caret must still be at it: at 15 with last 0, next gives 3, where
    // continuing would give 1. After a code match the caret may be elsewhere, so caret 0 and last
    // 1 give 2. Index 7 is past the four matches, so the search starts from the caret.
    const Row rows[] = {
        {"next from the caret", 0, std::nullopt, FindDirection::next, 0},
        {"next skips a match at the caret", 5, std::nullopt, FindDirection::next, 1},
        {"next after the last match wraps", 25, std::nullopt, FindDirection::next, 0},
        {"previous takes the last before the caret", 25, std::nullopt, FindDirection::previous, 3},
        {"previous before the first wraps", 0, std::nullopt, FindDirection::previous, 3},
        {"no direction takes the match at the caret", 10, 3, std::nullopt, 1},
        {"continues while the caret is at the last match", 5, 0, FindDirection::next, 1},
        {"continues inside a code cell", 0, 1, FindDirection::next, 2},
        {"continues backwards, wrapping", 5, 0, FindDirection::previous, 3},
        {"a click elsewhere restarts from it", 15, 0, FindDirection::next, 3},
        {"an index from a longer list is forgotten", 0, 7, FindDirection::next, 0},
    };
    for (const Row& row : rows)
        EXPECT_EQ(chooseFindMatch(matches, row.caret, row.last, row.direction), row.expected) << row.name;
}

// A code cell's own editor, as find sees it.
class FakeCodeView final : public QPlainTextEdit, public ElementFindTarget {
public:
    explicit FakeCodeView(const QString& source) { setPlainText(source); }
    QString findableText() const override { return toPlainText(); }
    bool revealFindRange(TextRange range) override
    {
        // A range past the end of the source is refused and the cursor stays as it was; an end
        // equal to the size is still a valid match.
        if (range.end() > toPlainText().size())
            return false;
        QTextCursor cursor(document());
        cursor.setPosition(range.location);
        cursor.setPosition(range.end(), QTextCursor::KeepAnchor);
        setTextCursor(cursor);
        return true;
    }
    QWidget* findFocusWidget() const override { return const_cast<FakeCodeView*>(this); }
};

class DocumentFindEditorTest : public ::testing::Test {
protected:
    void open(const QString& manuscript)
    {
        ASSERT_NO_FATAL_FAILURE(editortest::showPaperEditor(controller, manuscript, paper, editor));
        text()->setFocus();
        spin(10ms);
    }
    PaperColumnTextView* text() const { return editor->textView(); }
    MarkdownTextViewCoordinator* coordinator() const { return editor->coordinator(); }
    // Tries the text position by position and returns the first code cell, or null if there is
    // none. The cast also gives null at other blocks, so those are passed over.
    std::shared_ptr<CodeBlockTextAttachment> codeCell() const
    {
        const QString plain = text()->document()->toPlainText();
        for (qsizetype i = 0; i < plain.size(); ++i) {
            if (auto cell
                = std::dynamic_pointer_cast<CodeBlockTextAttachment>(blockAttachment(*text()->document(), int(i))))
                return cell;
        }
        return nullptr;
    }

    // Members are destroyed in reverse order, so the editor goes before the paper and the
    // controller it was shown with.
    EditorController controller;
    std::unique_ptr<PaperDocument> paper;
    std::unique_ptr<MarkdownTextView> editor;
};

// Holds the word once each in the abstract, the prose, the figure caption, the table and the last
// paragraph, and twice in the code. The table's caption lacks it, so the table gives a single
// match. These seven become eight once the test sets the cell's output.
const QString wholePaper = u"<!-- lumivarka-abstract: en -->\n"
                           "## Abstract\n\n"
                           "A résumé of the work.\n\n"
                           "# Intro\n\n"
                           "The RESUME here.\n\n"
                           "![A Résumé figure](media/fig.png)\n\n"
                           "<!-- lumivarka-caption: Plain table -->\n"
                           "| Name |\n|---|\n| resumé |\n\n"
                           "```python\nresume = 1\nprint(resume)\n```\n\n"
                           "Last resume."_s;

TEST_F(DocumentFindEditorTest, MatchesCoverProseCaptionsCellsCodeAndAbstractsInTextOrder)
{
    open(wholePaper);
    // The cell's output names the query too: the element comes first at
    // the cell, then its source's matches.
    codeCell()->outputText = u"Resume: 1"_s;
    const QList<EditorFindMatch> matches = coordinator()->find().findMatches(u"resume"_s);
    QList<Kind> kinds;
    for (const EditorFindMatch& match : matches)
        kinds.append(match.kind);
    EXPECT_EQ(kinds,
        (QList<Kind>{Kind::abstract, Kind::prose, Kind::element, Kind::element, Kind::element, Kind::code, Kind::code,
            Kind::prose}));
    ASSERT_EQ(matches.size(), 8);
    // Ranges count from the start of the text they lie in. In the abstract, "A " puts the word at
    // 2. In the code, the first line and its line break take 11 units and "print(" six more, which
    // gives 17.
    EXPECT_EQ(matches[0].range, (TextRange{2, 6})) << "inside the abstract's text";
    EXPECT_EQ(matches[5].range, (TextRange{0, 6}));
    EXPECT_EQ(matches[6].range, (TextRange{17, 6}));
    EXPECT_EQ(matches[5].location, matches[4].location);
    const QString plain = text()->document()->toPlainText();
    EXPECT_EQ(plain.mid(matches[1].range.location, matches[1].range.length), u"RESUME"_s);
    EXPECT_TRUE(std::is_sorted(matches.cbegin(), matches.cend(),
        [](const EditorFindMatch& a, const EditorFindMatch& b) { return a.location < b.location; }));

    EXPECT_TRUE(coordinator()->find().findMatches(QString()).isEmpty());
    EXPECT_TRUE(coordinator()->find().findMatches(u"absent"_s).isEmpty());
}

// Four matches are expected: the first paragraph, two in the cell and the last paragraph. The
// selection in FakeCodeView shows which range of the source was revealed.
TEST_F(DocumentFindEditorTest, SteppingWalksThroughACodeCellsEditorAndDismissingReturnsThere)
{
    open(u"Start resume.\n\n```python\nresume = 1\nprint(resume)\n```\n\nEnd resume."_s);
    QPointer<FakeCodeView> cellView;
    text()->elementViewHost().registerProvider(AttachmentKind::codeBlock, [&](const auto& attachment) -> QWidget* {
        auto cell = std::dynamic_pointer_cast<CodeBlockTextAttachment>(attachment);
        cellView = new FakeCodeView(cell != nullptr ? cell->source : QString());
        return cellView;
    });
    // Has to come after the registration, so that the host can ask the provider for the cell's
    // view.
    text()->elementViewHost().updateViews();
    text()->setSelection({0, 0});

    controller.setFindQuery(u"resume"_s);
    controller.navigateFind(std::nullopt);
    EXPECT_EQ(controller.findCurrent(), 1);
    EXPECT_EQ(controller.findTotal(), 4);
    EXPECT_EQ(text()->selection(), (TextRange{6, 6}));

    controller.navigateFind(FindDirection::next);
    EXPECT_EQ(controller.findCurrent(), 2);
    ASSERT_NE(cellView, nullptr);
    EXPECT_EQ(cellView->textCursor().selectionStart(), 0);
    EXPECT_EQ(cellView->textCursor().selectionEnd(), 6);
    // The main caret does not move into the cell; stepping still goes on.
    controller.navigateFind(FindDirection::next);
    EXPECT_EQ(controller.findCurrent(), 3);
    EXPECT_EQ(cellView->textCursor().selectionStart(), 17);

    controller.dismissFind();
    spin(10ms);
    EXPECT_EQ(QApplication::focusWidget(), cellView.data()) << "focus goes back where the last match was shown";

    // A fresh search after the last match wraps to the first.
    text()->setFocus();
    // Match 3 was the last one shown, so continuing from it would give 4. The expected 1 shows
    // that the search starts from the caret at the end and wraps.
    text()->setSelection({int(text()->document()->toPlainText().size()), 0});
    controller.navigateFind(FindDirection::next);
    EXPECT_EQ(controller.findCurrent(), 1);
    text()->setSelection({int(text()->document()->toPlainText().size()), 0});
    controller.navigateFind(FindDirection::previous);
    EXPECT_EQ(controller.findCurrent(), 4);
}

} // namespace
} // namespace lumivarka
