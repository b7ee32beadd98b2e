/*
 * Carries one editor command out on the coordinator's text view. A command first passes a few
 * gates: focusing the body is done at once, an abstract being edited may take the command, and a
 * selected block element stops formatting and moves the caret for insertions. What is left is
 * dispatched by kind. Inline styles, headings, lists and quotes are edited here, each as a named
 * snapshot edit over whole paragraphs followed by a scheduled Markdown write, while insertions,
 * pickers, scrolling and structure edits go to a registered provider. The helpers rely on the
 * check for a text view made at the entry.
 */
#include "editor/EditorCommandPerformer.h"

#include "editor/AbstractStyleSource.h"
#include "editor/BlockElements.h"
#include "editor/BlockInsertionProvider.h"
#include "editor/BodyTextAttributes.h"
#include "editor/CommentHighlights.h"
#include "editor/ControllerMirroring.h"
#include "editor/EditorComments.h"
#include "editor/EditorController.h"
#include "editor/InlineInsertionProvider.h"
#include "editor/InlineMathInsertion.h"
#include "editor/ListEditing.h"
#include "editor/ListNumbering.h"
#include "editor/MarkdownTextCore.h"
#include "editor/MarkdownTextViewCoordinator.h"
#include "editor/PaperColumnTextView.h"
#include "editor/PaperInputs.h"
#include "editor/PickerProvider.h"
#include "editor/RangeSnapshotEdit.h"
#include "editor/ScrollTargetProvider.h"
#include "editor/StructureEditProvider.h"
#include "editor/internal/EditorLogging.h"
#include "platform/Check.h"
#include "platform/Unicode.h"
#include "richtext/BlockStyling.h"
#include "richtext/EditingHelpers.h"
#include "richtext/InlineStyling.h"
#include "richtext/ListStyling.h"
#include "richtext/MarkdownRichText.h"
#include "richtext/ParagraphQueries.h"
#include "richtext/TextAttributes.h"
#include "theme/PaperTheme.h"

#include <QApplication>
#include <QTextDocument>

#include <algorithm>

namespace lumivarka {

using namespace Qt::StringLiterals;

namespace {

// Commands that change the look of the selected text or start a comment on
// it: none of them applies to a selected block element.
bool isFormattingCommand(EditorCommandKind kind)
{
    // A kind missing here reaches the dispatch even while a block element is selected, so a new
    // command that styles the selected text has to be added.
    switch (kind) {
    case EditorCommandKind::listNumbering:
    case EditorCommandKind::setHeading:
    case EditorCommandKind::bold:
    case EditorCommandKind::italic:
    case EditorCommandKind::underline:
    case EditorCommandKind::inlineCode:
    case EditorCommandKind::bulletList:
    case EditorCommandKind::numberedList:
    case EditorCommandKind::toggleQuote:
    case EditorCommandKind::addComment:
        return true;
    default:
        return false;
    }
}

// Commands that insert at the caret: with a block element selected they
// insert behind it instead of replacing it.
bool isInsertionCommand(EditorCommandKind kind)
{
    // The pickers belong here although they insert nothing themselves: the caret has to stand
    // behind the element before the picker opens.
    switch (kind) {
    case EditorCommandKind::insertCitation:
    case EditorCommandKind::insertImage:
    case EditorCommandKind::insertCodeBlock:
    case EditorCommandKind::insertValueReference:
    case EditorCommandKind::presentImagePicker:
    case EditorCommandKind::insertFigure:
    case EditorCommandKind::insertTable:
    case EditorCommandKind::insertInlineMath:
    case EditorCommandKind::presentValueReferencePicker:
    case EditorCommandKind::presentCrossReferencePicker:
        return true;
    default:
        return false;
    }
}

// Where an insertion goes when the block at `blockLocation` is selected: an
// abstract among the leading abstracts keeps the run of abstracts together,
// so the insertion goes behind the last of them; any other block, behind its
// paragraph.
int insertionPointBehindBlock(const QTextDocument& document, int blockLocation)
{
    // With the leading abstracts ending at 4, a block at 0 gives 4, while a block at 4 is no
    // longer among them and gives the end of its own paragraph. A document without leading
    // abstracts takes the second way too.
    if (const std::optional<int> abstractsEnd = abstractBlockEnd(document);
        abstractsEnd && blockLocation < *abstractsEnd)
        return *abstractsEnd;
    return paragraphRangeAt(document, blockLocation).end();
}

// Hands the command to the registered provider of P. The chrome shows a
// command without its provider disabled, so one arriving here is a fault of
// the sender: it is logged, not carried out.
template <typename P, typename Call>
void route(const MarkdownTextViewCoordinator& coordinator, const char* what, Call call)
{
    P* provider = coordinator.provider<P>();
    if (provider == nullptr) {
        qCWarning(lcEditor) << "Nothing carries out" << what << "in this editor; the command is dropped";
        return;
    }
    // The call is made before route returns, which is why the lambdas passed in may capture the
    // caller's local payload pointers by reference.
    call(*provider);
}

void toggleInlineStyleCommand(MarkdownTextViewCoordinator& coordinator, InlineStyle style, const QString& actionName)
{
    // Dereferenced without a test, here and in the other command helpers: performEditorCommand has
    // already returned when there is no text view.
    PaperColumnTextView& view = *coordinator.textView();
    QTextDocument& document = coordinator.core().document();
    const PaperTheme& theme = coordinator.core().theme;
    const TextRange selection = view.selection();
    if (selection.length == 0) {
        // At a caret only the text typed next changes.
        view.setTypingAttributes(attributesTogglingInlineStyle(style, view.typingAttributes(), theme));
        // The document itself has not changed, so this branch records no edit and schedules no
        // Markdown write.
        coordinator.mirroring().refresh();
        return;
    }
    // The snapshot takes the whole paragraphs around the selection, while the toggle gets the
    // selection alone: selecting one word restyles that word only.
    rangeSnapshotEdit(
        coordinator, paragraphRange(document, selection.location, selection.length),
        [&] { toggleInlineStyle(document, style, selection, theme); }, actionName);
    coordinator.scheduleMarkdownSync(false);
}

void setHeadingCommand(MarkdownTextViewCoordinator& coordinator, std::optional<int> level)
{
    PaperColumnTextView& view = *coordinator.textView();
    QTextDocument& document = coordinator.core().document();
    const PaperTheme& theme = coordinator.core().theme;
    const TextRange selection = view.selection();
    // The name follows the payload: level 2 gives "Heading 2", no level gives "Body Text".
    const QString actionName = level ? u"Heading %1"_s.arg(*level) : u"Body Text"_s;
    rangeSnapshotEdit(
        coordinator, paragraphRange(document, selection.location, selection.length),
        [&] {
            // `selection` holds locations from before this call. The steps after it ask the view
            // again, since the text can have become shorter when list items turn into headings.
            setHeadingLevel(document, level, selection, theme);
            // Items that were list items are not any more: the ordered list
            // after them starts anew, in the same step.
            const TextRange changed = view.selection();
            // `after` becomes the start of the first paragraph behind the changed ones. With
            // paragraphs at 0 to 10 and 10 to 20, a selection from 2 to 5 gives 10, and one from 0
            // to 10 already ends on a paragraph start and stays at 10. A caret at 10 gives 20,
            // because its own paragraph is the changed one; that is why an empty selection is
            // tested separately.
            int after = changed.end();
            if (changed.length == 0 || paragraphRangeAt(document, after).location != after)
                after = paragraphRangeAt(document, after).end();
            // Only an ordered list whose first item stands exactly at `after` is renumbered; one
            // that starts elsewhere keeps its numbers. The length test comes first, so nothing is
            // looked up behind the end of the text.
            if (after < textLength(document) && orderedListStart(document, after) == after)
                renumberOrderedList(document, after, changed.location);
        },
        actionName);
    // Set explicitly so that the text typed next matches the new level. The look comes from the
    // theme; the level itself is a paragraph attribute of its own, stored as a qint64, and body
    // text goes without it.
    AttributeSet typing = plainTextAttributes(theme, level);
    if (level)
        setAttribute(typing.paragraph, TextAttribute::paperHeadingLevel, qint64{*level});
    view.setTypingAttributes(typing);
    coordinator.mirroring().refresh();
    coordinator.scheduleMarkdownSync(false);
}

void toggleListCommand(MarkdownTextViewCoordinator& coordinator, ListKind kind)
{
    PaperColumnTextView& view = *coordinator.textView();
    QTextDocument& document = coordinator.core().document();
    const PaperTheme& theme = coordinator.core().theme;
    const TextRange selection = view.selection();
    // A list marker stands at the start of its paragraph, possibly before the selection, so the
    // snapshot has to reach back to the paragraph's start.
    rangeSnapshotEdit(
        coordinator, paragraphRange(document, selection.location, selection.length),
        [&] { toggleList(document, kind, selection, theme); },
        kind == ListKind::bullet ? u"Bulleted List"_s : u"Numbered List"_s);
    coordinator.mirroring().refresh();
    coordinator.scheduleMarkdownSync(false);
}

void toggleQuoteCommand(MarkdownTextViewCoordinator& coordinator)
{
    PaperColumnTextView& view = *coordinator.textView();
    QTextDocument& document = coordinator.core().document();
    const PaperTheme& theme = coordinator.core().theme;
    const TextRange selection = view.selection();
    // At a caret the typing attributes say whether the caret is in a quote:
    // an empty quote line has no text that could.
    const bool wasQuote = selection.length > 0
        ? isQuote(document, selection.location)
        : hasAttribute(view.typingAttributes().paragraph, TextAttribute::paperQuote);
    rangeSnapshotEdit(
        coordinator, paragraphRange(document, selection.location, selection.length),
        [&] {
            // Both steps belong to the one "Block Quote" edit, so a single undo takes them back
            // together. `wasQuote` had to be read before it, because the toggle changes the
            // answer.
            toggleQuote(document, selection, theme);
            if (selection.length == 0)
                applyAttributesAfterNewline(document, !wasQuote, selection.location, theme);
        },
        u"Block Quote"_s);
    // For a caret inside a quote `wasQuote` is true and typing goes on as body text; outside one
    // it goes on as a quote. With text selected, the typing attributes are not set here.
    if (selection.length == 0)
        view.setTypingAttributes(wasQuote ? coordinator.inputs().bodyTextAttributes() : quoteAttributes(theme));
    coordinator.mirroring().refresh();
    coordinator.scheduleMarkdownSync(false);
}

void focusBody(PaperColumnTextView& view)
{
    // The caret goes to the very start of the text, wherever it stood before, and the view scrolls
    // there with it.
    view.setFocus(Qt::OtherFocusReason);
    view.setSelection({0, 0});
    view.scrollRangeToVisible({0, 0});
}

} // namespace

void performEditorCommand(MarkdownTextViewCoordinator& coordinator, const EditorCommand& command)
{
    PaperColumnTextView* view = coordinator.textView();
    if (view == nullptr)
        return;
    const EditorCommandKind kind = command.kind();
    // Decided before the abstract is asked, so the command brings the focus back to the body even
    // while an abstract is being edited.
    if (kind == EditorCommandKind::focusBody) {
        focusBody(*view);
        return;
    }

    if (AbstractStyleSource* abstract = coordinator.mirroring().editingAbstractContainer()) {
        // Comments are tested before the abstract's own perform, so the comment code handles them
        // and the abstract is never offered this kind.
        if (kind == EditorCommandKind::addComment) {
            coordinator.comments().addCommentInAbstract(*abstract);
            return;
        }
        // True means the abstract has carried the command out. On false the command goes on below
        // and works on the body's text and selection.
        if (abstract->perform(command))
            return;
    }

    QTextDocument& document = coordinator.core().document();
    const TextRange selection = view->selection();
    // A block element is a single character in the text, hence the length of 1. A longer selection
    // that merely contains an element is not caught here, and its commands go on as for ordinary
    // text.
    if (selection.length == 1 && blockAttachmentAt(document, selection.location)) {
        if (isFormattingCommand(kind))
            return;
        // For an element at 12 whose paragraph ends at 14, the caret goes to 14, unless the
        // element is one of the leading abstracts. `selection` keeps the old range, so code
        // further down has to ask the view for the current one.
        if (isInsertionCommand(kind))
            view->setSelection({insertionPointBehindBlock(document, selection.location), 0});
    }

    // The command's factories pair every kind with its payload type, so a
    // missing payload is a fault of this program.
    switch (kind) {
    case EditorCommandKind::restructure: {
        const auto* op = command.payloadAs<StructureOp>();
        // The second argument is what runs when the condition fails: the function returns before
        // the null pointer is dereferenced. The other payload cases follow the same pattern.
        LUMIVARKA_CHECK(op != nullptr, return );
        route<StructureEditProvider>(coordinator, "a structure edit", [&](auto& p) { p.applyStructureOp(*op); });
        return;
    }
    case EditorCommandKind::appendStructure: {
        const auto* structure = command.payloadAs<EditorCommand::AppendStructure>();
        LUMIVARKA_CHECK(structure != nullptr, return );
        route<StructureEditProvider>(
            coordinator, "a structure insertion", [&](auto& p) { p.appendStructure(structure->markdown); });
        return;
    }
    case EditorCommandKind::listNumbering: {
        const auto* numbering = command.payloadAs<ListNumbering>();
        LUMIVARKA_CHECK(numbering != nullptr, return );
        // Only the start of the selection is passed on, so a selection across several lists
        // addresses the one at its start.
        coordinator.lists().applyListNumbering(*numbering, view->selection().location);
        return;
    }
    case EditorCommandKind::setHeading: {
        // Two kinds of "none" meet here: a null pointer means the payload has the wrong type,
        // while a valid pointer to an empty optional is the request for body text.
        const auto* level = command.payloadAs<std::optional<int>>();
        LUMIVARKA_CHECK(level != nullptr, return );
        setHeadingCommand(coordinator, *level);
        return;
    }
    case EditorCommandKind::scrollToHeading: {
        const auto* heading = command.payloadAs<EditorCommand::ScrollToHeading>();
        LUMIVARKA_CHECK(heading != nullptr, return );
        route<ScrollTargetProvider>(
            coordinator, "scrolling to a heading", [&](auto& p) { p.scrollToHeading(heading->text, heading->level); });
        return;
    }
    case EditorCommandKind::insertCitation: {
        const auto* key = command.payloadAs<QString>();
        LUMIVARKA_CHECK(key != nullptr, return );
        route<InlineInsertionProvider>(coordinator, "a citation insertion", [&](auto& p) { p.insertCitation(*key); });
        return;
    }
    case EditorCommandKind::insertImage: {
        const auto* image = command.payloadAs<EditorCommand::InsertImage>();
        LUMIVARKA_CHECK(image != nullptr, return );
        route<BlockInsertionProvider>(
            coordinator, "a figure insertion", [&](auto& p) { p.insertFigure(image->path, image->alt, image->data); });
        return;
    }
    case EditorCommandKind::insertCodeBlock: {
        const auto* language = command.payloadAs<ComputeLanguage>();
        LUMIVARKA_CHECK(language != nullptr, return );
        route<BlockInsertionProvider>(
            coordinator, "a code cell insertion", [&](auto& p) { p.insertCodeBlock(*language); });
        return;
    }
    case EditorCommandKind::insertValueReference: {
        const auto* value = command.payloadAs<EditorCommand::InsertValueReference>();
        LUMIVARKA_CHECK(value != nullptr, return );
        route<InlineInsertionProvider>(coordinator, "a value insertion",
            [&](auto& p) { p.insertValueReference(value->expression, value->language); });
        return;
    }
    case EditorCommandKind::scrollToCitation: {
        // Citation insertion carries a QString as well, so the payload type alone does not tell
        // the two commands apart; the kind has to be tested first.
        const auto* key = command.payloadAs<QString>();
        LUMIVARKA_CHECK(key != nullptr, return );
        route<ScrollTargetProvider>(coordinator, "scrolling to a citation", [&](auto& p) { p.scrollToCitation(*key); });
        return;
    }
    case EditorCommandKind::scrollToComment: {
        const auto* range = command.payloadAs<MarkdownRange>();
        LUMIVARKA_CHECK(range != nullptr, return );
        route<ScrollTargetProvider>(coordinator, "scrolling to a comment", [&](auto& p) { p.scrollToComment(*range); });
        return;
    }
    // These four cases pair kinds with styles just as inlineStyle() does for other callers; a
    // change to one pairing has to be made in both places.
    case EditorCommandKind::bold:
        toggleInlineStyleCommand(coordinator, InlineStyle::bold(), u"Bold"_s);
        return;
    case EditorCommandKind::italic:
        toggleInlineStyleCommand(coordinator, InlineStyle::italic(), u"Italic"_s);
        return;
    case EditorCommandKind::underline:
        toggleInlineStyleCommand(coordinator, InlineStyle::underline(), u"Underline"_s);
        return;
    case EditorCommandKind::inlineCode:
        toggleInlineStyleCommand(coordinator, InlineStyle::code(), u"Code"_s);
        return;
    case EditorCommandKind::bulletList:
        toggleListCommand(coordinator, ListKind::bullet);
        return;
    case EditorCommandKind::numberedList:
        toggleListCommand(coordinator, ListKind::ordered);
        return;
    case EditorCommandKind::toggleQuote:
        toggleQuoteCommand(coordinator);
        return;
    case EditorCommandKind::presentImagePicker:
        route<PickerProvider>(coordinator, "the image picker", [](auto& p) { p.presentImagePicker(); });
        return;
    case EditorCommandKind::insertFigure:
        // The same provider call as for insertImage, but without a path, an alternative text or
        // image data.
        route<BlockInsertionProvider>(coordinator, "a figure insertion",
            [](auto& p) { p.insertFigure(QString(), QString(), std::optional<QByteArray>()); });
        return;
    case EditorCommandKind::insertTable:
        route<BlockInsertionProvider>(coordinator, "a table insertion", [](auto& p) { p.insertTable(); });
        return;
    case EditorCommandKind::insertInlineMath:
        route<InlineMathInsertion>(
            coordinator, "an inline math insertion", [](auto& p) { p.beginInlineMathInsertAtCaret(); });
        return;
    case EditorCommandKind::presentValueReferencePicker:
        route<PickerProvider>(coordinator, "the value picker", [](auto& p) { p.presentValueReferencePicker(); });
        return;
    case EditorCommandKind::presentCrossReferencePicker:
        route<PickerProvider>(
            coordinator, "the cross-reference picker", [](auto& p) { p.presentCrossReferencePicker(); });
        return;
    case EditorCommandKind::addComment:
        // Reached only when no abstract is being edited and the selection is not a lone block
        // element; both were dealt with above.
        beginCommentOnSelection(coordinator, view->selection());
        return;
    case EditorCommandKind::focusBody:
        focusBody(*view);
        return;
    }
}

void beginCommentOnSelection(MarkdownTextViewCoordinator& coordinator, TextRange selection)
{
    if (selection.length == 0) {
        // An empty selection has no text to quote or anchor to, so the user hears a beep and
        // nothing is written.
        QApplication::beep();
        return;
    }
    const QTextDocument& document = coordinator.core().document();
    // The anchor counts in the Markdown that the sync below writes, not in
    // the styled text: chips, list markers and headings differ in length.
    // The refined map is the one the highlights are painted with, so the
    // anchor lands exactly on the selection (inside styled runs, after emoji).
    const MarkdownRichText::MarkdownWithOffsetMap written = MarkdownRichText::markdownWithOffsetMap(document);
    const PaperOffsetMap offsetMap = refinedOffsetMap(document, written.offsetMap, unicode::scalars(written.markdown));
    // Locations in the document count UTF-16 units, the anchor counts Unicode scalars. In plain
    // text made of "a", an emoji of one scalar outside the basic plane and "b", the "b" stands at
    // 3 in the document but at 2 in the Markdown.
    const qint64 start = offsetMap.markdownScalarOffset(selection.location);
    const qint64 end = offsetMap.markdownScalarOffset(selection.end());
    coordinator.mirroring().refresh();
    // Written at once rather than scheduled, and before the anchor is handed over: whoever
    // receives the anchor must find the Markdown it counts in.
    coordinator.syncMarkdownNow();
    EditorController* controller = coordinator.controller();
    if (controller == nullptr)
        return;
    // The quote is the text as the editor shows it, whereas the anchor beside it counts in
    // Markdown; the two lengths can differ.
    controller->setPendingCommentQuote(textIn(document, selection));
    // Ordering the two ends keeps `lower` at or below `upper`, whatever order the offset map
    // returns them in.
    controller->setPendingCommentAnchor(MarkdownRange{std::min(start, end), std::max(start, end)});
}

} // namespace lumivarka
