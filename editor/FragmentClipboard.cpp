/*
 * Moves selections between the editor's text and clipboard data, and keeps figures, code blocks,
 * tables and abstracts whole on the way. Copy builds the payload that cut also uses before it
 * removes the selection. Paste tries one kind of content after another, each step passing on by
 * answering false. Edits without a block element are followed by a refresh of the mirroring and a
 * Markdown sync; those with one go through applyStructuralEdit(), which also renders the whole
 * text again inside the same undo step.
 */
#include "editor/FragmentClipboard.h"

#include "editor/ControllerMirroring.h"
#include "editor/ListEditing.h"
#include "editor/MarkdownTextCore.h"
#include "editor/MarkdownTextViewCoordinator.h"
#include "editor/PaperColumnTextView.h"
#include "editor/PaperInputs.h"
#include "editor/TextUndoRecorder.h"
#include "richtext/ClipboardPayload.h"
#include "richtext/MarkdownRichText.h"
#include "richtext/StyledText.h"

#include <QClipboard>
#include <QMimeData>
#include <QTextDocument>
#include <QUuid>

#include <algorithm>

namespace lumivarka {

using namespace Qt::StringLiterals;

namespace {

// Both containsBlockElement() overloads rest on this list. A kind missing here would be cut and
// pasted as ordinary text, without line breaks around it and without the new rendering.
bool isBlockKind(AttachmentKind kind)
{
    return kind == AttachmentKind::figure || kind == AttachmentKind::codeBlock || kind == AttachmentKind::table
        || kind == AttachmentKind::abstract;
}

} // namespace

// Runs of plain text carry no attachment, hence the null check before the kind is asked for.
bool containsBlockElement(const StyledText& text)
{
    return std::ranges::any_of(text.runs(),
        [](const StyledRun& run) { return run.attachment != nullptr && isBlockKind(run.attachment->kind()); });
}

// Reads the kinds straight from the document's attribute runs, so a cut can be classified without
// building a StyledText first.
bool containsBlockElement(const QTextDocument& document, TextRange range)
{
    for (const AttributeRun& run : attributeRuns(document, range)) {
        const std::optional<AttachmentKind> kind = attachmentKind(run.attributes.character);
        if (kind.has_value() && isBlockKind(*kind))
            return true;
    }
    return false;
}

// Must be called while the document still holds the replaced range, since it looks at the
// characters just outside it. A figure pasted at 5 into "Hello world" has "o" before it and a
// space after it, so it gets a break on both sides; in an empty document it gets none.
StyledText fragmentStandingAlone(
    const QTextDocument& document, const StyledText& fragment, TextRange replacing, const AttributeSet& body)
{
    if (!containsBlockElement(fragment))
        return fragment;
    StyledText result;
    // Position 0 starts a paragraph by itself, and the test also keeps the lookup from reading
    // position -1.
    if (replacing.location > 0 && !isLineBreak(document, replacing.location - 1))
        result.append(u"\n", body.character, body.paragraph);
    result.append(fragment);
    if (replacing.end() < textLength(document) && !isLineBreak(document, replacing.end()))
        result.append(u"\n", body.character, body.paragraph);
    return result;
}

QString newMediaPath(const QString& fileExtension)
{
    const QString extension = fileExtension.isEmpty() ? u"png"_s : fileExtension.toLower();
    // Eight characters are the first group of a UUID, so no hyphen gets into the name.
    return u"media/"_s + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().left(8) + u'.' + extension;
}

FragmentClipboard::FragmentClipboard(MarkdownTextViewCoordinator& coordinator)
    : m_coordinator(coordinator)
{
}

// Copy and cut

bool FragmentClipboard::copyFragment(QClipboard* clipboard)
{
    if (clipboard == nullptr)
        return false;
    // The clipboard is touched only once the copy has succeeded, so a failed copy leaves its
    // content as it was.
    auto data = std::make_unique<QMimeData>();
    if (!copyFragment(*data))
        return false;
    // QClipboard takes ownership of the data, hence the release().
    clipboard->setMimeData(data.release());
    return true;
}

bool FragmentClipboard::copyFragment(QMimeData& data)
{
    if (m_coordinator.textView() == nullptr)
        return false;
    const TextRange selection = m_coordinator.textView()->selection();
    // An empty selection or one reaching past the text answers false before anything is written to
    // the data.
    if (selection.length <= 0 || selection.location < 0
        || selection.end() > textLength(m_coordinator.core().document()))
        return false;
    // The payload takes a start and an end position, not a start and a length.
    const PaperClipboardPayload payload = PaperClipboardPayload::fromSelection(
        m_coordinator.core().document(), selection.location, selection.end(), m_coordinator.core().media);
    data.setData(fragmentMimeType(), payload.encoded());
    data.setText(payload.markdown);
    return true;
}

bool FragmentClipboard::cutFragment(QClipboard* clipboard)
{
    if (clipboard == nullptr)
        return false;
    auto data = std::make_unique<QMimeData>();
    if (!cutFragment(*data))
        return false;
    clipboard->setMimeData(data.release());
    return true;
}

bool FragmentClipboard::cutFragment(QMimeData& data)
{
    // Unlike copying, cutting is refused in a read-only view.
    if (m_coordinator.textView() == nullptr || m_coordinator.textView()->isReadOnly())
        return false;
    const TextRange selection = m_coordinator.textView()->selection();
    // The copy comes first, so text is removed only when its content is already in the data.
    if (selection.length <= 0 || !copyFragment(data))
        return false;
    // Answers the caret after the removal, or nothing when the text was not replaced;
    // applyStructuralEdit() relies on that to skip the rendering.
    const auto remove = [this, selection]() -> std::optional<int> {
        if (!m_coordinator.replaceProgrammatically(selection.location, selection.length, QString()))
            return std::nullopt;
        const int caret = std::min(textLength(m_coordinator.core().document()), selection.location);
        m_coordinator.textView()->setSelection({caret, 0});
        m_coordinator.mirroring().refresh();
        m_coordinator.syncMarkdownNow();
        return caret;
    };
    // Asked before the removal, while the block elements are still in the document.
    if (containsBlockElement(m_coordinator.core().document(), selection))
        applyStructuralEdit(remove, u"Cut"_s);
    else
        remove();
    return true;
}

// Paste

bool FragmentClipboard::pasteFragment(QClipboard* clipboard)
{
    if (clipboard == nullptr)
        return false;
    const QMimeData* data = clipboard->mimeData();
    return data != nullptr && pasteFragment(*data);
}

bool FragmentClipboard::pasteFragment(const QMimeData& data)
{
    if (m_coordinator.textView() == nullptr || m_coordinator.textView()->isReadOnly())
        return false;
    const TextRange selection = m_coordinator.textView()->selection();
    // Has to come before the fragment step, which would claim the paste and insert rendered runs
    // into the kept source.
    if (pasteIntoKeptSource(data, selection))
        return true;
    if (const std::optional<PaperClipboardPayload> payload = fragmentFromMimeData(data)) {
        // Images first, so that the fragment's figures find their pictures.
        const FragmentPaste paste = preparePaste(*payload, m_coordinator.core().media);
        for (auto it = paste.addedMedia.constBegin(); it != paste.addedMedia.constEnd(); ++it)
            m_coordinator.inputs().addMediaFile(it.key(), it.value());
        // The paper's own year suffixes stay; the fragment alone would
        // compute others.
        StyledText fragment
            = MarkdownRichText::styledText(paste.markdown, m_coordinator.core().theme, m_coordinator.core().references,
                m_coordinator.core().media, m_coordinator.core().computeCache, m_coordinator.core().supplements);
        applyCitationSuffixes(fragment, m_coordinator.core().citationSuffixes, m_coordinator.core().references,
            m_coordinator.core().theme);
        // A recognised fragment ends the paste even when it renders to nothing, so the later kinds
        // are not tried for it.
        if (!fragment.isEmpty())
            insertPastedFragment(fragment, selection);
        return true;
    }
    if (pasteRichText(data, selection))
        return true;
    if (pasteImages(data))
        return true;
    // The last resort: its false is the answer that leaves the paste to the text view.
    return pastePlainText(data, selection);
}

void FragmentClipboard::insertPastedFragment(const StyledText& fragment, TextRange replacing)
{
    if (m_coordinator.textView() == nullptr)
        return;
    const QTextDocument& document = m_coordinator.core().document();
    const int length = textLength(document);
    // Fits the range to the text as it is now. In a text of 10 characters, location 8 with length
    // 5 becomes location 8 with length 2.
    const int location = std::clamp(replacing.location, 0, length);
    const TextRange range{location, std::clamp(replacing.length, 0, length - location)};
    const StyledText text
        = fragmentStandingAlone(document, fragment, range, m_coordinator.inputs().bodyTextAttributes());
    // Holds the text by reference, so it has to run before this method returns; both branches
    // below call it at once.
    const auto insert = [this, range, &text]() -> std::optional<int> {
        if (!m_coordinator.replaceProgrammatically(range.location, range.length, text))
            return std::nullopt;
        // Counts the inserted text with its added line breaks, not the bare fragment, so the caret
        // lands after the closing break.
        const int caret = std::min(textLength(m_coordinator.core().document()), range.location + int(text.length()));
        m_coordinator.textView()->setSelection({caret, 0});
        return caret;
    };
    if (containsBlockElement(fragment)) {
        applyStructuralEdit(
            [&]() -> std::optional<int> {
                const std::optional<int> caret = insert();
                if (caret.has_value()) {
                    // The Markdown is synced here, before applyStructuralEdit() renders the text
                    // again.
                    m_coordinator.mirroring().refresh();
                    m_coordinator.syncMarkdownNow();
                }
                return caret;
            },
            u"Paste"_s);
        return;
    }
    if (!insert().has_value())
        return;
    // Pasted list items join the numbering of the list they land in.
    m_coordinator.lists().renumberListsAroundEdit(range.location, int(text.length()));
    m_coordinator.mirroring().refresh();
    m_coordinator.syncMarkdownNow();
}

// The edit must answer nothing when it changed nothing: then neither the rendering nor the refresh
// and sync at the end take place.
void FragmentClipboard::applyStructuralEdit(const std::function<std::optional<int>()>& edit, const QString& actionName)
{
    if (m_coordinator.textView() == nullptr)
        return;
    // Settles a pending sync before the undo step begins, so that it does not fall into the middle
    // of the edit.
    m_coordinator.sync().flushIfPending();
    // The edit and the re-render are one step over the whole text: undoing
    // it brings back the text and selection from before, redoing it the
    // re-rendered text.
    std::optional<int> caret;
    // The length is taken before the edit runs, so the recorded range covers the whole old text.
    m_coordinator.textView()->undoRecorder().recordEdit(
        0, textLength(m_coordinator.core().document()),
        [&] {
            caret = edit();
            if (caret.has_value())
                rerenderFromText(*caret, true);
        },
        actionName);
    if (caret.has_value()) {
        m_coordinator.mirroring().refresh();
        m_coordinator.syncMarkdownNow();
    }
}

// The document is turned into Markdown and loaded back, so only what the Markdown can express
// comes through.
void FragmentClipboard::rerenderFromText(int caret, bool withinUndoStep)
{
    if (m_coordinator.textView() == nullptr)
        return;
    m_coordinator.sync().flushIfPending();
    const QString markdown = MarkdownRichText::markdown(m_coordinator.core().document());
    if (withinUndoStep)
        m_coordinator.inputs().loadMarkdownWithinUndoStep(markdown);
    else
        m_coordinator.inputs().loadMarkdown(markdown);
    // The caret was counted in the text before rendering, whose length may differ, so it is
    // clamped to the new one.
    const TextRange at{std::clamp(caret, 0, textLength(m_coordinator.core().document())), 0};
    m_coordinator.textView()->setSelection(at);
    m_coordinator.textView()->scrollRangeToVisible(at);
}

} // namespace lumivarka
