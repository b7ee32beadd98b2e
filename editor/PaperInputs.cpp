#include "editor/PaperInputs.h"

#include "document/OffsetThroughChange.h"
#include "editor/BodyTextAttributes.h"
#include "editor/CitationSuffixRefresh.h"
#include "editor/ControllerMirroring.h"
#include "editor/EditorComments.h"
#include "editor/LayoutPause.h"
#include "editor/MarkdownLoads.h"
#include "editor/MarkdownSync.h"
#include "editor/MarkdownTextCore.h"
#include "editor/MarkdownTextViewCoordinator.h"
#include "editor/PaperColumnTextView.h"
#include "editor/SelectionRules.h"
#include "editor/StyledRange.h"
#include "editor/TextUndoRecorder.h"
#include "model/Supplement.h"
#include "richtext/AbstractTextAttachment.h"
#include "richtext/AttachmentRegistry.h"
#include "richtext/AttachmentWalk.h"
#include "richtext/CitationChip.h"
#include "richtext/CrossReferenceChip.h"
#include "richtext/MarkdownRichText.h"
#include "richtext/StyledText.h"
#include "richtext/TextAttributes.h"

#include <QTextDocument>

namespace lumivarka {

namespace {

std::optional<int> headingLevelOf(const QTextBlockFormat& paragraph)
{
    const std::optional<qint64> level = intAttribute(paragraph, TextAttribute::paperHeadingLevel);
    return level.has_value() ? std::optional<int>(int(*level)) : std::nullopt;
}

} // namespace

PaperInputs::PaperInputs(MarkdownTextViewCoordinator& coordinator, Binding<QMap<QString, QByteArray>> media)
    : m_coordinator(coordinator)
    , m_media(std::move(media))
{
}

AttributeSet PaperInputs::bodyTextAttributes() const
{
    return lumivarka::bodyTextAttributes(m_coordinator.core().theme);
}

void PaperInputs::addMediaFile(const QString& name, const QByteArray& bytes)
{
    m_coordinator.core().media.insert(name, bytes);
    m_appliedMedia.insert(name, bytes);
    QMap<QString, QByteArray> media = m_media.get();
    media.insert(name, bytes);
    m_media.set(media);
}

void PaperInputs::setAppliedInputs(
    const EditorLook& look, const QList<Reference>& references, const QMap<QString, QByteArray>& media)
{
    m_appliedLook = look;
    m_appliedReferences = references;
    m_appliedMedia = media;
}

void PaperInputs::loadMarkdownWithinUndoStep(const QString& markdown)
{
    m_isLoadingWithinUndoStep = true;
    loadMarkdown(markdown);
    m_isLoadingWithinUndoStep = false;
}

void PaperInputs::loadMarkdown(const QString& markdown)
{
    PaperColumnTextView* textView = m_coordinator.textView();
    m_isLoading = true;
    m_coordinator.sync().cancelPending();
    const std::optional<TextRange> selection
        = textView != nullptr ? std::optional<TextRange>(textView->selection()) : std::nullopt;
    if (textView != nullptr) {
        TextUndoRecorder& recorder = textView->undoRecorder();
        // A load starts a fresh undo history, unless it is itself part of an
        // undo, a redo or a whole-text step.
        if (!recorder.isUndoing() && !recorder.isRedoing() && !m_isLoadingWithinUndoStep)
            recorder.removeAllActions();
    }
    {
        // A long paper is laid out a screen at a time after the load; the
        // caret is put back before that, so that Qt lays out only up to it.
        const LayoutPause pause(m_coordinator.core().document(), markdown.size() >= incrementalLayoutCharacters);
        m_coordinator.core().renderMarkdown(markdown, true);
        // Element views follow the text on their own (ElementViewHost.h); the
        // ring drops a block that left the text.
        m_coordinator.selectionRules().pruneRingedContainer();
        m_coordinator.sync().setLastSynced(markdown);
        m_isLoading = false;
        if (textView != nullptr && selection.has_value())
            textView->setSelection(*selection);
    }
    m_coordinator.mirroring().refresh();
    m_coordinator.comments().reloadCommentHighlights();
    if (textView != nullptr)
        textView->viewport()->update();
    Q_EMIT MarkdownLoads::of(m_coordinator).loaded();
}

void PaperInputs::reloadIfChanged(const QString& markdown)
{
    PaperColumnTextView* textView = m_coordinator.textView();
    if (markdown == m_coordinator.sync().lastSynced())
        return;
    // The selection of a focused text as Markdown offsets, carried through
    // the change: text that arrived before the caret moves it along, so that
    // typing goes on where the writer was.
    std::optional<std::pair<qsizetype, qsizetype>> selection;
    const QTextDocument& shown = m_coordinator.core().document();
    if (textView != nullptr && !shown.isEmpty() && textView->window() != nullptr
        && textView->window()->focusWidget() == textView) {
        const MarkdownRichText::MarkdownWithOffsetMap written = MarkdownRichText::markdownWithOffsetMap(shown);
        const TextRange range = textView->selection();
        const qsizetype start = written.offsetMap.markdownScalarOffset(range.location);
        const qsizetype end
            = range.length > 0 ? written.offsetMap.markdownScalarOffset(range.location + range.length) : start;
        const qsizetype movedStart = offsetThroughChange(written.markdown, markdown, start);
        selection = {movedStart, end == start ? movedStart : offsetThroughChange(written.markdown, markdown, end)};
    }
    loadMarkdown(markdown);
    if (selection.has_value() && textView != nullptr) {
        const MarkdownRichText::MarkdownWithOffsetMap written
            = MarkdownRichText::markdownWithOffsetMap(m_coordinator.core().document());
        const qint64 length = textLength(m_coordinator.core().document());
        const auto place = [&](qsizetype markdownOffset) {
            return int(std::clamp<qint64>(written.offsetMap.attributedUTF16Offset(markdownOffset), 0, length));
        };
        const int start = place(selection->first);
        textView->setSelection({start, std::max(0, place(selection->second) - start)});
    }
}

void PaperInputs::applyAppearance(const EditorLook& look)
{
    PaperColumnTextView* textView = m_coordinator.textView();
    if (m_appliedLook == look)
        return;
    m_appliedLook = look;
    m_coordinator.core().theme = look.theme();
    if (textView != nullptr) {
        const AttributeSet body = bodyTextAttributes();
        textView->setTypingAttributes(body);
        textView->placeholderBodyAttributes = body;
    }
    m_coordinator.sync().flushIfPending();
    // Re-render so that every element is rebuilt in the new look; the
    // binding's text still counts as synchronised.
    const QString kept = m_coordinator.sync().lastSynced();
    loadMarkdown(MarkdownRichText::markdown(m_coordinator.core().document()));
    m_coordinator.sync().setLastSynced(kept);
}

namespace {

// Rebuilds the chips `rebuild` gives a new rendering for (it answers nothing
// for the attachments it leaves alone) and puts them into the text one chip
// character for one: no sync, no undo step.
template <class Rebuild>
void replaceChips(QTextDocument& document, Rebuild rebuild)
{
    struct Replacement {
        int position = 0;
        StyledText chip;
    };
    QList<Replacement> replacements;
    forEachAttachment(document,
        [&](int position, const QTextCharFormat& format, const QTextBlockFormat& paragraph,
            const std::shared_ptr<TextAttachment>& attachment) {
            std::optional<StyledText> chip = rebuild(format, paragraph, attachment);
            if (!chip.has_value())
                return;
            chip->forEachRun([&](StyledRun& run) { run.paragraph = paragraph; });
            replacements.append({position, std::move(*chip)});
        });
    for (const Replacement& replacement : replacements)
        replaceStyled(document, replacement.position, 1, replacement.chip);
}

} // namespace

void PaperInputs::applyReferences(const QList<Reference>& references)
{
    PaperColumnTextView* textView = m_coordinator.textView();
    if (references == m_appliedReferences)
        return;
    m_appliedReferences = references;
    m_coordinator.core().references = references;
    if (m_isLoading || textView == nullptr)
        return;
    replaceChips(m_coordinator.core().document(),
        [&](const QTextCharFormat& format, const QTextBlockFormat& paragraph,
            const std::shared_ptr<TextAttachment>& attachment) -> std::optional<StyledText> {
            if (auto abstract = std::dynamic_pointer_cast<AbstractTextAttachment>(attachment))
                abstract->references = references;
            const std::optional<QString> key = stringAttribute(format, TextAttribute::paperCitationKey);
            if (!key.has_value())
                return std::nullopt;
            const QString suffix = stringAttribute(format, TextAttribute::paperCitationYearSuffix).value_or(QString());
            return makeCitationChip(*key, references, suffix, m_coordinator.core().theme, headingLevelOf(paragraph));
        });
    // Another year or author can make or break a pair of "a" and "b".
    refreshCitationSuffixes(m_coordinator);
}

void PaperInputs::applySupplements(const QList<Supplement>& supplements)
{
    PaperColumnTextView* textView = m_coordinator.textView();
    const auto anchors = [](const QList<Supplement>& list) {
        QStringList result;
        for (const Supplement& supplement : list)
            result.append(supplement.anchor());
        return result;
    };
    const bool alike = anchors(supplements) == anchors(m_coordinator.core().supplements);
    m_coordinator.core().supplements = supplements;
    if (alike || m_isLoading || textView == nullptr)
        return;
    const QStringList numbered = anchors(supplements);
    replaceChips(m_coordinator.core().document(),
        [&](const QTextCharFormat& format, const QTextBlockFormat& paragraph,
            const std::shared_ptr<TextAttachment>& attachment) -> std::optional<StyledText> {
            if (auto abstract = std::dynamic_pointer_cast<AbstractTextAttachment>(attachment))
                abstract->supplements = supplements;
            const std::optional<QString> id = stringAttribute(format, TextAttribute::paperReferenceID);
            if (!id.has_value() || !Supplement::isAnchor(*id))
                return std::nullopt;
            const qsizetype index = numbered.indexOf(*id);
            const std::optional<qint64> number = index >= 0 ? std::optional<qint64>(index + 1) : std::nullopt;
            if (intAttribute(format, TextAttribute::paperReferenceNumber) == number)
                return std::nullopt;
            return makeCrossReferenceChip(*id, number, m_coordinator.core().theme, headingLevelOf(paragraph));
        });
}

void PaperInputs::applyMedia(const QMap<QString, QByteArray>& media)
{
    if (media == m_appliedMedia)
        return;
    m_appliedMedia = media;
    m_coordinator.core().media = media;
    m_coordinator.sync().flushIfPending();
    // Figures show the new pictures after a re-render; the serialised text
    // becomes the synchronised one.
    loadMarkdown(MarkdownRichText::markdown(m_coordinator.core().document()));
}

} // namespace lumivarka
