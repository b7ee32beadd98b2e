#pragma once

// MathElements — the chips of one editor that are edited in place: inline
// math, through the formula editor opened by the "Inline Math…" command and
// by a double click on a math chip, and cross-references, through the
// popover a double click on their chip opens.
//
// Made once per editor view, as its child (next to EmbeddedElements); it
// registers its edit session and the inline math insertion on the window's
// provider registry while it lives. Every change goes through the
// coordinator's programmatic edit, so it is one undo step and reaches the
// manuscript at once. Main thread.

#include "bibliography/ChipPopoverHost.h"
#include "editor/EditorProviderRegistry.h"
#include "editor/InlineMathInsertion.h"
#include "editor/MarkdownTextViewCoordinator.h"
#include "editor/ProviderRegistration.h"
#include "inline/CrossReferenceTargets.h"
#include "inline/MathEditSession.h"

#include <QObject>
#include <QPointer>

namespace lumivarka {

class MarkdownTextView;
struct ChipEditKind;

class MathElements final : public QObject, public MathEditClient, public InlineMathInsertion {
    Q_OBJECT
public:
    explicit MathElements(MarkdownTextView* editor);
    ~MathElements() override;

    InlineMathEditSession& session() { return *m_session; }

    // Opens the formula editor for new inline math at `location`, under
    // `caretRect` (viewport coordinates).
    void beginInlineMathInsert(int location, QRect caretRect);
    // Opens the formula editor on the math chip at `range`, under its
    // rectangle `rect`.
    void beginMathChipEdit(const QString& latex, bool isBlock, TextRange range, QRect rect);

    // Inserts an inline math chip sized for the paragraph at `location` and
    // puts the caret after it; nothing beyond the text.
    void insertInlineMath(int location, const QString& latex);
    // Rebuilds the chip at `range` from `latex`: a display equation keeps its
    // number (1 without one), caption and element id. Nothing when the range
    // no longer holds a math chip.
    void commitMathChipEdit(TextRange range, const QString& latex, bool isBlock);
    // Removes the chip at `range`, the caret where it stood; nothing when the
    // range no longer holds a math chip.
    void deleteMathChip(TextRange range);

    // Opens the cross-reference popover under the chip at `range` (its
    // rectangle `rect`), closing one still open.
    void presentCrossReferencePopover(const QString& currentID, TextRange range, QRect rect);
    ChipPopoverHost* crossReferencePopover() const { return m_popover; }
    // Points the chip at `range` at the target `id`: a supplement anchor, or
    // an element of `elements`; an element under a provisional id gets that
    // id in the text and on its attachment. Nothing when the range no longer
    // holds a cross-reference chip or the id names nothing.
    void retargetCrossReference(
        const QString& id, TextRange range, const QHash<QString, CrossReferenceElement>& elements);

    // InlineMathInsertion.
    void beginInlineMathInsertAtCaret() override;

    // MathEditClient.
    void commitMathEdit(const MathEditKind& kind, const QString& latex) override;
    void deleteMathEdit(const MathEditKind& kind) override;
    void cancelMathEdit(const MathEditKind& kind) override;

private:
    void chipEditRequested(const ChipEditKind& kind, TextRange range, QRect rect);
    bool holdsMathChip(TextRange range) const;
    void textChanged();

    bool holdsCrossReferenceChip(TextRange range) const;
    std::optional<int> chipHeadingLevel(int location) const;

    QPointer<MarkdownTextViewCoordinator> m_coordinator;
    QPointer<PaperColumnTextView> m_textView;
    InlineMathEditSession* m_session = nullptr; // child
    ProviderRegistration m_sessionRegistration;
    ProviderRegistration m_insertionRegistration;
    QPointer<ChipPopoverHost> m_popover;
};

} // namespace lumivarka
