/*
 * Carries edits of math and cross-reference chips into the text. Math requests open the formula
 * editor session, which later calls back with the same edit kind; cross-reference requests open a
 * popover whose choice retargets the chip. Ranges are taken when an edit opens and may be stale
 * when it ends, so the methods that change an existing chip first test that the range still holds
 * one of the right sort. They then build a new chip from the document's current state, replace the
 * old one through the coordinator, and refresh the mirrors and the Markdown only if the
 * replacement succeeded.
 */
#include "inline/MathElements.h"

#include "editor/BlockElements.h"
#include "editor/ControllerMirroring.h"
#include "editor/EditorController.h"
#include "editor/EditorProviderRegistry.h"
#include "editor/MarkdownTextCore.h"
#include "editor/MarkdownTextView.h"
#include "editor/MarkdownTextViewCoordinator.h"
#include "editor/PaperColumnTextView.h"
#include "editor/TextUndoRecorder.h"
#include "inline/CrossReferencePopover.h"
#include "richtext/CrossReferenceChip.h"
#include "richtext/MathChip.h"
#include "richtext/ParagraphQueries.h"
#include "richtext/TextAttributes.h"

#include <QTextDocument>

#include <algorithm>

namespace lumivarka {

MathElements::MathElements(MarkdownTextView* editor)
    : QObject(editor)
    , m_coordinator(editor->coordinator())
    , m_textView(editor->textView())
    , m_session(new InlineMathEditSession(this))
{
    if (m_textView != nullptr)
        connect(m_textView, &PaperColumnTextView::chipEditRequested, this, &MathElements::chipEditRequested);
    // Without a controller there is no registry to join; chip edits still work then, since they
    // arrive through the signal connected above.
    if (m_coordinator != nullptr && m_coordinator->controller() != nullptr) {
        EditorProviderRegistry& registry = m_coordinator->controller()->providers();
        m_sessionRegistration = registry.add<InlineMathSession>(*m_session);
        m_insertionRegistration = registry.add<InlineMathInsertion>(*this);
    }
}

MathElements::~MathElements()
{
    // The session calls back into this object; it must not outlive it.
    m_session->end();
    // The popover hangs on the text view, not on this object, so it has to be closed here. The
    // guarded pointer reads null if it has already been destroyed.
    if (m_popover != nullptr)
        m_popover->close();
}

void MathElements::chipEditRequested(const ChipEditKind& kind, TextRange range, QRect rect)
{
    // Math and cross-reference chips are handled here; a request for another kind falls through
    // without effect.
    if (kind.kind == ChipEditKind::Kind::math)
        beginMathChipEdit(kind.text, kind.isBlock, range, rect);
    else if (kind.kind == ChipEditKind::Kind::crossRef)
        presentCrossReferencePopover(kind.text, range, rect);
}

void MathElements::beginInlineMathInsertAtCaret()
{
    if (m_textView == nullptr)
        return;
    // A formula still being edited is finished first: its chip moves the
    // caret, and the new one goes after it.
    m_session->commit();
    // begin() also ends an open edit, but by then its arguments have been read. Committing first
    // keeps a chip inserted by the old edit from leaving this location out of date.
    beginInlineMathInsert(m_textView->selection().location, m_textView->cursorRect());
}

void MathElements::beginInlineMathInsert(int location, QRect caretRect)
{
    m_session->begin(m_textView, MathEditKind::insertAt(location), QString(), this, caretRect);
}

void MathElements::beginMathChipEdit(const QString& latex, bool isBlock, TextRange range, QRect rect)
{
    // The LaTeX goes in twice: in the kind as a record of the chip at the start, and as the text
    // the formula editor opens with.
    m_session->begin(m_textView, MathEditKind::editChip(range, latex, isBlock), latex, this, rect);
}

void MathElements::commitMathEdit(const MathEditKind& kind, const QString& latex)
{
    if (kind.isInsert())
        insertInlineMath(kind.location, latex);
    else
        commitMathChipEdit(kind.range, latex, kind.isBlock);
}

void MathElements::deleteMathEdit(const MathEditKind& kind)
{
    // An insertion has put nothing in the text yet, so there is nothing to remove.
    if (!kind.isInsert())
        deleteMathChip(kind.range);
}

void MathElements::cancelMathEdit(const MathEditKind& kind)
{
    // The text was not touched while the formula editor was open, so cancelling needs no undoing.
    Q_UNUSED(kind);
}

bool MathElements::holdsMathChip(TextRange range) const
{
    // Also stands in for the null check on the coordinator: callers use it without testing again
    // once this returns true.
    return m_coordinator != nullptr && isChipAt(m_coordinator->core().document(), range, TextAttribute::paperMathLatex);
}

void MathElements::textChanged()
{
    // Expects a live coordinator and a replacement that has already succeeded. Calling it after a
    // refused one would refresh and sync for nothing.
    m_coordinator->mirroring().refresh();
    m_coordinator->syncMarkdownNow();
}

void MathElements::insertInlineMath(int location, const QString& latex)
{
    if (m_coordinator == nullptr || location < 0)
        return;
    const QTextDocument& document = m_coordinator->core().document();
    // A location equal to the text length is allowed and appends the chip at the very end.
    if (location > textLength(document))
        return;
    // The paragraph the chip lands in gives its size: a heading's, or the body's.
    const std::optional<int> level = headingLevel(document, location);
    // Level 0 and no level both count as body text: a level 2 heading passes 2 and false, a body
    // paragraph 0 and true.
    const StyledText chip
        = makeMathChip(latex, m_coordinator->core().theme, level.value_or(0), !level.has_value() || *level == 0);
    if (!m_coordinator->replaceProgrammatically(location, 0, chip))
        return;
    textChanged();
    // For example, a chip of length 1 inserted at 10 leaves the caret at 11.
    if (m_textView != nullptr)
        m_textView->setSelection(TextRange{location + int(chip.length()), 0});
}

void MathElements::commitMathChipEdit(TextRange range, const QString& latex, bool isBlock)
{
    if (!holdsMathChip(range))
        return;
    const QTextDocument& document = m_coordinator->core().document();
    // The caption, number and element id live only in the old chip's format, so they are read
    // before the replacement removes it.
    const QTextCharFormat format = characterFormatAt(document, range.location);
    const PaperTheme& theme = m_coordinator->core().theme;
    StyledText chip;
    if (isBlock) {
        // A missing caption becomes empty and a missing number 1, while the element id is passed
        // on as an optional, so an equation without one stays without one.
        chip = makeBlockMathChip(latex, stringAttribute(format, TextAttribute::paperMathCaption).value_or(QString()),
            intAttribute(format, TextAttribute::paperEquationNumber).value_or(1),
            stringAttribute(format, TextAttribute::paperElementID), theme);
    } else {
        const std::optional<int> level = headingLevel(document, range.location);
        chip = makeMathChip(latex, theme, level.value_or(0), !level.has_value() || *level == 0);
    }
    // The rebuilt chip takes the place of one character: the selection stays
    // as it was, where the replacement would move the caret to the end.
    const std::optional<TextRange> selection
        = m_textView != nullptr ? std::optional(m_textView->selection()) : std::nullopt;
    if (!m_coordinator->replaceProgrammatically(range.location, range.length, chip))
        return;
    textChanged();
    if (m_textView != nullptr && selection.has_value())
        m_textView->setSelection(*selection);
}

void MathElements::deleteMathChip(TextRange range)
{
    if (!holdsMathChip(range))
        return;
    if (!m_coordinator->replaceProgrammatically(range.location, range.length, QString()))
        return;
    textChanged();
    // The length is measured after the removal: deleting the last of 20 characters, at 19, leaves
    // the caret at 19, the new end.
    if (m_textView != nullptr)
        m_textView->setSelection(TextRange{std::min(range.location, textLength(m_coordinator->core().document())), 0});
}

// MARK: - Cross-references

bool MathElements::holdsCrossReferenceChip(TextRange range) const
{
    return m_coordinator != nullptr
        && isChipAt(m_coordinator->core().document(), range, TextAttribute::paperReferenceID);
}

std::optional<int> MathElements::chipHeadingLevel(int location) const
{
    // Folds level 0 into none, because the cross-reference chip takes an optional level where the
    // math chip takes a number and a flag. The coordinator must be alive; callers check the chip
    // first, which covers that.
    const std::optional<int> level = headingLevel(m_coordinator->core().document(), location);
    return level.has_value() && *level > 0 ? level : std::nullopt;
}

void MathElements::presentCrossReferencePopover(const QString& currentID, TextRange range, QRect rect)
{
    if (m_coordinator == nullptr || m_textView == nullptr)
        return;
    if (m_popover != nullptr) {
        // The keyboard goes to the new popover, not back to the text: the
        // text taking it would close the new one.
        m_popover->session().setFocusReturnTarget(nullptr);
        m_popover->close();
    }
    const MarkdownTextCore& core = m_coordinator->core();
    // The targets are a snapshot from the moment the popover opens. The handler below keeps its
    // own copy of the elements, so a choice is looked up in the list the writer saw.
    const CrossReferenceTargets targets = crossReferenceTargets(core.document(), core.supplements, core.theme.labels);
    auto* host = new ChipPopoverHost(m_textView);
    auto* view = new CrossReferencePopover(targets.targets, currentID);
    QPointer<MathElements> self(this);
    QPointer<ChipPopoverHost> popover(host);
    connect(view, &CrossReferencePopover::targetChosen, this,
        [self, popover, range, elements = targets.elements](const QString& id) {
            if (self != nullptr)
                self->retargetCrossReference(id, range, elements);
            // Retargeting changes the text and may take the popover with it, so the guarded
            // pointer is tested again before dismissing.
            if (popover != nullptr)
                popover->session().dismiss();
        });
    connect(view, &CrossReferencePopover::dismissRequested, host, [popover] {
        if (popover != nullptr)
            popover->session().dismiss();
    });
    host->setContent(view);
    host->session().setFocusReturnTarget(m_textView);
    m_popover = host;
    // The rectangle is in viewport coordinates; only its corner needs mapping to the screen, the
    // size stays the same.
    host->showBelow(QRect(m_textView->viewport()->mapToGlobal(rect.topLeft()), rect.size()));
}

void MathElements::retargetCrossReference(
    const QString& id, TextRange range, const QHash<QString, CrossReferenceElement>& elements)
{
    if (!holdsCrossReferenceChip(range))
        return;
    MarkdownTextCore& core = m_coordinator->core();
    std::optional<qint64> number;
    // A supplement has its number looked up now rather than in the snapshot. If none is found the
    // chip is still made, without a number.
    if (Supplement::isAnchor(id)) {
        if (const std::optional<int> ordinal = lumivarka::ordinal(core.supplements, id))
            number = *ordinal;
    } else {
        const auto found = elements.constFind(id);
        if (found == elements.constEnd())
            return;
        const CrossReferenceElement& element = *found;
        if (!element.id.has_value()) {
            // The provisional id becomes the element's own, unless the text
            // changed so that the element is no longer where it was; the id
            // and the chip are one undo step.
            const StyledText chip
                = makeCrossReferenceChip(id, element.number, core.theme, chipHeadingLevel(range.location));
            TextUndoRecorder& recorder = m_textView->undoRecorder();
            // The recorded span must cover both places that change, whichever comes first: a chip
            // at 40 to 41 and an element at 100 to 101 give 40 to 101.
            recorder.beginEdit(
                std::min(range.location, element.range.location), std::max(range.end(), element.range.end()));
            bool changed = false;
            // The chip is pointed at the id only once the element has taken it; otherwise it would
            // refer to an id that nothing in the text carries. The recorder's edit is closed on
            // either outcome.
            if (giveElementID(*m_coordinator, element.range.location, element.attachment, id))
                changed = m_coordinator->replaceProgrammatically(range.location, range.length, chip);
            recorder.endEdit();
            if (changed)
                textChanged();
            return;
        }
        number = element.number;
    }
    // Supplements and elements that already have an id need just this one replacement, so no joint
    // undo step is opened.
    const StyledText chip = makeCrossReferenceChip(id, number, core.theme, chipHeadingLevel(range.location));
    if (m_coordinator->replaceProgrammatically(range.location, range.length, chip))
        textChanged();
}

} // namespace lumivarka
