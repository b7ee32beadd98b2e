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
#include "richtext/AttachmentWalk.h"
#include "richtext/InlineChip.h"
#include "richtext/ParagraphQueries.h"
#include "richtext/TextAttributes.h"
#include "richtext/ValuePillText.h"

#include <QTextDocument>

namespace lumivarka {

ValuePillRefresh::ValuePillRefresh(MarkdownTextViewCoordinator& coordinator, ValueStaleness* staleness)
    : m_coordinator(&coordinator)
    , m_staleness(staleness)
{
}

int ValuePillRefresh::refresh(ComputeLanguage language)
{
    if (m_coordinator == nullptr || m_coordinator->textView() == nullptr)
        return 0;
    MarkdownTextViewCoordinator& coordinator = *m_coordinator;
    QTextDocument& text = coordinator.core().document();
    const ComputeCache cache = coordinator.compute().computeCacheBinding().get();
    const AttachmentRegistry* registry = AttachmentRegistry::find(&text);

    QList<int> pills;
    for (const AttributeRun& run : attributeRuns(text, TextRange{0, textLength(text)})) {
        if (!isAttachmentFormat(run.attributes.character))
            continue;
        for (int location = run.range.location; location < run.range.location + run.range.length; ++location) {
            const std::optional<ValuePillReference> pill = valuePillReference(text, location);
            if (pill && pill->language == language)
                pills.append(location);
        }
    }
    int replaced = 0;
    for (const int location : std::as_const(pills)) {
        if (location >= textLength(text))
            continue;
        const std::optional<ValuePillReference> pill = valuePillReference(text, location);
        if (!pill)
            continue;
        const QTextCharFormat format = attributesAt(text, location).character;
        const ValueDisplay display
            = ValueDisplay::fromSerialized(stringAttribute(format, TextAttribute::paperValueFormat).value_or(QString()))
                  .value_or(ValueDisplay());
        const QString raw = cache.cachedValue(language, pill->expression).value_or(QString());
        const QList<ComputeValueField> fields
            = cache.cachedFields(language, pill->expression).value_or(QList<ComputeValueField>{});
        const QString shown = raw.isEmpty() ? pill->expression : formatValuePill(display, raw, fields);
        const auto chip = registry != nullptr
            ? std::dynamic_pointer_cast<InlineChipAttachment>(registry->attachment(format))
            : nullptr;
        const bool accent = !raw.isEmpty();
        if (chip != nullptr && chip->label == shown && (chip->tone == InlineChipTone::accent) == accent)
            continue;
        const StyledText character = makeValuePillCharacter(pill->expression, language, raw, fields, display,
            headingLevel(text, location), coordinator.core().theme, paragraphFormatAt(text, location));
        if (coordinator.replaceProgrammatically(location, 1, character))
            ++replaced;
    }

    forEachAttachment(text,
        [&](int, const QTextCharFormat&, const QTextBlockFormat&, const std::shared_ptr<TextAttachment>& attachment) {
            auto abstract = std::dynamic_pointer_cast<AbstractTextAttachment>(attachment);
            if (abstract == nullptr)
                return;
            abstract->computeCache = cache;
            if (auto* container
                = dynamic_cast<EmbeddedElementContainer*>(coordinator.observers().elementContainer(attachment)))
                container->refreshFromAttachment();
        });
    if (replaced > 0)
        coordinator.mirroring().refresh();
    refreshStaleness();
    return replaced;
}

void ValuePillRefresh::refreshStaleness()
{
    if (m_staleness != nullptr && m_coordinator != nullptr && m_coordinator->textView() != nullptr)
        m_staleness->refresh();
}

} // namespace lumivarka
