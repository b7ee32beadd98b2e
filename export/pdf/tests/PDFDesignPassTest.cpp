/*
 * Checks how the design pass changes a text document's blocks before they are laid out: which
 * block carries the title mark, where page breaks fall, and what margins and font sizes the
 * headings get. A test builds a small document from paragraphs with optional heading levels, marks
 * the title where the case needs one, runs one step of the pass on the document in place, and
 * reads the blocks back. The title mark comes first because later steps look for headings after
 * it. Block numbers read after a report or book design are one higher than in the source list,
 * since a spacer block goes in front.
 */
#include "export/pdf/PDFDesignPass.h"

#include "PdfTesting.h"

#include <gtest/gtest.h>

#include <QTextBlock>

using namespace Qt::StringLiterals;

namespace lumivarka::pdf {
namespace {

using testing::pageBreaks;
using testing::Paragraph;
using testing::styledText;

TitlePage titled(const QString& title)
{
    TitlePage page;
    page.title = title;
    return page;
}

// Gives an empty string when no block is marked, so a test can compare against "" to show that
// nothing was marked.
QString titleText(const QTextDocument& text)
{
    for (QTextBlock block = text.begin(); block.isValid(); block = block.next()) {
        if (isMarked(block.blockFormat(), paperDocumentTitle))
            return block.text();
    }
    return {};
}

TEST(PDFDesignPass, MarksTheFirstLevelOneHeadingAsTitleOnlyWhenThePaperHasATitle)
{
    auto text = styledText({{u"Preface"_s, 2}, {u"On Rivers"_s, 1}, {u"Body"_s}, {u"Second"_s, 1}});
    // A title of blanks and line breaks counts as no title, so this call leaves the document
    // unmarked and the same document can serve for the second call.
    PDFDesignPass::markDocumentTitle(*text, titled(u" \n "_s));
    EXPECT_EQ(titleText(*text), u""_s);
    PDFDesignPass::markDocumentTitle(*text, titled(u"On Rivers"_s));
    EXPECT_EQ(titleText(*text), u"On Rivers"_s);
}

TEST(PDFDesignPass, BreaksAroundTheFrontListsAfterTheTitle)
{
    // The breaks are the texts of the blocks that start a new page, in document order and with
    // their blanks kept.
    struct Case {
        QString name;
        DocumentLanguage language;
        QList<Paragraph> paragraphs;
        QStringList breaks;
    };
    // Front lists in a row form one run, with a break before its first heading and another before
    // the next ordinary heading: Contents, Figures, Introduction gives breaks at Contents and
    // Introduction, none at Figures. In the German case "Contents" is an ordinary heading that
    // ends the run; were it taken as a list label too, it would get no break.
    const QList<Case> cases{
        {u"contents and figures, then the body"_s, DocumentLanguage::english,
            {{u"T"_s, 1}, {u"Contents"_s, 2}, {u"1 Intro"_s}, {u"Figures"_s, 2}, {u"Figure 1"_s},
                {u"Introduction"_s, 2}, {u"Text"_s}},
            {u"Contents"_s, u"Introduction"_s}},
        {u"case and surrounding blanks do not matter"_s, DocumentLanguage::english,
            {{u"T"_s, 1}, {u"  CONTENTS\t"_s, 2}, {u"1 Intro"_s}, {u"Methods"_s, 2}},
            {u"  CONTENTS\t"_s, u"Methods"_s}},
        {u"a trailing colon is no front list"_s, DocumentLanguage::english,
            {{u"T"_s, 1}, {u"Contents:"_s, 2}, {u"1 Intro"_s}, {u"Methods"_s, 2}}, {}},
        {u"the document language's labels"_s, DocumentLanguage::german,
            {{u"T"_s, 1}, {u"Inhaltsverzeichnis"_s, 2}, {u"x"_s}, {u"Contents"_s, 2}, {u"y"_s}},
            {u"Inhaltsverzeichnis"_s, u"Contents"_s}},
        {u"plain paragraphs before the contents do not count"_s, DocumentLanguage::english,
            {{u"T"_s, 1}, {u"Text"_s}, {u"Contents"_s, 2}, {u"1 Intro"_s}}, {u"Contents"_s}},
        {u"contents at the end: a break only before"_s, DocumentLanguage::english,
            {{u"T"_s, 1}, {u"Contents"_s, 2}, {u"1 Intro"_s}}, {u"Contents"_s}},
        {u"the first heading after the title decides"_s, DocumentLanguage::english,
            {{u"T"_s, 1}, {u"Introduction"_s, 2}, {u"Contents"_s, 2}}, {}},
    };
    for (const Case& c : cases) {
        auto text = styledText(c.paragraphs);
        // The title has to be marked before the breaks are set, because "T" is itself a heading
        // and would otherwise be the first one found.
        PDFDesignPass::markDocumentTitle(*text, titled(u"T"_s));
        DocumentLabels labels;
        labels.language = c.language;
        PDFDesignPass::breakAroundFrontLists(*text, labels);
        EXPECT_EQ(pageBreaks(*text), c.breaks) << c.name.toStdString();
    }
}

TEST(PDFDesignPass, ReportStartsTheBodyAndEveryChapterOnANewPage)
{
    auto text = styledText({{u"On Rivers"_s, 1}, {u"By someone"_s}, {u"Introduction"_s, 2}, {u"a"_s}, {u"Detail"_s, 3},
        {u"Methods"_s, 2}});
    PDFDesignPass::markDocumentTitle(*text, titled(u"On Rivers"_s));
    // "Detail" is a level 3 heading below the level 2 chapters, so it must not appear among the
    // breaks.
    PDFDesignPass::applyReportDesign(*text, DocumentLabels::standard(), PaperTheme::standard());

    EXPECT_EQ(pageBreaks(*text), (QStringList{u"Introduction"_s, u"Methods"_s}));
    // The design puts an empty block before the title and uses its bottom margin to push the title
    // down the page.
    const QTextBlock spacer = text->begin();
    EXPECT_EQ(spacer.text(), u""_s);
    EXPECT_EQ(spacer.blockFormat().bottomMargin(), 150);
    const QTextBlock title = spacer.next();
    EXPECT_EQ(title.text(), u"On Rivers"_s);
    // Inserting the spacer must leave the mark on the title block and not move it to the new first
    // block.
    EXPECT_TRUE(isMarked(title.blockFormat(), paperDocumentTitle));
    EXPECT_EQ(QTextCursor(title).charFormat().font().pointSizeF(), 30);
    // Methods is block 5 in the list above and block 6 once the spacer stands in front.
    const QTextBlock methods = text->findBlockByNumber(6);
    EXPECT_EQ(methods.text(), u"Methods"_s);
    EXPECT_EQ(methods.blockFormat().topMargin(), 0);
    EXPECT_EQ(methods.blockFormat().bottomMargin(), 14);
}

TEST(PDFDesignPass, ReportWithoutTitleStillBreaksBeforeTheFirstHeading)
{
    auto text = styledText({{u"Abstract text"_s}, {u"Introduction"_s, 2}, {u"a"_s}});
    // No title is marked here, so the search for the body starts at the top of the text; the
    // spacer is still added.
    PDFDesignPass::applyReportDesign(*text, DocumentLabels::standard(), PaperTheme::standard());
    EXPECT_EQ(pageBreaks(*text), QStringList{u"Introduction"_s});
    EXPECT_EQ(text->begin().blockFormat().bottomMargin(), 150);
}

TEST(PDFDesignPass, BookMakesTheTopHeadingLevelItsChapters)
{
    // There is no level 2 heading after the title, so level 3 is the highest level left and its
    // headings become the chapters.
    auto text = styledText({{u"On Rivers"_s, 1}, {u"Sources"_s, 3}, {u"a"_s}, {u"Mouths"_s, 3}, {u"b"_s}});
    PDFDesignPass::markDocumentTitle(*text, titled(u"On Rivers"_s));
    PDFDesignPass::applyBookDesign(*text, DocumentLabels::standard(), PaperTheme::standard());

    EXPECT_EQ(pageBreaks(*text), (QStringList{u"Sources"_s, u"Mouths"_s}));
    EXPECT_EQ(text->begin().blockFormat().bottomMargin(), 220);
    const QTextBlock mouths = text->findBlockByNumber(4);
    // A book chapter starts 140 points down its page, where a report chapter has a top margin of
    // 0.
    EXPECT_EQ(mouths.blockFormat().topMargin(), 140);
    EXPECT_EQ(QTextCursor(mouths).charFormat().font().pointSizeF(), 26);
    EXPECT_TRUE(QTextCursor(mouths).charFormat().font().bold());
}

TEST(PDFDesignPass, ATitleThatIsTheWholeTextHasNothingAfterIt)
{
    // The title is the last block, and the heading before it must count neither as the first
    // heading nor as a chapter.
    auto text = styledText({{u"Intro"_s, 2}, {u"On Rivers"_s, 1}});
    PDFDesignPass::markDocumentTitle(*text, titled(u"On Rivers"_s));
    EXPECT_EQ(PDFDesignPass::firstHeadingAfterTitle(*text), std::nullopt);
    EXPECT_TRUE(PDFDesignPass::chapterHeads(*text).isEmpty());
    PDFDesignPass::applyBookDesign(*text, DocumentLabels::standard(), PaperTheme::standard());
    // Two source blocks and the spacer make three.
    EXPECT_EQ(text->blockCount(), 3);
    EXPECT_TRUE(pageBreaks(*text).isEmpty());
}

TEST(PDFDesignPass, ChapterHeadsAndTheFirstHeadingFollowTheTitle)
{
    auto text
        = styledText({{u"Before"_s, 2}, {u"T"_s, 1}, {u"Intro"_s, 3}, {u"Part A"_s, 2}, {u"x"_s}, {u"Part B"_s, 2}});
    PDFDesignPass::markDocumentTitle(*text, titled(u"T"_s));
    // The first heading is the next one of whatever level, here the level 3 "Intro", while the
    // chapters take the highest level found, here 2. The values are character positions, with one
    // separator after each block: "Before" fills 0 to 6, "T" starts at 7, "Intro" at 9, "Part A"
    // at 15 and "Part B" at 24.
    EXPECT_EQ(PDFDesignPass::firstHeadingAfterTitle(*text), text->findBlockByNumber(2).position());
    const QList<PDFDesignPass::ChapterHead> heads{
        {text->findBlockByNumber(3).position(), u"Part A"_s}, {text->findBlockByNumber(5).position(), u"Part B"_s}};
    EXPECT_EQ(PDFDesignPass::chapterHeads(*text), heads);
}

TEST(PDFDesignPass, JournalLeavesTheTextAsItIs)
{
    auto text = styledText({{u"T"_s, 1}, {u"Contents"_s, 2}, {u"x"_s}, {u"Intro"_s, 2}});
    PDFDesignPass::apply(PDFStyle::journal, *text, DocumentLabels::standard(), PaperTheme::standard());
    EXPECT_TRUE(pageBreaks(*text).isEmpty());
    // Four blocks in and four out show that no spacer was added.
    EXPECT_EQ(text->blockCount(), 4);
}

} // namespace
} // namespace lumivarka::pdf
