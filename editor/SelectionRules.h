#pragma once

// SelectionRules — the text view's selection as the editor shapes it: the
// correction of a proposed selection around block elements and list
// markers, the typing attributes at the caret, the ring around a selected
// block, the empty gap paragraph between two blocks (it goes again once the
// caret leaves it), and the exit from an element's own editor back to its
// block.
//
// Owned by the MarkdownTextViewCoordinator; main thread only.

#include "richtext/TextStorage.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QObject;

namespace lumivarka {

class MarkdownTextViewCoordinator;

class SelectionRules {
public:
    explicit SelectionRules(MarkdownTextViewCoordinator& coordinator);
    SelectionRules(const SelectionRules&) = delete;
    SelectionRules& operator=(const SelectionRules&) = delete;

    void selectionDidChange();
    TextRange willChangeSelection(std::optional<TextRange> previous, TextRange proposed);
    void refreshCaretTypingAttributes();
    // Rings the selected block's view (the coordinator's
    // selectedBlockChanged); `focused` overrides the focus test.
    void refreshBlockSelection(std::optional<bool> focused);
    // Drops the ring when its block left the selection.
    void pruneRingedContainer();

    std::optional<int> transientGapParagraph() const { return m_transientGapParagraph; }
    // Records the empty paragraph that the column view inserted between
    // blocks, put in without an undo step: the undo recorder keeps it as
    // scaffolding, which the first edit there takes into its step.
    void setTransientGapParagraph(std::optional<int> location);
    // Takes it out again, unless an undo step holds it by now.
    void removeTransientGapParagraph();

    void elementExitRequested(const QObject* container);

private:
    MarkdownTextViewCoordinator& m_coordinator;
    std::optional<int> m_transientGapParagraph;
    QPointer<QWidget> m_ringedContainer;
};

} // namespace lumivarka
