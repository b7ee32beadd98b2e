// The editing road: every change of the editor's text back into the paper's
// Markdown (MarkdownTextViewCoordinator.h).

#include "editor/EditorController.h"
#include "editor/ListMarkerEditing.h"
#include "editor/MarkdownTextCore.h"
#include "editor/MarkdownTextViewCoordinator.h"
#include "editor/MentionSearchProvider.h"
#include "editor/PaperColumnTextView.h"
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

bool MarkdownTextViewCoordinator::shouldChangeText(int location, int length, const std::optional<QString>& replacement)
{
    if (m_isPerformingProgrammaticEdit)
        return true;
    const QTextDocument& document = m_core->document();
    if (!replacement.has_value() || containsAttachmentCharacter(document, location, length)
        || replacement->contains(QChar::ObjectReplacementCharacter))
        m_pendingElementRenumber = true;
    if (!replacement.has_value()) {
        // Attributes only.
        m_pendingMention = false;
        m_pendingSpaceAutoformat = false;
        m_pendingVoiceEdit.reset();
        if (auto* search = provider<MentionSearchProvider>())
            search->mentionSearchChangeComing(replacement);
        return true;
    }
    if (*replacement == u"\n") {
        if (m_textView != nullptr)
            m_textView->undoRecorder().breakCoalescing();
        // Lists and quotes go on, or end, by the editor's own edit.
        if (continueBlockOnNewline(*this, location, length))
            return false;
        // Return at the end of a heading: the next paragraph is body text.
        const std::optional<int> contentEnd = paragraphContentEnd(document, location);
        if (headingLevel(document, location).has_value() && contentEnd.has_value() && location + length >= *contentEnd)
            m_startBodyAfterNewline = true;
    }
    // Text never joins a block element's paragraph.
    if (insertTextBesideBlocks(*this, *replacement, {location, length}))
        return false;
    // Nor lands in, or takes apart, a list item's marker.
    if (editAroundListMarkers(*this, location, length, *replacement))
        return false;
    m_pendingMention = *replacement == u"@" && allowsMentionTrigger(document, location);
    if (auto* search = provider<MentionSearchProvider>())
        search->mentionSearchChangeComing(replacement);
    m_pendingSpaceAutoformat = *replacement == u" " && length == 0;
    m_pendingVoiceEdit = TextRange{location, int(replacement->size())};
    cancelRemovedCodeCells(*this, {location, length});
    return true;
}

void MarkdownTextViewCoordinator::textDidChange()
{
    if (m_isLoading)
        return;
    if (m_startBodyAfterNewline) {
        m_startBodyAfterNewline = false;
        if (m_textView != nullptr)
            m_textView->setTypingAttributes(bodyTextAttributes());
    }
    if (m_pendingVoiceEdit.has_value()) {
        const TextRange inserted = *m_pendingVoiceEdit;
        m_pendingVoiceEdit.reset();
        normalizeInsertedRange(inserted);
        renumberListsAroundEdit(inserted.location, inserted.length);
    }
    if (m_pendingSpaceAutoformat) {
        m_pendingSpaceAutoformat = false;
        applySpaceAutoformat(*this);
    }
    if (m_pendingElementRenumber) {
        m_pendingElementRenumber = false;
        renumberElementsNow();
    }
    if (m_controller != nullptr)
        m_controller->setIsTyping(true);
    m_typingTask.schedule();
    scheduleMarkdownSync(false);
    if (m_pendingMention) {
        m_pendingMention = false;
        QPointer<MarkdownTextViewCoordinator> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self == nullptr)
                return;
            if (auto* search = self->provider<MentionSearchProvider>())
                search->beginMentionSearch();
        });
    }
    if (auto* search = provider<MentionSearchProvider>())
        search->refreshMentionSearch();
}

void MarkdownTextViewCoordinator::scheduleMarkdownSync(bool immediately)
{
    refreshControllerState();
    if (immediately) {
        syncMarkdownNow();
        return;
    }
    m_hasPendingSync = true;
    m_pendingSyncTask.schedule();
}

void MarkdownTextViewCoordinator::syncMarkdownNow()
{
    m_pendingSyncTask.cancel();
    m_hasPendingSync = false;
    // Without a paper to write to there is nothing to write: never an empty
    // manuscript in its place.
    if (!m_markdown.alive())
        return;
    const QString markdown = MarkdownRichText::markdown(m_core->document());
    m_lastSynced = markdown;
    m_markdown.set(markdown);
}

bool MarkdownTextViewCoordinator::replaceProgrammatically(int location, int length, const StyledText& replacement)
{
    if (m_textView == nullptr)
        return false;
    m_isPerformingProgrammaticEdit = true;
    const bool replaced = m_textView->replaceText(location, length, replacement);
    m_isPerformingProgrammaticEdit = false;
    return replaced;
}

bool MarkdownTextViewCoordinator::replaceProgrammatically(int location, int length, const QString& replacement)
{
    if (m_textView == nullptr)
        return false;
    m_isPerformingProgrammaticEdit = true;
    const bool replaced = m_textView->replaceText(location, length, replacement);
    m_isPerformingProgrammaticEdit = false;
    return replaced;
}

std::optional<qint64> MarkdownTextViewCoordinator::caretMarkdownOffset() const
{
    if (m_textView == nullptr || m_core->document().isEmpty())
        return std::nullopt;
    const QWidget* window = m_textView->window();
    if (window == nullptr || window->focusWidget() != m_textView)
        return std::nullopt;
    const MarkdownRichText::MarkdownWithOffsetMap written = MarkdownRichText::markdownWithOffsetMap(m_core->document());
    return written.offsetMap.markdownScalarOffset(m_textView->selection().location);
}

void MarkdownTextViewCoordinator::applyRangeUndo(TextRange range, const StyledText& text, TextRange selection)
{
    if (m_textView == nullptr || range.location < 0 || range.end() > textLength(m_core->document()))
        return;
    if (!replaceProgrammatically(range.location, range.length, text))
        return;
    m_textView->setSelection(selection);
}

void MarkdownTextViewCoordinator::applyMarkdownUndo(
    const QString& markdown, TextRange selection, const QString& actionName)
{
    if (m_textView == nullptr)
        return;
    if (m_hasPendingSync)
        syncMarkdownNow();
    // The whole text goes in one recorded step, so that undoing it brings the
    // previous text and selection back under the same name.
    m_isApplyingMarkdownGesture = true;
    m_textView->undoRecorder().recordEdit(
        0, textLength(m_core->document()), [&] { loadMarkdown(markdown); }, actionName);
    m_isApplyingMarkdownGesture = false;
    refreshControllerState();
    syncMarkdownNow();
    m_textView->setSelection(selection);
}

void MarkdownTextViewCoordinator::undoRedoDidReplay()
{
    if (m_isLoading)
        return;
    renumberElementsNow();
    scheduleMarkdownSync(false);
}

void MarkdownTextViewCoordinator::flushPendingEditsRequested(const Notification& notification)
{
    if (!notifications::FlushPendingEdits::decode(notification).concerns(m_documentID))
        return;
    if (QThread::currentThread() == thread()) {
        if (m_hasPendingSync)
            syncMarkdownNow();
        return;
    }
    // Posted from another thread: the flush happens on the main thread, later.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_hasPendingSync)
                syncMarkdownNow();
        },
        Qt::QueuedConnection);
}

void MarkdownTextViewCoordinator::normalizeInsertedRange(TextRange range)
{
    if (m_textView == nullptr)
        return;
    QTextDocument& document = m_core->document();
    const int length = textLength(document);
    if (length == 0 || range.location < 0 || range.end() > length)
        return;
    // The repair touches the paragraphs of the range and the one starting
    // right after it; it records a step only when it changes something.
    const int from = paragraphRangeAt(document, range.location).location;
    int to = paragraphRangeAt(document, range.end()).end();
    if (to < length)
        to = paragraphRangeAt(document, to).end();
    m_textView->undoRecorder().recordEdit(
        from, std::min(to, length), [&] { normalizeParagraphStyles(document, range, m_core->theme); });
}

} // namespace lumivarka
