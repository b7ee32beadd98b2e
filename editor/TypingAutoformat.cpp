/*
 * Carries out the editor's own edits for Return, for text next to block elements and for shortcuts
 * completed by a space. The entry points first test whether a case applies, then change the
 * document inside rangeSnapshotEdit over the affected paragraphs, which makes the change one undo
 * step. Code cells that an edit may remove are collected before it, while their characters still
 * exist, and their runs are stopped after it. The caret is set next and the typing attributes
 * last, because a selection change makes the coordinator derive typing attributes from the text
 * and would overwrite earlier ones. A false answer from the functions that return one leaves the
 * typed change to the caller.
 */
#include "editor/TypingAutoformat.h"

#include "editor/BlockElements.h"
#include "editor/BodyTextAttributes.h"
#include "editor/CodeRunProvider.h"
#include "editor/ControllerMirroring.h"
#include "editor/MarkdownTextCore.h"
#include "editor/MarkdownTextViewCoordinator.h"
#include "editor/PaperColumnTextView.h"
#include "editor/PaperInputs.h"
#include "editor/RangeSnapshotEdit.h"
#include "editor/StyledRange.h"
#include "richtext/BlockStyling.h"
#include "richtext/CodeBlockTextAttachment.h"
#include "richtext/EditingHelpers.h"
#include "richtext/ListStyling.h"
#include "richtext/MarkdownShortcut.h"
#include "richtext/ParagraphQueries.h"
#include "richtext/StyledText.h"
#include "richtext/TextAttributes.h"
#include "theme/PaperTheme.h"

#include <QPointer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace lumivarka {

using namespace Qt::StringLiterals;

namespace {

// The text length itself is allowed: it is the caret position behind the last character.
int clampedToText(const QTextDocument& document, int location)
{
    return std::clamp(location, 0, textLength(document));
}

// The paragraph at the location starts with a list kind.
bool isListParagraph(const QTextDocument& document, int location)
{
    return listKind(document, paragraphRangeAt(document, clampedToText(document, location)).location).has_value();
}

// The paragraph at the location has text and starts with the quote key.
bool isQuoteParagraph(const QTextDocument& document, int location)
{
    const TextRange paragraph = paragraphRangeAt(document, clampedToText(document, location));
    return contentLength(document, paragraph) > 0 && isQuote(document, paragraph.location);
}

// Qt keeps the empty paragraph after a final line break as a block of its
// own, with a format: leaving a quote there makes it body text too.
void makeEmptyLastParagraphBody(QTextDocument& document, const PaperTheme& theme)
{
    const int end = textLength(document);
    const QTextBlock last = document.lastBlock();
    // Qt counts a block's separator in its length, so 1 means an empty block. In "ab" plus a line
    // break, the last block starts at 3, which is also the text length, and it qualifies; after
    // "ab" alone it does not.
    if (last.position() != end || last.length() != 1)
        return;
    const AttributeSet body = bodyTextAttributes(theme);
    QTextCursor cursor(&document);
    cursor.setPosition(end);
    // Each format is written only if it differs, which avoids a needless format change in the
    // document.
    if (!sameFormat(cursor.blockFormat(), body.paragraph))
        cursor.setBlockFormat(body.paragraph);
    if (!sameFormat(cursor.blockCharFormat(), body.character))
        cursor.setBlockCharFormat(body.character);
}

// Replaces `range` with `text` as one undo step over the paragraphs around
// it. A paragraph that a trailing line break of `text` opens keeps the
// paragraph attributes of the text that follows the range, so a block's
// paragraph or a heading behind the insertion stays what it was.
bool replaceKeepingParagraphs(MarkdownTextViewCoordinator& coordinator, TextRange range, const StyledText& text)
{
    QTextDocument& document = coordinator.core().document();
    const TextRange first = paragraphRangeAt(document, range.location);
    const TextRange last = paragraphRangeAt(document, range.end());
    // The format must be read before the edit, since afterwards range.end() can point into a
    // different paragraph.
    const std::optional<QTextBlockFormat> following = document.findBlock(range.end()).blockFormat();
    // The snapshot runs from the start of the first touched paragraph to the end of the last, not
    // just over the range, because paragraph attributes can change along with the characters.
    return rangeSnapshotEdit(coordinator, {first.location, last.end() - first.location},
        [&] { replaceStyled(document, range.location, range.length, text, following); });
}

StyledText bodyText(const PaperInputs& inputs, const QString& text)
{
    const AttributeSet body = inputs.bodyTextAttributes();
    return StyledText(text, body.character, body.paragraph);
}

// The code cells among the characters of `range`.
QList<std::shared_ptr<TextAttachment>> codeCellsIn(const QTextDocument& document, TextRange range)
{
    // The shared pointers keep the attachments alive after their characters are gone, so
    // cancelRuns can still be given them once the edit is done.
    QList<std::shared_ptr<TextAttachment>> cells;
    // An empty or out-of-bounds range gives an empty list, so callers can pass a caret's range
    // without a check.
    if (range.length <= 0 || range.location < 0 || range.end() > textLength(document))
        return cells;
    for (const TextRange& character : attachmentRanges(document, range)) {
        std::shared_ptr<TextAttachment> attachment = blockAttachment(document, character.location);
        if (std::dynamic_pointer_cast<CodeBlockTextAttachment>(attachment) != nullptr)
            cells.append(std::move(attachment));
    }
    return cells;
}

void cancelRuns(MarkdownTextViewCoordinator& coordinator, const QList<std::shared_ptr<TextAttachment>>& cells)
{
    // Without a run provider there are no runs to stop.
    CodeRunProvider* runs = coordinator.provider<CodeRunProvider>();
    if (runs == nullptr)
        return;
    for (const std::shared_ptr<TextAttachment>& cell : cells)
        runs->cancelRemovedCodeCell(cell);
}

} // namespace

// The cases are tried in order: list item, empty quote line, quote paragraph with text. A list or
// quote helper that yields no caret has declined, and control moves on to the next test; only when
// all decline does the ordinary line break go ahead.
bool continueBlockOnNewline(MarkdownTextViewCoordinator& coordinator, int location, int length)
{
    PaperColumnTextView* view = coordinator.textView();
    if (view == nullptr)
        return false;
    QTextDocument& document = coordinator.core().document();
    const PaperTheme& theme = coordinator.core().theme;

    if (isListParagraph(document, location)) {
        const QList<std::shared_ptr<TextAttachment>> cells = codeCellsIn(document, {location, length});
        std::optional<int> caret;
        rangeSnapshotEdit(coordinator, paragraphRange(document, location, length),
            [&] { caret = continueListOnReturn(document, location, length, theme); });
        // The runs are stopped only once the list edit has really happened. If it declined, the
        // selected cells are still in the text and must keep running.
        if (caret.has_value()) {
            cancelRuns(coordinator, cells);
            view->setSelection({clampedToText(document, *caret), 0});
            return true;
        }
    }

    if (isEmptyQuoteParagraph(document, location, length, view->typingAttributes())) {
        // At the end of the text there is no character behind the caret to snapshot, so the range
        // is empty; elsewhere it covers the one character at the caret.
        const bool atEnd = location >= textLength(document);
        rangeSnapshotEdit(coordinator, {location, atEnd ? 0 : 1}, [&] {
            applyAttributesAfterNewline(document, false, location, theme);
            // With no character left to carry the attributes, the last block's own formats have to
            // be reset as well, or the line would keep its quote formatting.
            if (atEnd)
                makeEmptyLastParagraphBody(document, theme);
        });
        view->setTypingAttributes(coordinator.inputs().bodyTextAttributes());
        coordinator.mirroring().refresh();
        return true;
    }

    if (isQuoteParagraph(document, location)) {
        const QList<std::shared_ptr<TextAttachment>> cells = codeCellsIn(document, {location, length});
        std::optional<int> caret;
        rangeSnapshotEdit(coordinator, paragraphRange(document, location, length),
            [&] { caret = continueQuoteOnReturn(document, location, length, theme); });
        if (caret.has_value()) {
            cancelRuns(coordinator, cells);
            view->setSelection({clampedToText(document, *caret), 0});
            // The new quote line has to keep typing as a quote, whatever the selection change just
            // derived for it.
            view->setTypingAttributes(quoteAttributes(theme));
            coordinator.mirroring().refresh();
            return true;
        }
    }
    return false;
}

bool insertTextAfterSelectedBlock(MarkdownTextViewCoordinator& coordinator, const QString& text, TextRange range)
{
    PaperColumnTextView* view = coordinator.textView();
    QTextDocument& document = coordinator.core().document();
    if (view == nullptr || range.length != 1 || !blockAttachmentAt(document, range.location))
        return false;
    // A block that lies before the end of the leading abstracts sends the text to that end, so
    // typing cannot split the group. Any other block takes the text directly behind its own
    // paragraph.
    const std::optional<int> abstractsEnd = abstractBlockEnd(document);
    const int insertion = abstractsEnd && range.location < *abstractsEnd
        ? *abstractsEnd
        : paragraphRangeAt(document, range.location).end();
    // If a line break precedes the insertion point, the text brings its own break behind it; at an
    // unterminated end of the text the break must come first. For a block at 5 with a break at 6,
    // "a" goes in at 7 as "a" plus break; without that break it goes in at 6 as break plus "a".
    // The caret lands on 8 both times.
    const bool endsWithNewline = insertion > 0 && isLineBreak(document, insertion - 1);
    const QString inserted = endsWithNewline ? text + u'\n' : u'\n' + text;
    // On failure neither caret nor attributes have been touched, so insertTextBesideBlocks can go
    // on with its own tests.
    if (!replaceKeepingParagraphs(coordinator, {insertion, 0}, bodyText(coordinator.inputs(), inserted)))
        return false;
    view->setSelection({std::min(textLength(document), insertion + (endsWithNewline ? 0 : 1) + int(text.size())), 0});
    view->setTypingAttributes(coordinator.inputs().bodyTextAttributes());
    coordinator.scheduleMarkdownSync(false);
    return true;
}

bool insertTextBesideBlocks(MarkdownTextViewCoordinator& coordinator, const QString& text, TextRange range)
{
    PaperColumnTextView* view = coordinator.textView();
    if (view == nullptr)
        return false;
    // Empty text is a deletion and must not open a paragraph behind the selected block.
    if (!text.isEmpty() && insertTextAfterSelectedBlock(coordinator, text, range))
        return true;
    // This test comes after the selected-block case on purpose: Return on a selected block is
    // handled there, while a lone line break next to a block already separates the two and needs
    // no help.
    if (text == u"\n")
        return false;
    QTextDocument& document = coordinator.core().document();
    const int length = textLength(document);
    if (range.location < 0 || range.end() > length)
        return false;
    // Only the characters directly touching the range count, the one before its start and the one
    // at its end.
    const bool blockBefore = range.location > 0 && blockAttachmentAt(document, range.location - 1);
    const bool blockAfter = range.end() < length && blockAttachmentAt(document, range.end());
    if (!blockBefore && !blockAfter)
        return false;
    const QList<std::shared_ptr<TextAttachment>> cells = codeCellsIn(document, range);
    // Typing "x" at 4 behind a block at 3 inserts break plus "x" and puts the caret on 6. Deleting
    // the break between "ab" and a block replaces that break with a new one, so the two stay apart
    // and the caret stops at 2.
    const QString inserted = (blockBefore ? u"\n"_s : QString()) + text + (blockAfter ? u"\n"_s : QString());
    replaceKeepingParagraphs(coordinator, range, bodyText(coordinator.inputs(), inserted));
    cancelRuns(coordinator, cells);
    view->setSelection({std::min(textLength(document), range.location + (blockBefore ? 1 : 0) + int(text.size())), 0});
    view->setTypingAttributes(coordinator.inputs().bodyTextAttributes());
    return true;
}

// Has to run before the change, since it finds the cells by reading the current text.
void cancelRemovedCodeCells(MarkdownTextViewCoordinator& coordinator, TextRange range)
{
    cancelRuns(coordinator, codeCellsIn(coordinator.core().document(), range));
}

void applySpaceAutoformat(MarkdownTextViewCoordinator& coordinator)
{
    PaperColumnTextView* view = coordinator.textView();
    if (view == nullptr)
        return;
    const TextRange selection = view->selection();
    if (selection.length != 0)
        return;
    QTextDocument& document = coordinator.core().document();
    const PaperTheme& theme = coordinator.core().theme;
    const int caret = selection.location;
    // Detection looks at the text before the caret, so the space must already be in the document.
    const std::optional<DetectedMarkdownShortcut> detected = detectMarkdownShortcut(document, caret);
    if (!detected.has_value())
        return;
    const MarkdownShortcut& shortcut = detected->shortcut;
    QString actionName;
    switch (shortcut.kind) {
    case MarkdownShortcut::Kind::heading:
        actionName = u"Heading %1"_s.arg(shortcut.headingLevel);
        break;
    case MarkdownShortcut::Kind::list:
        actionName = shortcut.listKind == ListKind::ordered ? u"Numbered List"_s : u"Bulleted List"_s;
        break;
    case MarkdownShortcut::Kind::quote:
        actionName = u"Block Quote"_s;
        break;
    }
    // Starts as the present caret, so the position stays put if the edit does not run.
    int newCaret = caret;
    rangeSnapshotEdit(
        coordinator, paragraphRange(document, caret, 0),
        [&] { newCaret = applyMarkdownShortcut(document, shortcut, detected->prefixRange, theme); }, actionName);
    view->setSelection({clampedToText(document, newCaret), 0});
    switch (shortcut.kind) {
    case MarkdownShortcut::Kind::heading: {
        AttributeSet typing = plainTextAttributes(theme, shortcut.headingLevel);
        // The heading's look alone does not mark it as one; the level is set on the paragraph too,
        // so text typed next still belongs to a heading.
        setAttribute(typing.paragraph, TextAttribute::paperHeadingLevel, qint64{shortcut.headingLevel});
        view->setTypingAttributes(typing);
        break;
    }
    case MarkdownShortcut::Kind::quote:
        view->setTypingAttributes(quoteAttributes(theme));
        break;
    // A list keeps the typing attributes that follow from the caret's new place; only headings and
    // quotes need theirs set here.
    case MarkdownShortcut::Kind::list:
        break;
    }
    coordinator.mirroring().refresh();
    coordinator.scheduleMarkdownSync(false);
}

} // namespace lumivarka
