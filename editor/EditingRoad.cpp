#include "editor/EditingRoad.h"

#include "editor/ControllerMirroring.h"
#include "editor/EditorController.h"
#include "editor/ListEditing.h"
#include "editor/ListMarkerEditing.h"
#include "editor/MarkdownTextCore.h"
#include "editor/MarkdownTextViewCoordinator.h"
#include "editor/MentionSearchProvider.h"
#include "editor/PaperColumnTextView.h"
#include "editor/PaperInputs.h"
#include "editor/SelectionRules.h"
#include "editor/StyledRange.h"
#include "editor/TextUndoRecorder.h"
#include "editor/TypingAutoformat.h"
#include "model/PaperNotificationPayloads.h"
#include "model/PaperNotifications.h"
#include "richtext/EditingHelpers.h"
#include "richtext/ListStyling.h"
#include "richtext/MarkdownRichText.h"
#include "richtext/ParagraphQueries.h"
#include "richtext/StyledText.h"

#include <QCoreApplication>
#include <QTextBlock>
#include <QTextDocument>
#include <QThread>
#include <QTimer>
#include <QUuid>

namespace lumivarka {

using namespace Qt::StringLiterals;

namespace {

// Whether an at sign typed at `location` may open the mention search: at the
// text's start, or after anything but a letter or digit.
bool allowsMentionTrigger(const QTextDocument& document, int location)
{
    if (location <= 0 || location > textLength(document))
        return true;
    const QChar before = document.characterAt(location - 1);
    return before.isSurrogate() || !before.isLetterOrNumber();
}

bool containsParagraphBreak(const QString& text)
{
    return text.contains(u'\n') || text.contains(QChar::ParagraphSeparator) || text.contains(u'\r');
}

bool containsAttachmentCharacter(const QTextDocument& document, int location, int length)
{
    const int end = std::min(location + length, textLength(document));
    for (int i = std::max(location, 0); i < end; ++i) {
        if (document.characterAt(i) == QChar::ObjectReplacementCharacter)
            return true;
    }
    return false;
}

} // namespace

EditingRoad::EditingRoad(MarkdownTextViewCoordinator& coordinator)
    : m_coordinator(coordinator)
{
}

bool EditingRoad::shouldChangeText(int location, int length, const std::optional<QString>& replacement)
{
    // A text still being read in is not yet the paper's: an edit would land
    // in the wrong place, or be lost with the rest of the reading.
    if (m_coordinator.inputs().isLoadingInSteps())
        return false;
    if (m_isPerformingProgrammaticEdit)
        return true;
    const QTextDocument& document = m_coordinator.core().document();
    if (!replacement.has_value() || containsAttachmentCharacter(document, location, length)
        || replacement->contains(QChar::ObjectReplacementCharacter))
        m_pendingElementRenumber = true;
    if (!replacement.has_value()) {
        // Attributes only.
        m_pendingMention = false;
        m_pendingSpaceAutoformat = false;
        m_pendingVoiceEdit.reset();
        if (auto* search = m_coordinator.provider<MentionSearchProvider>())
            search->mentionSearchChangeComing(replacement);
        return true;
    }
    if (*replacement == u"\n") {
        if (m_coordinator.textView() != nullptr)
            m_coordinator.textView()->undoRecorder().breakCoalescing();
        // Lists and quotes go on, or end, by the editor's own edit.
        if (continueBlockOnNewline(m_coordinator, location, length))
            return false;
        // Return at the end of a heading: the next paragraph is body text.
        const std::optional<int> contentEnd = paragraphContentEnd(document, location);
        if (headingLevel(document, location).has_value() && contentEnd.has_value() && location + length >= *contentEnd)
            m_startBodyAfterNewline = true;
    }
    // Text never joins a block element's paragraph.
    if (insertTextBesideBlocks(m_coordinator, *replacement, {location, length}))
        return false;
    // Nor lands in, or takes apart, a list item's marker.
    if (editAroundListMarkers(m_coordinator, location, length, *replacement))
        return false;
    m_pendingMention = *replacement == u"@" && allowsMentionTrigger(document, location);
    if (auto* search = m_coordinator.provider<MentionSearchProvider>())
        search->mentionSearchChangeComing(replacement);
    m_pendingSpaceAutoformat = *replacement == u" " && length == 0;
    m_pendingVoiceEdit = TextRange{location, int(replacement->size())};
    m_pendingEditWithinParagraph = !containsParagraphBreak(*replacement)
        && document.findBlock(location) == document.findBlock(location + std::max(length, 0));
    cancelRemovedCodeCells(m_coordinator, {location, length});
    return true;
}

void EditingRoad::textDidChange()
{
    if (m_coordinator.inputs().isLoading())
        return;
    if (m_startBodyAfterNewline) {
        m_startBodyAfterNewline = false;
        if (m_coordinator.textView() != nullptr)
            m_coordinator.textView()->setTypingAttributes(m_coordinator.inputs().bodyTextAttributes());
    }
    if (m_pendingVoiceEdit.has_value()) {
        const TextRange inserted = *m_pendingVoiceEdit;
        m_pendingVoiceEdit.reset();
        // The caret read its typing attributes before the repair; the
        // text typed next must look like the repaired text, not repeat the
        // repair.
        if (normalizeInsertedRange(inserted, m_pendingEditWithinParagraph))
            m_coordinator.selectionRules().refreshCaretTypingAttributes();
        m_coordinator.lists().renumberListsAroundEdit(inserted.location, inserted.length);
    }
    if (m_pendingSpaceAutoformat) {
        m_pendingSpaceAutoformat = false;
        applySpaceAutoformat(m_coordinator);
    }
    const bool renumbers = m_pendingElementRenumber;
    if (m_pendingElementRenumber) {
        m_pendingElementRenumber = false;
        m_coordinator.renumberElementsNow();
    }
    m_coordinator.sync().noteTyping();
    // Renumbering changes the elements' own data, which the text's changes
    // do not show: the whole text is written then.
    if (renumbers)
        m_coordinator.scheduleMarkdownSync(false);
    else
        m_coordinator.sync().scheduleTextEdit();
    if (m_pendingMention) {
        m_pendingMention = false;
        QPointer<MarkdownTextViewCoordinator> self(&m_coordinator);
        QTimer::singleShot(0, &m_coordinator, [self] {
            if (self == nullptr)
                return;
            if (auto* search = self->provider<MentionSearchProvider>())
                search->beginMentionSearch();
        });
    }
    if (auto* search = m_coordinator.provider<MentionSearchProvider>())
        search->refreshMentionSearch();
}

bool EditingRoad::replaceProgrammatically(int location, int length, const StyledText& replacement)
{
    if (m_coordinator.textView() == nullptr)
        return false;
    m_isPerformingProgrammaticEdit = true;
    const bool replaced = m_coordinator.textView()->replaceText(location, length, replacement);
    m_isPerformingProgrammaticEdit = false;
    return replaced;
}

bool EditingRoad::replaceProgrammatically(int location, int length, const QString& replacement)
{
    if (m_coordinator.textView() == nullptr)
        return false;
    m_isPerformingProgrammaticEdit = true;
    const bool replaced = m_coordinator.textView()->replaceText(location, length, replacement);
    m_isPerformingProgrammaticEdit = false;
    return replaced;
}

void EditingRoad::applyRangeUndo(TextRange range, const StyledText& text, TextRange selection)
{
    if (m_coordinator.textView() == nullptr || range.location < 0
        || range.end() > textLength(m_coordinator.core().document()))
        return;
    if (!m_coordinator.replaceProgrammatically(range.location, range.length, text))
        return;
    m_coordinator.textView()->setSelection(selection);
}

void EditingRoad::applyMarkdownUndo(const QString& markdown, TextRange selection, const QString& actionName)
{
    if (m_coordinator.textView() == nullptr)
        return;
    m_coordinator.sync().flushIfPending();
    // The whole text goes in one recorded step, so that undoing it brings the
    // previous text and selection back under the same name.
    m_coordinator.textView()->undoRecorder().recordEdit(
        0, textLength(m_coordinator.core().document()),
        [&] { m_coordinator.inputs().loadMarkdownWithinUndoStep(markdown); }, actionName);
    m_coordinator.mirroring().refresh();
    m_coordinator.syncMarkdownNow();
    m_coordinator.textView()->setSelection(selection);
}

void EditingRoad::undoRedoDidReplay()
{
    if (m_coordinator.inputs().isLoading())
        return;
    m_coordinator.renumberElementsNow();
    m_coordinator.scheduleMarkdownSync(false);
}

bool EditingRoad::normalizeInsertedRange(TextRange range, bool withinParagraph)
{
    if (m_coordinator.textView() == nullptr)
        return false;
    QTextDocument& document = m_coordinator.core().document();
    const int length = textLength(document);
    if (length == 0 || range.location < 0 || range.end() > length)
        return false;
    TextUndoRecorder& recorder = m_coordinator.textView()->undoRecorder();
    if (withinParagraph) {
        // Inside one paragraph only the inserted characters can need a new
        // look: the rest of the paragraph is neither read nor kept.
        bool enough = false;
        const bool changed = recorder.recordEdit(
            range.location, range.end(),
            [&] { enough = normalizeRunStylesWithin(document, range, m_coordinator.core().theme); }, QString(),
            TextUndoRecorder::EditKind::followUp);
        if (enough)
            return changed;
    }
    // The repair touches the paragraphs of the range and the one starting
    // right after it; it records a step only when it changes something, and
    // a repair of the inserted text alone joins the step that inserted it.
    const int from = paragraphRangeAt(document, range.location).location;
    int to = paragraphRangeAt(document, range.end()).end();
    if (to < length)
        to = paragraphRangeAt(document, to).end();
    return recorder.recordEdit(
        from, std::min(to, length), [&] { normalizeParagraphStyles(document, range, m_coordinator.core().theme); },
        QString(), TextUndoRecorder::EditKind::followUp);
}

} // namespace lumivarka
