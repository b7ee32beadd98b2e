// The coordinator's fragment clipboard: copy, cut, the fragment step of
// paste, and inserting a pasted fragment (FragmentClipboard.h).

#include "editor/FragmentClipboard.h"

#include "editor/MarkdownTextCore.h"
#include "editor/MarkdownTextViewCoordinator.h"
#include "editor/PaperColumnTextView.h"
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

bool isBlockKind(AttachmentKind kind)
{
    return kind == AttachmentKind::figure || kind == AttachmentKind::codeBlock || kind == AttachmentKind::table
        || kind == AttachmentKind::abstract;
}

} // namespace

bool containsBlockElement(const StyledText& text)
{
    return std::ranges::any_of(text.runs(),
        [](const StyledRun& run) { return run.attachment != nullptr && isBlockKind(run.attachment->kind()); });
}

bool containsBlockElement(const QTextDocument& document, TextRange range)
{
    for (const AttributeRun& run : attributeRuns(document, range)) {
        const std::optional<AttachmentKind> kind = attachmentKind(run.attributes.character);
        if (kind.has_value() && isBlockKind(*kind))
            return true;
    }
    return false;
}

StyledText fragmentStandingAlone(
    const QTextDocument& document, const StyledText& fragment, TextRange replacing, const AttributeSet& body)
{
    if (!containsBlockElement(fragment))
        return fragment;
    StyledText result;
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
    return u"media/"_s + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().left(8) + u'.' + extension;
}

// Copy and cut

bool MarkdownTextViewCoordinator::copyFragment(QClipboard* clipboard)
{
    if (clipboard == nullptr)
        return false;
    auto data = std::make_unique<QMimeData>();
    if (!copyFragment(*data))
        return false;
    clipboard->setMimeData(data.release());
    return true;
}

bool MarkdownTextViewCoordinator::copyFragment(QMimeData& data)
{
    if (m_textView == nullptr)
        return false;
    const TextRange selection = m_textView->selection();
    if (selection.length <= 0 || selection.location < 0 || selection.end() > textLength(m_core->document()))
        return false;
    const PaperClipboardPayload payload
        = PaperClipboardPayload::fromSelection(m_core->document(), selection.location, selection.end(), m_core->media);
    data.setData(fragmentMimeType(), payload.encoded());
    data.setText(payload.markdown);
    return true;
}

bool MarkdownTextViewCoordinator::cutFragment(QClipboard* clipboard)
{
    if (clipboard == nullptr)
        return false;
    auto data = std::make_unique<QMimeData>();
    if (!cutFragment(*data))
        return false;
    clipboard->setMimeData(data.release());
    return true;
}

bool MarkdownTextViewCoordinator::cutFragment(QMimeData& data)
{
    if (m_textView == nullptr || m_textView->isReadOnly())
        return false;
    const TextRange selection = m_textView->selection();
    if (selection.length <= 0 || !copyFragment(data))
        return false;
    const auto remove = [this, selection]() -> std::optional<int> {
        if (!replaceProgrammatically(selection.location, selection.length, QString()))
            return std::nullopt;
        const int caret = std::min(textLength(m_core->document()), selection.location);
        m_textView->setSelection({caret, 0});
        refreshControllerState();
        syncMarkdownNow();
        return caret;
    };
    if (containsBlockElement(m_core->document(), selection))
        applyStructuralEdit(remove, u"Cut"_s);
    else
        remove();
    return true;
}

// Paste

bool MarkdownTextViewCoordinator::pasteFragment(QClipboard* clipboard)
{
    if (clipboard == nullptr)
        return false;
    const QMimeData* data = clipboard->mimeData();
    return data != nullptr && pasteFragment(*data);
}

bool MarkdownTextViewCoordinator::pasteFragment(const QMimeData& data)
{
    if (m_textView == nullptr || m_textView->isReadOnly())
        return false;
    const TextRange selection = m_textView->selection();
    if (const std::optional<PaperClipboardPayload> payload = fragmentFromMimeData(data)) {
        // Images first, so that the fragment's figures find their pictures.
        const FragmentPaste paste = preparePaste(*payload, m_core->media);
        for (auto it = paste.addedMedia.constBegin(); it != paste.addedMedia.constEnd(); ++it)
            addMediaFile(it.key(), it.value());
        // The paper's own year suffixes stay; the fragment alone would
        // compute others.
        StyledText fragment = MarkdownRichText::styledText(paste.markdown, m_core->theme, m_core->references,
            m_core->media, m_core->computeCache, m_core->supplements);
        applyCitationSuffixes(fragment, m_core->citationSuffixes, m_core->references, m_core->theme);
        if (!fragment.isEmpty())
            insertPastedFragment(fragment, selection);
        return true;
    }
    if (pasteRichText(data, selection))
        return true;
    if (pasteImages(data))
        return true;
    return pastePlainText(data, selection);
}

void MarkdownTextViewCoordinator::addMediaFile(const QString& name, const QByteArray& bytes)
{
    m_core->media.insert(name, bytes);
    m_appliedMedia.insert(name, bytes);
    QMap<QString, QByteArray> media = m_media.get();
    media.insert(name, bytes);
    m_media.set(media);
}

void MarkdownTextViewCoordinator::insertPastedFragment(const StyledText& fragment, TextRange replacing)
{
    if (m_textView == nullptr)
        return;
    const QTextDocument& document = m_core->document();
    const int length = textLength(document);
    const int location = std::clamp(replacing.location, 0, length);
    const TextRange range{location, std::clamp(replacing.length, 0, length - location)};
    const StyledText text = fragmentStandingAlone(document, fragment, range, bodyTextAttributes());
    const auto insert = [this, range, &text]() -> std::optional<int> {
        if (!replaceProgrammatically(range.location, range.length, text))
            return std::nullopt;
        const int caret = std::min(textLength(m_core->document()), range.location + int(text.length()));
        m_textView->setSelection({caret, 0});
        return caret;
    };
    if (containsBlockElement(fragment)) {
        applyStructuralEdit(
            [&]() -> std::optional<int> {
                const std::optional<int> caret = insert();
                if (caret.has_value()) {
                    refreshControllerState();
                    syncMarkdownNow();
                }
                return caret;
            },
            u"Paste"_s);
        return;
    }
    if (!insert().has_value())
        return;
    // Pasted list items join the numbering of the list they land in.
    renumberListsAroundEdit(range.location, int(text.length()));
    refreshControllerState();
    syncMarkdownNow();
}

void MarkdownTextViewCoordinator::applyStructuralEdit(
    const std::function<std::optional<int>()>& edit, const QString& actionName)
{
    if (m_textView == nullptr)
        return;
    if (m_hasPendingSync)
        syncMarkdownNow();
    // The edit and the re-render are one step over the whole text: undoing
    // it brings back the text and selection from before, redoing it the
    // re-rendered text.
    std::optional<int> caret;
    m_isApplyingMarkdownGesture = true;
    m_textView->undoRecorder().recordEdit(
        0, textLength(m_core->document()),
        [&] {
            caret = edit();
            if (caret.has_value())
                rerenderFromText(*caret);
        },
        actionName);
    m_isApplyingMarkdownGesture = false;
    if (caret.has_value()) {
        refreshControllerState();
        syncMarkdownNow();
    }
}

void MarkdownTextViewCoordinator::rerenderFromText(int caret)
{
    if (m_textView == nullptr)
        return;
    if (m_hasPendingSync)
        syncMarkdownNow();
    loadMarkdown(MarkdownRichText::markdown(m_core->document()));
    const TextRange at{std::clamp(caret, 0, textLength(m_core->document())), 0};
    m_textView->setSelection(at);
    m_textView->scrollRangeToVisible(at);
}

} // namespace lumivarka
