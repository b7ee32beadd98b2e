/*
 * Brings the value pills in the text into line with the compute cache, redrawing as little as
 * possible. One pass over a snapshot of the pills compares each chip with what the cache now says,
 * then either swaps the chip in the registry or replaces the pill's character. After that the
 * embedded blocks receive the cache, the mirrors are refreshed if the text was edited, and the
 * stale marks are rebuilt last.
 */
#include "codecells/ValuePillRefresh.h"

#include "editor/ControllerMirroring.h"
#include "editor/ElementObservers.h"
#include "editor/EmbeddedElementContainer.h"
#include "editor/MarkdownTextCore.h"
#include "editor/MarkdownTextViewCoordinator.h"
#include "editor/PaperColumnTextView.h"
#include "editor/PaperCompute.h"
#include "inline/ValueSourceCells.h"
#include "inline/ValueStaleness.h"
#include "richtext/AbstractTextAttachment.h"
#include "richtext/AttachmentRegistry.h"
#include "richtext/CodeRunIndex.h"
#include "richtext/InlineChip.h"
#include "richtext/ParagraphQueries.h"
#include "richtext/TextAttributes.h"
#include "richtext/ValuePillText.h"

#include <QHash>
#include <QTextDocument>

namespace lumivarka {

ValuePillRefresh::ValuePillRefresh(MarkdownTextViewCoordinator& coordinator, ValueStaleness* staleness)
    : m_coordinator(&coordinator)
    , m_staleness(staleness)
{
}

// Returns 0 and touches nothing, stale marks included, when the editor or its text view is gone.
int ValuePillRefresh::refresh(ComputeLanguage language)
{
    if (m_coordinator == nullptr || m_coordinator->textView() == nullptr)
        return 0;
    MarkdownTextViewCoordinator& coordinator = *m_coordinator;
    QTextDocument& text = coordinator.core().document();
    const ComputeCache cache = coordinator.compute().computeCacheBinding().get();
    AttachmentRegistry& registry = AttachmentRegistry::of(text);
    CodeRunIndex& index = CodeRunIndex::of(text);
    const std::shared_ptr<const CodeRunIndex::Snapshot> snapshot = index.current();

    // Equal pills share one chip under one id: a chip put in its place
    // redraws every character naming the id.
    QHash<AttachmentID, QList<int>> sharing;
    for (const CodeRunIndex::Pill& pill : snapshot->pills) {
        if (const std::optional<AttachmentID> id = attachmentID(pill.format))
            sharing[*id].append(pill.position);
    }

    int redrawn = 0;
    bool edited = false;
    for (const CodeRunIndex::Pill& pill : snapshot->pills) {
        if (pill.language != language)
            continue;
        QTextCharFormat format = pill.format;
        if (!index.isCurrent(*snapshot)) {
            // An earlier pill was replaced by an edit of one character: the
            // places hold, the formats are read again.
            if (pill.position >= textLength(text))
                continue;
            format = attributesAt(text, pill.position).character;
            // Guards against drawing over a character that no longer carries this pill's
            // expression.
            if (stringAttribute(format, TextAttribute::paperValueExpression) != pill.expression)
                continue;
        }
        const ValueDisplay display
            = ValueDisplay::fromSerialized(stringAttribute(format, TextAttribute::paperValueFormat).value_or(QString()))
                  .value_or(ValueDisplay());
        const QString raw = cache.cachedValue(language, pill.expression).value_or(QString());
        const QList<ComputeValueField> fields
            = cache.cachedFields(language, pill.expression).value_or(QList<ComputeValueField>{});
        // An empty cached value counts as no value. This text is only compared with the current
        // chip's label; the new chip is built from the raw value and fields.
        const QString shown = raw.isEmpty() ? pill.expression : formatValuePill(display, raw, fields);
        const std::optional<AttachmentID> id = attachmentID(format);
        const auto chip = std::dynamic_pointer_cast<InlineChipAttachment>(registry.attachment(format));
        const bool accent = !raw.isEmpty();
        // The tone is compared as well because the label alone can mislead: a pill for x whose
        // value is the text "x" keeps its label but must change from neutral to accent.
        if (chip != nullptr && chip->label == shown && (chip->tone == InlineChipTone::accent) == accent)
            continue;
        const std::optional<int> heading = headingLevel(text, pill.position);
        if (id.has_value() && chip != nullptr) {
            // A pill whose character keeps its format takes the new chip in
            // place: no edit of the text, only its line laid out again.
            ValuePill drawn
                = makeValuePill(pill.expression, language, raw, fields, display, heading, coordinator.core().theme);
            // The new format lacks the character's attachment id until this merge, and without it
            // the comparison below could not match an unchanged pill.
            drawn.format.merge(attachmentCharFormat(chip->kind(), *id));
            // The format is tested first, so the registry is changed only when the character can
            // stay as it is. If either test fails, control falls through to the replacement below.
            if (drawn.format == format && registry.replace(*id, drawn.chip)) {
                for (const int position : sharing.value(*id))
                    text.markContentsDirty(position, 1);
                // Counts one per chip swapped, however many characters share it.
                ++redrawn;
                continue;
            }
        }
        // Reached when the pill has no id or no chip, when its format changes, or when the
        // registry did not take the new chip.
        const StyledText character = makeValuePillCharacter(pill.expression, language, raw, fields, display, heading,
            coordinator.core().theme, paragraphFormatAt(text, pill.position));
        if (coordinator.replaceProgrammatically(pill.position, 1, character)) {
            ++redrawn;
            edited = true;
        }
    }

    // This runs for attachments whatever language was asked for, because each abstract holds its
    // own copy of the whole cache. The copy is set even when no container is on screen to redraw.
    for (const CodeRunIndex::Attachment& item : snapshot->attachments) {
        auto abstract = std::dynamic_pointer_cast<AbstractTextAttachment>(item.attachment);
        if (abstract == nullptr)
            continue;
        abstract->computeCache = cache;
        if (auto* container
            = dynamic_cast<EmbeddedElementContainer*>(coordinator.observers().elementContainer(item.attachment)))
            container->refreshFromAttachment();
    }
    // Done once after the loop, not for each replaced pill; chips swapped in place leave the text
    // unedited and need no mirroring.
    if (edited)
        coordinator.mirroring().refresh();
    refreshStaleness();
    return redrawn;
}

void ValuePillRefresh::refreshStaleness()
{
    if (m_staleness != nullptr && m_coordinator != nullptr && m_coordinator->textView() != nullptr)
        m_staleness->refresh();
}

} // namespace lumivarka
