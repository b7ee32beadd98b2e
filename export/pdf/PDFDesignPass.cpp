/*
 * Reshapes a styled text in place for one PDF style, by changing paragraph and font formats and,
 * for two styles, adding a spacer at the top. The title is found by a mark on its paragraph and
 * headings by their level attribute, so markDocumentTitle has to run before apply. The other
 * searches start at titleEnd, which is 0 while nothing is marked. Positions are character offsets:
 * format changes leave them valid, but the spacer moves them, so headings are collected afresh
 * after it goes in.
 */
#include "export/pdf/PDFDesignPass.h"

#include "export/pdf/PdfTextAttributes.h"
#include "model/LanguageLabels.h"
#include "platform/Unicode.h"
#include "richtext/TextAttributes.h"

#include <QFontDatabase>
#include <QSet>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <limits>

namespace lumivarka::pdf::PDFDesignPass {

namespace {

// The end of the text: the document's final paragraph separator is not part of it.
int textEnd(const QTextDocument& text)
{
    // An empty document still counts one character, its separator, which gives 0 here.
    return std::max(text.characterCount() - 1, 0);
}

std::optional<int> headingLevel(const QTextBlock& block)
{
    const auto level = intAttribute(block.blockFormat(), TextAttribute::paperHeadingLevel);
    if (!level)
        return std::nullopt;
    return static_cast<int>(*level);
}

QTextBlock titleBlock(const QTextDocument& text)
{
    for (QTextBlock block = text.begin(); block.isValid(); block = block.next()) {
        if (isMarked(block.blockFormat(), paperDocumentTitle))
            return block;
    }
    return {};
}

struct HeadingParagraph {
    QString title;
    int paragraphStart = 0;
};

// Heading paragraphs from the title end on, of `level` when one is given.
QList<HeadingParagraph> headingsAfterTitle(const QTextDocument& text, std::optional<int> level)
{
    QList<HeadingParagraph> headings;
    const int from = titleEnd(text);
    for (QTextBlock block = text.findBlock(from); block.isValid(); block = block.next()) {
        if (block.position() < from)
            continue;
        const auto blockLevel = headingLevel(block);
        // Headings without text are passed over, so an empty one can neither become a chapter nor
        // set the top level.
        if (!blockLevel || (level && *blockLevel != *level) || block.text().isEmpty())
            continue;
        headings.append({block.text(), block.position()});
    }
    return headings;
}

// The smallest level number in use after the title: headings of levels 3, 2 and 3 give 2, so level
// 2 paragraphs are the chapters. Empty when the title ends the text or no heading follows it.
std::optional<int> topHeadingLevel(const QTextDocument& text)
{
    if (titleEnd(text) >= textEnd(text))
        return std::nullopt;
    std::optional<int> top;
    for (const HeadingParagraph& heading : headingsAfterTitle(text, std::nullopt)) {
        const int level = *headingLevel(text.findBlock(heading.paragraphStart));
        top = top ? std::min(*top, level) : level;
    }
    return top;
}

// Merges only the break property, so the paragraph's margins and marks stay, and marking it twice
// changes nothing. A position at the text end is ignored, which lets callers pass textEnd when no
// paragraph follows.
void markPageBreak(QTextDocument& text, int position)
{
    if (position >= textEnd(text))
        return;
    QTextCursor cursor(text.findBlock(position));
    QTextBlockFormat format;
    format.setProperty(paperPageBreakBefore, true);
    cursor.mergeBlockFormat(format);
}

void setParagraphSpacing(QTextDocument& text, int position, std::optional<double> before, std::optional<double> after)
{
    QTextCursor cursor(text.findBlock(position));
    // setBlockFormat replaces the whole format, so the change starts from the paragraph's own one;
    // otherwise its heading level and page break would be lost.
    QTextBlockFormat format = cursor.blockFormat();
    if (before)
        format.setTopMargin(*before);
    if (after)
        format.setBottomMargin(*after);
    cursor.setBlockFormat(format);
}

void setParagraphFont(QTextDocument& text, int position, const QFont& font)
{
    const QTextBlock block = text.findBlock(position);
    QTextCursor cursor(block);
    // The block's length includes its separator, so the selection stops one short of it and covers
    // just the text. The separator's format is handled by the block character format below.
    cursor.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
    QTextCharFormat format;
    format.setFont(font, QTextCharFormat::FontPropertiesAll);
    cursor.mergeCharFormat(format);
    cursor.mergeBlockCharFormat(format);
}

void styleTitle(QTextDocument& text, const std::optional<QFont>& font, double spacingBefore)
{
    const QTextBlock block = titleBlock(text);
    if (!block.isValid())
        return;
    if (font)
        setParagraphFont(text, block.position(), *font);
    setParagraphSpacing(text, block.position(), spacingBefore, std::nullopt);
}

// A one-point paragraph whose space after pushes everything below it down
// the first page by about `height`.
void insertTopSpacer(QTextDocument& text, double height)
{
    QTextCursor cursor(&text);
    cursor.setPosition(0);
    cursor.insertBlock(cursor.blockFormat(), cursor.charFormat());
    cursor.setPosition(0);
    // Starts from an empty format, so the spacer takes over no title mark or page break from the
    // paragraph that was first.
    QTextBlockFormat spacer;
    spacer.setLineHeight(1, QTextBlockFormat::FixedHeight);
    spacer.setBottomMargin(height);
    cursor.setBlockFormat(spacer);
    QTextCharFormat tiny;
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSizeF(1);
    tiny.setFont(font);
    cursor.setBlockCharFormat(tiny);
}

QFont resized(QFont font, double size)
{
    font.setPointSizeF(size);
    return font;
}

} // namespace

// Exclusive end: a title "Abc" at position 0 gives 4, and 5 once a spacer stands before it.
int titleEnd(const QTextDocument& text)
{
    const QTextBlock block = titleBlock(text);
    return block.isValid() ? block.position() + block.length() : 0;
}

// With a blank title in the settings nothing is marked, and the first level-1 heading is then
// treated as a heading like the others.
void markDocumentTitle(QTextDocument& text, const TitlePage& titlePage)
{
    if (unicode::trimmedWhitespaceAndNewlines(titlePage.title).isEmpty())
        return;
    for (QTextBlock block = text.begin(); block.isValid(); block = block.next()) {
        if (headingLevel(block) == 1) {
            QTextCursor cursor(block);
            QTextBlockFormat format;
            format.setProperty(paperDocumentTitle, true);
            cursor.mergeBlockFormat(format);
            return;
        }
    }
}

void breakAroundFrontLists(QTextDocument& text, const DocumentLabels& labels)
{
    const ExportLabels& names = exportLabels(labels.language);
    const QSet<QString> frontLists{names.contents.toLower(), names.figures.toLower(), names.tables.toLower()};
    const QList<HeadingParagraph> headings = headingsAfterTitle(text, std::nullopt);
    // Counts the unbroken run of list headings directly after the title. With labels Contents and
    // Figures, the headings Contents, Figures, Introduction give 2: breaks go before Contents and
    // Introduction, none before Figures. If Introduction comes first the count is 0 and nothing
    // changes.
    qsizetype i = 0;
    while (i < headings.size() && frontLists.contains(unicode::trimmingSpacesAndTabs(headings[i].title).toLower()))
        ++i;
    if (titleEnd(text) >= textEnd(text) || headings.isEmpty() || i == 0)
        return;
    const int blockStart = headings.front().paragraphStart;
    const int blockEnd = i < headings.size() ? headings[i].paragraphStart : textEnd(text);
    markPageBreak(text, blockStart);
    markPageBreak(text, blockEnd);
}

void applyReportDesign(QTextDocument& text, const DocumentLabels& labels, const PaperTheme& theme)
{
    const double titleSize = theme.headingPointSizes.isEmpty() ? theme.bodyPointSize : theme.headingPointSizes.front();
    styleTitle(text, resized(theme.font(true, true, titleSize), 30), 0);
    // Breaking before the first heading, whatever its level, keeps the title and the text up to
    // that heading apart from what follows.
    if (const auto first = firstHeadingAfterTitle(text); first && *first < textEnd(text))
        markPageBreak(text, *first);
    // Moves the positions behind it by one, so the steps below search the text again instead of
    // reusing `first`.
    insertTopSpacer(text, 150);
    breakAroundFrontLists(text, labels);

    const auto top = topHeadingLevel(text);
    if (!top || titleEnd(text) >= textEnd(text))
        return;
    // The list is a snapshot of positions; it stays valid through the loop because only formats
    // change. List headings of the top level are included and get the chapter spacing too.
    for (const HeadingParagraph& chapter : headingsAfterTitle(text, top)) {
        markPageBreak(text, chapter.paragraphStart);
        setParagraphSpacing(text, chapter.paragraphStart, 0.0, 14.0);
    }
}

void applyBookDesign(QTextDocument& text, const DocumentLabels& labels, const PaperTheme& theme)
{
    styleTitle(text, std::nullopt, 0);
    // A level, not a position, so it stays right whatever is inserted later.
    const auto top = topHeadingLevel(text);
    if (!top) {
        insertTopSpacer(text, 220);
        breakAroundFrontLists(text, labels);
        return;
    }
    breakAroundFrontLists(text, labels);
    if (titleEnd(text) >= textEnd(text)) {
        insertTopSpacer(text, 220);
        return;
    }
    const QFont chapterFont = resized(theme.font(true, true, theme.headingPointSize(*top)), 26);
    for (const HeadingParagraph& chapter : headingsAfterTitle(text, top)) {
        markPageBreak(text, chapter.paragraphStart);
        setParagraphFont(text, chapter.paragraphStart, chapterFont);
        setParagraphSpacing(text, chapter.paragraphStart, 140.0, std::nullopt);
    }
    // Goes in last, once the chapter starts collected above have been used, since it would shift
    // them by one.
    insertTopSpacer(text, 220);
}

void apply(PDFStyle style, QTextDocument& text, const DocumentLabels& labels, const PaperTheme& theme)
{
    // Without this check an empty text would still get a spacer in the report and book styles.
    if (textEnd(text) == 0)
        return;
    switch (style) {
    case PDFStyle::manuscript:
    case PDFStyle::margin:
        breakAroundFrontLists(text, labels);
        break;
    case PDFStyle::journal:
        break;
    case PDFStyle::report:
        applyReportDesign(text, labels, theme);
        break;
    case PDFStyle::book:
        applyBookDesign(text, labels, theme);
        break;
    }
}

std::optional<int> firstHeadingAfterTitle(const QTextDocument& text)
{
    if (titleEnd(text) >= textEnd(text))
        return std::nullopt;
    const QList<HeadingParagraph> headings = headingsAfterTitle(text, std::nullopt);
    if (headings.isEmpty())
        return std::nullopt;
    return headings.front().paragraphStart;
}

// Positions refer to the text as it stands now; inserting anything before them afterwards makes
// them stale.
QList<ChapterHead> chapterHeads(const QTextDocument& text)
{
    QList<ChapterHead> heads;
    const auto top = topHeadingLevel(text);
    if (!top)
        return heads;
    for (const HeadingParagraph& heading : headingsAfterTitle(text, top))
        heads.append({heading.paragraphStart, heading.title});
    return heads;
}

} // namespace lumivarka::pdf::PDFDesignPass
