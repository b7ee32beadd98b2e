/*
 * Links the value pills in the text to the code cells that compute them. Hovering a pill lights
 * its source cell, revealing expands and scrolls to that cell, and editing opens a popover whose
 * signals come back here to restyle pills, recompute or reveal. The source is looked up from the
 * pill's location each time, not stored with the pill. The one cell currently lit is remembered
 * between hovers, so it can be unlit before another is lit.
 */
#include "inline/ValueElements.h"

#include "editor/CodeRunProvider.h"
#include "editor/ControllerMirroring.h"
#include "editor/EditorController.h"
#include "editor/EditorProviderRegistry.h"
#include "editor/ElementObservers.h"
#include "editor/MarkdownTextCore.h"
#include "editor/MarkdownTextView.h"
#include "editor/MarkdownTextViewCoordinator.h"
#include "editor/PaperColumnTextView.h"
#include "editor/PaperCompute.h"
#include "editor/PaperInputs.h"
#include "editor/TextUndoRecorder.h"
#include "elements/CodeBlockContainerView.h"
#include "richtext/AttachmentRegistry.h"
#include "richtext/CodeBlockTextAttachment.h"
#include "richtext/InlineChip.h"
#include "richtext/ParagraphQueries.h"
#include "richtext/TextAttributes.h"
#include "richtext/ValuePillText.h"

#include <QTextDocument>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

void highlight(const MarkdownTextViewCoordinator& coordinator, const std::shared_ptr<TextAttachment>& cell, bool lit)
{
    // A cell that has no view at the moment is skipped.
    if (CodeBlockContainerView* view = codeCellView(coordinator, cell.get()))
        view->setSourceLit(lit);
}

} // namespace

ValueElements::ValueElements(MarkdownTextView* editor)
    : QObject(editor)
    , m_coordinator(editor->coordinator())
{
    // Created before the check for a text view, so staleness tracking exists even when no pill
    // signals get connected.
    m_staleness = new ValueStaleness(m_coordinator, editor->inputs().dataSources, this);
    PaperColumnTextView* view = editor->textView();
    if (view == nullptr)
        return;
    connect(view, &PaperColumnTextView::valuePillHovered, this, [this](std::optional<TextRange> pill) {
        highlightValueSource(pill ? std::optional(pill->location) : std::nullopt);
    });
    connect(view, &PaperColumnTextView::valuePillRevealSource, this, &ValueElements::revealValueSource);
    connect(view, &PaperColumnTextView::chipEditRequested, this,
        [this, view](const ChipEditKind& kind, TextRange range, QRect rect) {
            // Other chip kinds are ignored here. The rectangle arrives in viewport coordinates and
            // is shifted by the viewport's global origin, since the popover is placed on the
            // screen.
            if (kind.kind == ChipEditKind::Kind::value)
                presentValuePillPopover(range, rect.translated(view->viewport()->mapToGlobal(QPoint(0, 0))));
        });
}

ValueElements::~ValueElements()
{
    // The popover's parent is the text view, not this object, so it would otherwise stay open
    // after its receiver has gone.
    if (m_popover != nullptr)
        m_popover->close();
}

CodeRunProvider* ValueElements::runner() const
{
    // Looked up on every call, with null as the answer when the coordinator, the controller or the
    // provider is absent.
    const EditorController* controller = m_coordinator != nullptr ? m_coordinator->controller() : nullptr;
    return controller != nullptr ? controller->providers().get<CodeRunProvider>() : nullptr;
}

bool ValueElements::canRunCode() const
{
    return runner() != nullptr;
}

void ValueElements::highlightValueSource(std::optional<int> location)
{
    if (m_coordinator == nullptr)
        return;
    std::shared_ptr<TextAttachment> cell;
    if (const std::optional<ValueCodeCell> source = valueSourceCell(m_coordinator->core().document(), location))
        cell = source->attachment;
    const std::shared_ptr<TextAttachment> lit = m_litCell.lock();
    // Two nulls count as unchanged only if nothing was lit. If the lit cell has been destroyed,
    // its weak pointer also yields null while the flag is still true; that case goes on, so the
    // flag is reset below.
    if (cell == lit && (cell != nullptr || !m_hasLitCell))
        return;
    if (lit != nullptr)
        highlight(*m_coordinator, lit, false);
    if (cell != nullptr)
        highlight(*m_coordinator, cell, true);
    m_litCell = cell;
    m_hasLitCell = cell != nullptr;
}

void ValueElements::revealValueSource(TextRange pill)
{
    if (m_coordinator == nullptr)
        return;
    const std::optional<ValueCodeCell> source = valueSourceCell(m_coordinator->core().document(), pill.location);
    if (!source)
        return;
    // The hover light is dropped first. The cell is then expanded and the change announced before
    // its position is looked up and scrolled to.
    highlightValueSource(std::nullopt);
    source->attachment->isCollapsed = false;
    m_coordinator->cellOutputChanged(source->attachment);
    PaperColumnTextView* view = m_coordinator->textView();
    if (view == nullptr)
        return;
    // The selection becomes a bare caret just before the cell's character. Without a known
    // attachment location, the range found with the source is scrolled to and the selection stays
    // as it was.
    if (const std::optional<int> location = m_coordinator->observers().attachmentLocation(source->attachment)) {
        view->scrollRangeToVisible(TextRange{*location, 1});
        view->setSelection(TextRange{*location, 0});
    } else {
        view->scrollRangeToVisible(source->range);
    }
}

void ValueElements::presentValuePillPopover(TextRange pill, QRect rect)
{
    if (m_coordinator == nullptr)
        return;
    const QTextDocument& text = m_coordinator->core().document();
    const std::optional<ValuePillReference> reference = valuePillReference(text, pill.location);
    if (!reference)
        return;
    // Closing the previous popover first keeps at most one open.
    if (m_popover != nullptr)
        m_popover->close();
    const ComputeCache cache = m_coordinator->compute().computeCacheBinding().get();
    const std::optional<QString> serialized
        = stringAttribute(attributesAt(text, pill.location).character, TextAttribute::paperValueFormat);
    ValuePillPopoverModel model;
    model.expressionLabel = reference->expression;
    // A value not in the cache becomes an empty string, and a missing or unreadable stored format
    // falls back to the default display.
    model.rawValue = cache.cachedValue(reference->language, reference->expression).value_or(QString());
    model.fields = cache.cachedFields(reference->language, reference->expression).value_or(QList<ComputeValueField>{});
    model.initialDisplay
        = serialized ? ValueDisplay::fromSerialized(*serialized).value_or(ValueDisplay{}) : ValueDisplay{};
    const std::optional<ValueCodeCell> source = valueSourceCell(text, pill.location);
    model.isStale = source && m_staleness->isStaleCell(source->attachment.get());
    model.canRecompute = source.has_value() && canRunCode();
    auto* popover = new ValuePillPopover(std::move(model), m_coordinator->textView());
    // Copied because the lambda runs after this function's locals are gone.
    const QString expression = reference->expression;
    const ComputeLanguage language = reference->language;
    connect(
        popover, &ValuePillPopover::displayChanged, this, [this, expression, language](const ValueDisplay& display) {
            applyDisplayToValuePills(display, expression, language);
        });
    connect(popover, &ValuePillPopover::recomputeRequested, this, [this, pill] { recomputeValueSource(pill); });
    connect(popover, &ValuePillPopover::revealSourceRequested, this, [this, pill] { revealValueSource(pill); });
    m_popover = popover;
    popover->showBelow(rect);
}

// Restyles every pill in the document with this expression and language, not just the one whose
// popover is open.
void ValueElements::applyDisplayToValuePills(
    const ValueDisplay& display, const QString& expression, ComputeLanguage language)
{
    if (m_coordinator == nullptr || m_coordinator->textView() == nullptr)
        return;
    QTextDocument& text = m_coordinator->core().document();
    QList<int> targets;
    for (const AttributeRun& run : attributeRuns(text, TextRange{0, textLength(text)})) {
        if (!isAttachmentFormat(run.attributes.character))
            continue;
        const std::optional<ValuePillReference> pill = valuePillReference(text, run.range.location);
        // A pill without a language attribute is no target.
        if (pill && pill->expression == expression && pill->language == language)
            targets.append(run.range.location);
    }
    if (targets.isEmpty())
        return;
    const ComputeCache cache = m_coordinator->compute().computeCacheBinding().get();
    const QString raw = cache.cachedValue(language, expression).value_or(QString());
    const QList<ComputeValueField> fields
        = cache.cachedFields(language, expression).value_or(QList<ComputeValueField>{});
    const std::optional<QString> serialized = display.serialized();
    // With no cached value the pill shows its expression instead.
    const QString shown = raw.isEmpty() ? expression : formatValuePill(display, raw, fields);
    // The display the pills already have changes nothing and makes no undo
    // step.
    bool changes = false;
    for (const int location : std::as_const(targets)) {
        const QTextCharFormat format = attributesAt(text, location).character;
        const auto chip
            = std::dynamic_pointer_cast<InlineChipAttachment>(AttachmentRegistry::find(&text)->attachment(format));
        // One differing pill is enough: if two of three already match, all three are still
        // rewritten in the same step.
        changes = changes || stringAttribute(format, TextAttribute::paperValueFormat) != serialized || chip == nullptr
            || chip->label != shown;
    }
    if (changes) {
        PaperColumnTextView* view = m_coordinator->textView();
        TextUndoRecorder& undo = view->undoRecorder();
        // Keeps this step from merging with the edit before it.
        undo.breakCoalescing();
        const TextRange selection = view->selection();
        // The recorded range spans the first to the last target: pills at 4, 10 and 25 give 4 to
        // 26, capped at the text length.
        const int from = targets.front();
        const int to = std::min(targets.back() + 1, textLength(text));
        undo.recordEdit(
            from, to,
            [&] {
                // Last to first, so a replacement cannot shift the positions still to be visited.
                for (qsizetype i = targets.size() - 1; i >= 0; --i) {
                    const int location = targets[i];
                    if (location >= textLength(text))
                        continue;
                    const StyledText pill = makeValuePillCharacter(expression, language, raw, fields, display,
                        headingLevel(text, location), m_coordinator->core().theme, paragraphFormatAt(text, location));
                    m_coordinator->replaceProgrammatically(location, 1, pill);
                }
            },
            u"Value Display"_s);
        // The selection saved before the replacements is put back.
        view->setSelection(selection);
    }
    m_coordinator->mirroring().refresh();
    m_coordinator->syncMarkdownNow();
    m_staleness->refresh();
}

bool ValueElements::recomputeValueSource(TextRange pill)
{
    CodeRunProvider* runs = runner();
    if (m_coordinator == nullptr || runs == nullptr)
        return false;
    const std::optional<ValueCodeCell> source = valueSourceCell(m_coordinator->core().document(), pill.location);
    if (!source)
        return false;
    // True means only that the request was handed to the runner, not that the cell ran
    // successfully.
    runs->runCell(source->attachment, CellRunRequest::toggle);
    return true;
}

} // namespace lumivarka
