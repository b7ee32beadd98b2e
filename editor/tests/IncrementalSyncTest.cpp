// Typing into a long paper writes back what was typed: the paper's CRDT is
// handed splices of the typed size wherever the caret is, and the Markdown
// it ends with is the one a whole write gives.

#include "PaperEditorTesting.h"
#include "editor/ManuscriptSpliceTarget.h"
#include "editor/MarkdownSync.h"
#include "editor/MarkdownTextViewCoordinator.h"
#include "editor/PaperColumnTextView.h"
#include "richtext/MarkdownRichText.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

using namespace lumivarka;
using namespace Qt::StringLiterals;

namespace {

// Headings, prose with chips and math, lists and a code cell, repeated.
QString longManuscript(int sections)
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

} // namespace

TEST(IncrementalSync, TypingAnywhereInALongPaperHandsOnWhatWasTyped)
{
    EditorController controller;
    std::unique_ptr<PaperDocument> paper;
    std::unique_ptr<MarkdownTextView> editor;
    editortest::showPaperEditor(controller, longManuscript(120), paper, editor);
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
