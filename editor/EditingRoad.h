#pragma once

// EditingRoad — what happens around every change of the editor's text: the
// rules that take a change over before it is made (lists and quotes going
// on after a return, text beside block elements and list markers, removed
// code cells), and after it the repair of the inserted text's paragraph
// styles, list renumbering, space autoformatting, element renumbering, the
// typing mark, the mention search and the scheduled Markdown write.
//
// Text the editor writes itself goes through replaceProgrammatically (the
// text view's edit gate), so it is undoable and skips the typing rules.
//
// Owned by the MarkdownTextViewCoordinator; main thread only.

#include "richtext/TextStorage.h"

#include <QString>

#include <optional>

namespace lumivarka {

class MarkdownTextViewCoordinator;
class StyledText;

class EditingRoad {
public:
    explicit EditingRoad(MarkdownTextViewCoordinator& coordinator);
    EditingRoad(const EditingRoad&) = delete;
    EditingRoad& operator=(const EditingRoad&) = delete;

    // The text view's questions: whether a typed change goes ahead as it
    // is, and the work after it was made.
    bool shouldChangeText(int location, int length, const std::optional<QString>& replacement);
    void textDidChange();
    // Undo and redo of the editor's own stack.
    void undoRedoDidReplay();

    bool replaceProgrammatically(int location, int length, const StyledText& replacement);
    bool replaceProgrammatically(int location, int length, const QString& replacement);
    bool isPerformingProgrammaticEdit() const { return m_isPerformingProgrammaticEdit; }

    // Replaces one range with styled text as one undo step and selects;
    // undoing it brings back the text and selection from before.
    void applyRangeUndo(TextRange range, const StyledText& text, TextRange selection);
    // Replaces the whole text with the rendering of `markdown` as one undo
    // step named `actionName`, writes the Markdown at once and selects.
    void applyMarkdownUndo(const QString& markdown, TextRange selection, const QString& actionName);

private:
    // Whether it changed the text's look. `withinParagraph`: the edit
    // neither removed nor put in a line break.
    bool normalizeInsertedRange(TextRange range, bool withinParagraph);

    MarkdownTextViewCoordinator& m_coordinator;
    bool m_isPerformingProgrammaticEdit = false;
    bool m_startBodyAfterNewline = false;
    std::optional<TextRange> m_pendingVoiceEdit;
    bool m_pendingEditWithinParagraph = false;
    bool m_pendingSpaceAutoformat = false;
    bool m_pendingElementRenumber = false;
    bool m_pendingMention = false;
};

} // namespace lumivarka
