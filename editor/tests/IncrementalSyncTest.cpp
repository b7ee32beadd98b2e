// Typing into a long paper writes back what was typed: the paper's CRDT is
// handed splices of the typed size wherever the caret is, and the Markdown
// it ends with is the one a whole write gives. Whole writes of a long text
// (the record after opening, a replace-all, the check of the spliced
// Markdown) run on a worker thread: the main thread writes only the
// paragraphs typed into.

#include "PaperEditorTesting.h"
#include "editor/EditorFind.h"
#include "editor/ManuscriptSpliceTarget.h"
#include "editor/MarkdownSync.h"
#include "editor/MarkdownTextViewCoordinator.h"
#include "editor/PaperColumnTextView.h"
#include "editor/PaperInputs.h"
#include "richtext/AttachmentRegistry.h"
#include "richtext/CodeBlockTextAttachment.h"
#include "richtext/MarkdownRichText.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

using namespace lumivarka;
using namespace Qt::StringLiterals;

namespace {

// Headings, prose with chips and math, lists and a code cell, repeated.
QString manuscriptOfSections(int sections)
{
    QString text;
    for (int section = 1; section <= sections; ++section) {
        text += u"# Section %1\n\n"_s.arg(section);
        for (int paragraph = 0; paragraph < 8; ++paragraph)
            text += u"We measured the growth of plants under a light regime [@key1] with $x_1$ seedlings.\n\n"_s;
        text += u"1. first item\n\n2. second item\n\n- a bullet\n\n```python\nx = %1\n```\n\n"_s.arg(section);
    }
    text += u"The end."_s;
    return text;
}

// Hands the paper what the editor splices, as the window does, and keeps
// the paper's CRDT in step; remembers how much it was handed.
class RecordingTarget final : public ManuscriptSpliceTarget {
public:
    explicit RecordingTarget(PaperDocument& paper)
        : m_paper(paper)
    {
    }
    bool spliceManuscript(const QUuid&, const QString& markdown, const QList<TextSplice>& splices) override
    {
        for (const TextSplice& splice : splices) {
            inserted += splice.inserted.size();
            deleted += splice.deleted;
        }
        ++writes;
        const QString base = m_paper.manuscript();
        m_paper.spliceManuscript(markdown, splices);
        m_paper.crdtStore().spliceText(base, splices, markdown);
        return true;
    }

    qsizetype inserted = 0;
    qsizetype deleted = 0;
    int writes = 0;

private:
    PaperDocument& m_paper;
};

// A paper open on the long manuscript in the form the editor writes, its
// CRDT in step and its splices recorded.
class LongPaperSyncTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        editortest::showPaperEditor(controller, manuscriptOfSections(120), paper, editor);
        text()->setFocus();
        const QString canonical = MarkdownRichText::markdown(document());
        paper->setManuscript(canonical);
        paper->crdtStore().updateText(canonical);
        target = std::make_unique<RecordingTarget>(*paper);
        registration = controller.providers().add<ManuscriptSpliceTarget>(*target);
    }

    PaperColumnTextView* text() const { return editor->textView(); }
    QTextDocument& document() const { return *text()->document(); }
    MarkdownSync& sync() const { return editor->coordinator()->sync(); }
    void reopen() { editor->coordinator()->inputs().loadMarkdown(paper->manuscript()); }
    void expectWrittenWhole() const
    {
        const QString whole = MarkdownRichText::markdown(document());
        EXPECT_EQ(paper->manuscript(), whole);
        EXPECT_EQ(paper->crdtStore().text(), std::optional<QString>(whole));
    }
    // The first prose paragraph at or after `block`.
    int proseBlock(int block) const
    {
        while (!document().findBlockByNumber(block).text().startsWith(u"We measured"_s))
            ++block;
        return block;
    }
    CodeBlockTextAttachment* firstCodeCell() const
    {
        const AttachmentRegistry* registry = AttachmentRegistry::find(&document());
        for (QTextBlock block = document().begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                if (auto* cell
                    = dynamic_cast<CodeBlockTextAttachment*>(registry->attachment(it.fragment().charFormat()).get()))
                    return cell;
            }
        }
        return nullptr;
    }

    EditorController controller;
    std::unique_ptr<PaperDocument> paper;
    std::unique_ptr<MarkdownTextView> editor;
    std::unique_ptr<RecordingTarget> target;
    ProviderRegistration registration;
};

} // namespace

TEST(IncrementalSync, TypingAnywhereInALongPaperHandsOnWhatWasTyped)
{
    EditorController controller;
    std::unique_ptr<PaperDocument> paper;
    std::unique_ptr<MarkdownTextView> editor;
    editortest::showPaperEditor(controller, manuscriptOfSections(120), paper, editor);
    RecordingTarget target(*paper);
    const ProviderRegistration registration = controller.providers().add<ManuscriptSpliceTarget>(target);
    PaperColumnTextView* text = editor->textView();
    QTextDocument* document = text->document();
    MarkdownSync& sync = editor->coordinator()->sync();
    text->setFocus();

    // The first write after the paper opened is a whole one: the file's
    // Markdown need not be the form the editor writes.
    text->setSelection({0, 0});
    QTest::keyClicks(text, u"A"_s);
    sync.flushIfPending();
    paper->crdtStore().updateText(paper->manuscript());
    target.inserted = target.deleted = target.writes = 0;

    // Prose paragraphs: the top one, one half way and the last one; each
    // word goes inside its paragraph, after a letter.
    int middleBlock = document->blockCount() / 2;
    while (!document->findBlockByNumber(middleBlock).text().startsWith(u"We measured"_s))
        ++middleBlock;
    struct Case {
        const char* where;
        int block;
        int offset; // from the paragraph's start; -1 at its end
    };
    const Case cases[]{
        {"top", 2, 2},
        {"middle", middleBlock, 10},
        {"end", document->blockCount() - 1, -1},
    };
    const QString typed = u" word"_s;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        const qsizetype insertedBefore = target.inserted;
        const qsizetype deletedBefore = target.deleted;
        const QTextBlock block = document->findBlockByNumber(c.block);
        text->setSelection({block.position() + (c.offset < 0 ? block.length() - 1 : c.offset), 0});
        QTest::keyClicks(text, typed);
        sync.flushIfPending();
        EXPECT_EQ(target.inserted - insertedBefore, typed.size());
        EXPECT_EQ(target.deleted - deletedBefore, 0);
        const QString whole = MarkdownRichText::markdown(*document);
        EXPECT_EQ(paper->manuscript(), whole);
        EXPECT_EQ(paper->crdtStore().text(), std::optional<QString>(whole));
    }
    EXPECT_EQ(target.writes, 3);

    // Joining two paragraphs and breaking them again stays byte-identical.
    text->setSelection({document->findBlockByNumber(middleBlock).position(), 0});
    QTest::keyClick(text, Qt::Key_Backspace);
    QTest::keyClick(text, Qt::Key_Return);
    sync.flushIfPending();
    EXPECT_EQ(paper->manuscript(), MarkdownRichText::markdown(*document));
    EXPECT_EQ(paper->crdtStore().text(), std::optional<QString>(paper->manuscript()));
}

TEST(IncrementalSync, TheFirstEditAfterOpeningAShortPaperIsSplicedAsTyped)
{
    // The record of a short text is written as it opens: the first edit is
    // spliced like any other, rather than the whole text written and
    // compared by the paper's CRDT copy.
    EditorController controller;
    std::unique_ptr<PaperDocument> paper;
    std::unique_ptr<MarkdownTextView> editor;
    editortest::showPaperEditor(controller, manuscriptOfSections(3), paper, editor);
    PaperColumnTextView* text = editor->textView();
    QTextDocument& document = *text->document();
    MarkdownSync& sync = editor->coordinator()->sync();
    ASSERT_LT(document.characterCount(), MarkdownSync::backgroundWriteCharacters);
    const QString opened = MarkdownRichText::markdown(document);
    RecordingTarget target(*paper);
    const ProviderRegistration registration = controller.providers().add<ManuscriptSpliceTarget>(target);
    text->setFocus();

    struct Case {
        const char* where;
        QString paragraph; // text of the paragraph typed into
        int offset; // from the paragraph's start; -1 at its end
    };
    const Case cases[]{
        {"a heading", u"Section 2"_s, 3},
        {"a list item", u"second item"_s, -1},
        {"the last paragraph", u"The end."_s, -1},
    };
    const QString typed = u" word"_s;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        paper->setManuscript(opened);
        paper->crdtStore().updateText(opened);
        editor->coordinator()->inputs().loadMarkdown(opened);
        EXPECT_FALSE(sync.isWritingInBackground());
        target.inserted = target.deleted = target.writes = 0;
        const qsizetype writtenBefore = sync.paragraphsWritten();
        QTextBlock block = document.begin();
        while (block.isValid() && !block.text().contains(c.paragraph))
            block = block.next();
        ASSERT_TRUE(block.isValid());
        text->setSelection({block.position() + (c.offset < 0 ? block.length() - 1 : c.offset), 0});
        QTest::keyClicks(text, typed);
        sync.flushIfPending();
        EXPECT_EQ(target.writes, 1);
        EXPECT_EQ(target.inserted, typed.size());
        EXPECT_EQ(target.deleted, 0);
        EXPECT_LE(sync.paragraphsWritten() - writtenBefore, 2) << "no whole write";
        const QString whole = MarkdownRichText::markdown(document);
        EXPECT_EQ(paper->manuscript(), whole);
        EXPECT_EQ(paper->crdtStore().text(), std::optional<QString>(whole));
    }
}

TEST_F(LongPaperSyncTest, TheFirstWordTypedAfterOpeningIsSplicedAsTyped)
{
    // The record of the text opened is written on a worker thread; a word
    // typed before it is done is carried over onto it.
    sync().setBackgroundWriteThreshold(1);
    struct Case {
        const char* where;
        int block;
        int offset; // from the paragraph's start; -1 at its end
        bool typedAtOnce;
    };
    const int middle = proseBlock(document().blockCount() / 2);
    const int last = document().blockCount() - 1;
    const Case cases[]{
        {"top, after the record", 2, 2, false},
        {"middle, after the record", middle, 10, false},
        {"end, after the record", last, -1, false},
        {"top, before the record", 2, 2, true},
        {"middle, before the record", middle, 10, true},
        {"end, before the record", last, -1, true},
    };
    const QString typed = u" word"_s;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        reopen();
        if (!c.typedAtOnce)
            QTRY_VERIFY(!sync().isWritingInBackground());
        target->inserted = target->deleted = 0;
        const qsizetype writtenBefore = sync().paragraphsWritten();
        const QTextBlock block = document().findBlockByNumber(c.block);
        text()->setSelection({block.position() + (c.offset < 0 ? block.length() - 1 : c.offset), 0});
        QTest::keyClicks(text(), typed);
        sync().flushIfPending();
        EXPECT_EQ(target->inserted, typed.size());
        EXPECT_EQ(target->deleted, 0);
        EXPECT_LE(sync().paragraphsWritten() - writtenBefore, 2) << "no whole write on the main thread";
        expectWrittenWhole();
    }
}

TEST_F(LongPaperSyncTest, ACheckThatFindsADifferenceWritesTheWholeText)
{
    text()->setSelection({document().findBlockByNumber(2).position() + 2, 0});
    QTest::keyClicks(text(), u" word"_s);
    sync().flushIfPending();
    const int writes = target->writes;
    const QString written = paper->manuscript();

    sync().verifyInBackground();
    QTRY_VERIFY(!sync().isWritingInBackground());
    EXPECT_EQ(target->writes, writes) << "nothing differed, nothing written";
    EXPECT_EQ(paper->manuscript(), written);

    // A cell's code changed behind the text's back: the paragraph record
    // cannot know.
    CodeBlockTextAttachment* cell = firstCodeCell();
    ASSERT_NE(cell, nullptr);
    cell->source = u"x = 999"_s;
    const qsizetype writtenBefore = sync().paragraphsWritten();
    sync().verifyInBackground();
    ASSERT_TRUE(sync().isWritingInBackground());
    QTRY_VERIFY(!sync().isWritingInBackground());
    EXPECT_TRUE(paper->manuscript().contains(u"x = 999"_s));
    EXPECT_EQ(paper->manuscript(), MarkdownRichText::markdown(document()));
    EXPECT_EQ(sync().lastSynced(), paper->manuscript());
    EXPECT_EQ(sync().paragraphsWritten(), writtenBefore) << "the whole write was the worker's";

    // A word typed while the check runs is kept (debug builds may find the
    // difference first, when the word is written).
    cell->source = u"x = 1000"_s;
    sync().verifyInBackground();
    const QTextBlock block = document().findBlockByNumber(proseBlock(document().blockCount() / 2));
    text()->setSelection({block.position() + 10, 0});
    QTest::keyClicks(text(), u" more"_s);
    QTRY_VERIFY(!sync().isWritingInBackground() && !sync().hasPending());
    const QString whole = MarkdownRichText::markdown(document());
    EXPECT_TRUE(whole.contains(u"x = 1000"_s));
    EXPECT_TRUE(whole.contains(u" more"_s));
    EXPECT_EQ(paper->manuscript(), whole);
}

// After a burst of typing the check copies a long text a stretch at a time
// between other events. A flush meanwhile takes the rest of the copy at
// once and is done when it returns; a key typed meanwhile drops the copy and
// is written and checked as any other.
TEST_F(LongPaperSyncTest, TheCheckAfterTypingCopiesTheTextInStretches)
{
    sync().setBackgroundWriteThreshold(1000);
    CodeBlockTextAttachment* cell = firstCodeCell();
    ASSERT_NE(cell, nullptr);

    cell->source = u"x = 999"_s;
    sync().verifyInBackground(true);
    ASSERT_TRUE(sync().isWritingInBackground());
    sync().flushRequested();
    EXPECT_FALSE(sync().isWritingInBackground());
    EXPECT_TRUE(paper->manuscript().contains(u"x = 999"_s)) << "the flush waited for the check";
    EXPECT_EQ(paper->manuscript(), MarkdownRichText::markdown(document()));

    cell->source = u"x = 1000"_s;
    sync().verifyInBackground(true);
    const QTextBlock block = document().findBlockByNumber(proseBlock(document().blockCount() / 2));
    text()->setSelection({block.position() + 10, 0});
    QTest::keyClicks(text(), u" more"_s);
    QTRY_VERIFY(!sync().isWritingInBackground() && !sync().hasPending());
    sync().verifyInBackground(true);
    QTRY_VERIFY(!sync().isWritingInBackground());
    const QString whole = MarkdownRichText::markdown(document());
    EXPECT_TRUE(whole.contains(u"x = 1000"_s));
    EXPECT_TRUE(whole.contains(u" more"_s));
    EXPECT_EQ(paper->manuscript(), whole);
    EXPECT_EQ(sync().lastSynced(), whole);
}

TEST_F(LongPaperSyncTest, AReplaceAllIsWrittenOffTheMainThreadInOrderWithTyping)
{
    sync().setBackgroundWriteThreshold(1000);
    reopen();
    QTRY_VERIFY(!sync().isWritingInBackground());
    const qsizetype matches = document().toPlainText().count(u"growth"_s);
    ASSERT_GT(matches, 500);
    const qsizetype writtenBefore = sync().paragraphsWritten();

    editor->coordinator()->find().replace(u"growth"_s, u"GROWTH"_s, true);
    ASSERT_TRUE(sync().hasPending());
    // The delayed write hands the replacement to a worker thread; a word is
    // typed at once, and the paper saved.
    QTRY_VERIFY(sync().isWritingInBackground() || !sync().hasPending());
    const QTextBlock last = document().lastBlock();
    text()->setSelection({last.position() + last.length() - 1, 0});
    QTest::keyClicks(text(), u" word"_s);
    paper->requestEditorFlush();

    EXPECT_FALSE(sync().hasPending());
    expectWrittenWhole();
    EXPECT_FALSE(paper->manuscript().contains(u"growth"_s));
    EXPECT_TRUE(paper->manuscript().endsWith(u"The end. word"_s));
    // One splice of the word replaced per paragraph, not the text between.
    EXPECT_EQ(target->deleted, 6 * matches);
    EXPECT_EQ(target->inserted, 6 * matches + 5);
    EXPECT_LE(sync().paragraphsWritten() - writtenBefore, 2) << "the paragraphs replaced were the worker's";
}

TEST_F(LongPaperSyncTest, AWholeWriteAfterAPauseIsTheWorkersAndASaveRightAfterTypingWaitsForIt)
{
    // A whole write is due (an element's data changed behind the text's
    // back): after the pause it is made on a worker thread; a word is typed
    // and the paper saved at once, while it may still run. The pause may be
    // the end of the earlier typing, when it comes before the write's delay
    // is over.
    sync().setBackgroundWriteThreshold(1000);
    reopen();
    QTRY_VERIFY(!sync().isWritingInBackground());
    struct Case {
        const char* name;
        QString code;
        bool flushAsPosted; // through the paper's flush request, or the sync's own
        bool typingEndsFirst; // the last case's typing ends before the write's delay
    };
    const Case cases[]{
        {"flush request", u"x = 4242"_s, true, false},
        {"flush if pending", u"x = 4343"_s, false, false},
        {"typing ends first, flush request", u"x = 4444"_s, true, true},
        {"typing ends first, flush if pending", u"x = 4545"_s, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Busy past the typing's delay: its end is due before the write's.
        if (c.typingEndsFirst)
            QTest::qSleep(int(MarkdownSync::typingDelay.count()));
        CodeBlockTextAttachment* cell = firstCodeCell();
        ASSERT_NE(cell, nullptr);
        cell->source = c.code;
        const qsizetype writtenBefore = sync().paragraphsWritten();
        sync().schedule(false);
        QTRY_VERIFY(sync().isWritingInBackground() || !sync().hasPending());
        const QTextBlock last = document().lastBlock();
        text()->setSelection({last.position() + last.length() - 1, 0});
        QTest::keyClicks(text(), u" word"_s);
        if (c.flushAsPosted)
            paper->requestEditorFlush();
        else
            sync().flushIfPending();
        EXPECT_FALSE(sync().hasPending());
        expectWrittenWhole();
        EXPECT_TRUE(paper->manuscript().contains(c.code));
        EXPECT_TRUE(paper->manuscript().endsWith(u" word"_s));
        EXPECT_LE(sync().paragraphsWritten() - writtenBefore, 2) << "the whole write was the worker's";
    }
}

TEST_F(LongPaperSyncTest, ClosingWhileAReplaceAllIsWrittenKeepsIt)
{
    sync().setBackgroundWriteThreshold(1000);
    reopen();
    QTRY_VERIFY(!sync().isWritingInBackground());
    editor->coordinator()->find().replace(u"growth"_s, u"GROWTH"_s, true);
    QTRY_VERIFY(sync().isWritingInBackground() || paper->manuscript().contains(u"GROWTH"_s));
    const QString replaced = MarkdownRichText::markdown(document());

    editor.reset();
    QTRY_COMPARE(paper->manuscript(), replaced);
}
