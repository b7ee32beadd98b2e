// Reveal in a real editor: headings, citations, comment ranges and
// cross-reference targets are scrolled into view, selected and focused;
// citation chips flash for a moment; what is not in the text changes nothing.

#include "ElementsFixture.h"
#include "editor/EditorProviderRegistry.h"
#include "editor/MarkdownTextCore.h"
#include "editor/SupplementViewer.h"
#include "elements/AbstractContainerView.h"
#include "elements/CodeBlockContainerView.h"
#include "elements/ElementHandlersReveal.h"
#include "richtext/AbstractTextAttachment.h"
#include "richtext/MarkdownRichText.h"

#include <QElapsedTimer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextEdit>

namespace lumivarka {
namespace {

using namespace Qt::StringLiterals;

// The window's part that shows a supplement: what it was asked to show.
class SupplementRecorder final : public SupplementViewer {
public:
    void showSupplement(const QString& referenceID) override { shown.append(referenceID); }
    QStringList shown;
};

QString filler(int paragraphs)
{
    QString text;
    for (int i = 0; i < paragraphs; ++i)
        text += u"Filler paragraph number %1 that takes a line or two of the column.\n\n"_s.arg(i);
    return text;
}

// An abstract that cites one key, body text long enough to scroll, headings
// that share their text, chips of two keys and a figure far down.
QString revealManuscript()
{
    return u"<!-- lumivarka-abstract: en -->\n## Abstract\n\nOnly here [@hidden] and a pair [@alpha; @beta].\n\n"_s
        + u"# Methods\n\nEarly [@early] citation.\n\n"_s + filler(40)
        + u"## Methods\n\nThe body cites [@smith] once.\n\n"_s + filler(20)
        + u"## Methods\n\nAgain [@smith] and [@early].\n\nThe target words are here.\n\n"_s
        + u"<!-- lumivarka-id: fig9 -->\n![Far caption](media/a.png)\n\n"_s + filler(5);
}

class ElementRevealTest : public elementstest::ElementsFixture {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(open(revealManuscript(), QSize(800, 500))); }

    ScrollTargetProvider* provider() { return controller.providers().get<ScrollTargetProvider>(); }
    ElementReveal& reveal() { return elements->reveal(); }
    int scrolled() const { return text()->verticalScrollBar()->value(); }

    // Whether the character at `position` lies in the visible part of the
    // column.
    bool isVisible(int position) const
    {
        QTextCursor cursor(&document());
        cursor.setPosition(position);
        const QRect rect = text()->cursorRect(cursor);
        return rect.bottom() >= 0 && rect.top() < text()->viewport()->height();
    }

    QList<TextRange> chipsOf(const QString& key) const
    {
        QList<TextRange> ranges;
        for (QTextBlock block = document().begin(); block.isValid(); block = block.next())
            for (auto it = block.begin(); !it.atEnd(); ++it)
                if (stringAttribute(it.fragment().charFormat(), TextAttribute::paperCitationKey) == key)
                    ranges.append({it.fragment().position(), it.fragment().length()});
        return ranges;
    }

    QList<TextRange> flashed() const
    {
        QList<TextRange> ranges;
        for (const QTextEdit::ExtraSelection& selection : text()->extraSelections())
            if (selection.format.hasProperty(ElementReveal::flashMarkerProperty))
                ranges.append({selection.cursor.selectionStart(),
                    selection.cursor.selectionEnd() - selection.cursor.selectionStart()});
        return ranges;
    }

    int headingBlock(int occurrence, int level) const
    {
        int seen = 0;
        for (QTextBlock block = document().begin(); block.isValid(); block = block.next())
            if (block.text() == u"Methods"_s
                && intAttribute(block.blockFormat(), TextAttribute::paperHeadingLevel) == level && seen++ == occurrence)
                return block.position();
        return -1;
    }

    std::shared_ptr<AbstractTextAttachment> abstract() const
    {
        const QList<int> abstracts = positionsOf(AttachmentKind::abstract);
        return abstracts.isEmpty() ? nullptr : attachmentAt<AbstractTextAttachment>(abstracts.first());
    }
};

TEST_F(ElementRevealTest, ReferenceTargetScrollsToTheElementAndSupplementsNeverTouchTheText)
{
    ASSERT_EQ(provider(), &reveal());
    const QList<int> figures = positionsOf(AttachmentKind::figure);
    ASSERT_EQ(figures.size(), 1);
    ASSERT_FALSE(isVisible(figures.first()));

    // As a tapped cross-reference chip asks for it.
    Q_EMIT text()->referenceTapped(u"fig9"_s);
    settle();
    EXPECT_GT(scrolled(), 0);
    EXPECT_TRUE(isVisible(figures.first()));
    EXPECT_EQ(text()->selection(), (TextRange{figures.first(), 0}));
    EXPECT_TRUE(text()->hasFocus());

    // An id that is in no element, and a supplement id even where an element
    // carries it, leave the text as it is; only the supplement is shown, by
    // the editor's supplement viewer.
    const TextRange before = text()->selection();
    SupplementRecorder supplements;
    const ProviderRegistration receipt = controller.providers().add<SupplementViewer>(supplements);
    reveal().revealReferenceTarget(u"nowhere"_s);
    EXPECT_EQ(text()->selection(), before);
    EXPECT_TRUE(supplements.shown.isEmpty());

    text()->setSelection({0, 0});
    QTextCursor cursor(&document());
    cursor.setPosition(figures.first());
    cursor.setPosition(figures.first() + 1, QTextCursor::KeepAnchor);
    QTextCharFormat id;
    setAttribute(id, TextAttribute::paperElementID, u"supp-1"_s);
    cursor.mergeCharFormat(id);
    reveal().revealReferenceTarget(u"supp-1"_s);
    EXPECT_EQ(text()->selection(), (TextRange{0, 0}));
    EXPECT_EQ(supplements.shown, QStringList{u"supp-1"_s});
}

TEST_F(ElementRevealTest, HeadingIsChosenByTrimmedTextAndLevel)
{
    const struct {
        QString text;
        int level;
        int expected; // the heading's position; -1: the selection stays
    } cases[] = {
        {u"Methods"_s, 1, headingBlock(0, 1)},
        {u"  Methods\n"_s, 2, headingBlock(0, 2)}, // the first of two at the level
        {u"methods"_s, 2, -1}, // letter case counts for headings
        {u"Methods"_s, 3, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.text.trimmed() + u' ' + QString::number(c.level)).toStdString());
        text()->setSelection({1, 0});
        provider()->scrollToHeading(c.text, c.level);
        EXPECT_EQ(text()->selection(), (TextRange{c.expected < 0 ? 1 : c.expected, 0}));
        if (c.expected >= 0) {
            EXPECT_TRUE(isVisible(c.expected));
        }
    }
}

TEST_F(ElementRevealTest, AbstractLabelIgnoresCaseAndExpandsTheAbstract)
{
    const std::shared_ptr<AbstractTextAttachment> target = abstract();
    ASSERT_NE(target, nullptr);
    auto* view = viewAt<AbstractContainerView>(positionsOf(AttachmentKind::abstract).first());
    ASSERT_NE(view, nullptr);
    view->toggleCollapsed();
    ASSERT_TRUE(target->isCollapsed);

    provider()->scrollToHeading(u" ABSTRACT "_s, 2);
    EXPECT_FALSE(target->isCollapsed);
    EXPECT_TRUE(view->editor()->hasFocus());
    EXPECT_EQ(view->editor()->textCursor().position(), view->editor()->document()->characterCount() - 1);
}

TEST_F(ElementRevealTest, CitationSelectsTheFirstChipAndFlashesEveryChipOfTheKey)
{
    const QList<TextRange> chips = chipsOf(u"smith"_s);
    ASSERT_EQ(chips.size(), 2);
    ASSERT_FALSE(isVisible(chips.first().location));

    QElapsedTimer sinceFirstReveal;
    sinceFirstReveal.start();
    provider()->scrollToCitation(u"smith"_s);
    settle();
    EXPECT_EQ(text()->selection(), chips.first());
    EXPECT_TRUE(isVisible(chips.first().location));
    EXPECT_EQ(flashed(), chips);

    // A second reveal within the flash renews the highlight; the first flash
    // still ends on time and takes both off.
    QTest::qWait(ElementReveal::flashMilliseconds / 2);
    // Only when a busy machine came back from the wait while the first flash
    // still showed (its timer may fire a little early).
    const bool withinTheFirstFlash = sinceFirstReveal.elapsed() < ElementReveal::flashMilliseconds * 9 / 10;
    provider()->scrollToCitation(u"smith"_s);
    if (withinTheFirstFlash) {
        EXPECT_EQ(flashed().size(), 4);
        QTest::qWait(ElementReveal::flashMilliseconds / 2 + 200);
        EXPECT_TRUE(flashed().isEmpty());
    } else {
        EXPECT_TRUE(lumivarka::testing::spinUntil([&] { return flashed().isEmpty(); }));
    }

    // Unknown keys and keys of a grouped citation inside the abstract reveal
    // nothing.
    text()->setSelection({1, 0});
    for (const QString& key : {u"nobody"_s, u"alpha"_s}) {
        provider()->scrollToCitation(key);
        EXPECT_EQ(text()->selection(), (TextRange{1, 0})) << key.toStdString();
    }
    EXPECT_TRUE(flashed().isEmpty());
}

TEST_F(ElementRevealTest, CitationInTheAbstractRevealsTheAbstractOnlyWhenItComesFirst)
{
    const std::shared_ptr<AbstractTextAttachment> target = abstract();
    ASSERT_NE(target, nullptr);
    const int abstractAt = positionsOf(AttachmentKind::abstract).first();
    auto* view = viewAt<AbstractContainerView>(abstractAt);
    ASSERT_NE(view, nullptr);

    // Cited only in the abstract: the abstract opens and takes the caret at its
    // start; nothing flashes.
    view->toggleCollapsed();
    provider()->scrollToCitation(u"hidden"_s);
    EXPECT_FALSE(target->isCollapsed);
    EXPECT_EQ(text()->selection(), (TextRange{abstractAt, 0}));
    EXPECT_TRUE(flashed().isEmpty());

    // Cited in the abstract and later in the body: still the abstract, but the
    // body's chips flash.
    target->contentMarkdown += u" See [@smith]."_s;
    provider()->scrollToCitation(u"smith"_s);
    EXPECT_EQ(text()->selection(), (TextRange{abstractAt, 0}));
    EXPECT_EQ(flashed(), chipsOf(u"smith"_s));
}

TEST_F(ElementRevealTest, CommentRangeSelectsTheMappedTextAndAnEmptyRangeNothing)
{
    const QString markdown = MarkdownRichText::markdown(document());
    const qsizetype words = markdown.indexOf(u"target words"_s);
    ASSERT_GE(words, 0);
    const int inText = document().toPlainText().indexOf(u"target words"_s);
    ASSERT_GE(inText, 0);

    // Given either way round.
    provider()->scrollToComment(MarkdownRange{words + 12, words});
    EXPECT_EQ(text()->selection(), (TextRange{inText, 12}));
    EXPECT_TRUE(isVisible(inText));

    text()->setSelection({1, 0});
    provider()->scrollToComment(MarkdownRange{words, words});
    EXPECT_EQ(text()->selection(), (TextRange{1, 0}));
}

// Equal chips side by side share one fragment of the text: each is a chip
// of its own, selected and flashed alone.
class NeighbouringCitationsRevealTest : public ElementRevealTest {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(open(u"A pair [@twin][@twin] and [@twin].\n"_s)); }
};

TEST_F(NeighbouringCitationsRevealTest, EachChipOfAPairIsOneChip)
{
    const int first = int(document().toPlainText().indexOf(QChar::ObjectReplacementCharacter));
    ASSERT_GE(first, 0);
    ASSERT_EQ(chipsOf(u"twin"_s).first(), (TextRange{first, 2})) << "one fragment";
    provider()->scrollToCitation(u"twin"_s);
    settle();
    EXPECT_EQ(text()->selection(), (TextRange{first, 1}));
    const QList<TextRange> chips = flashed();
    ASSERT_EQ(chips.size(), 3);
    EXPECT_EQ(chips[0], (TextRange{first, 1}));
    EXPECT_EQ(chips[1], (TextRange{first + 1, 1}));
    EXPECT_EQ(chips[2].length, 1);
}

} // namespace
} // namespace lumivarka
