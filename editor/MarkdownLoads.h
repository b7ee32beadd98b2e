#pragma once

// MarkdownLoads — tells who asks that an editor read its paper's Markdown
// into the text anew: on opening, a reload of a change from disk, a revert or
// a whole-text undo, never an edit. The text's elements may then be new
// objects, so whatever an element shows that the text does not hold has to be
// given to them again.
//
// A long text read in steps from the event loop (PaperInputs.h) tells of
// each step as it starts and ends: a step may keep the main thread for a
// while when a single block is large (one long paragraph, a large table).
//
// One per editor, a child of its coordinator, made on first ask. Main thread.

#include <QObject>

namespace lumivarka {

class MarkdownTextViewCoordinator;

class MarkdownLoads final : public QObject {
    Q_OBJECT
public:
    static MarkdownLoads& of(MarkdownTextViewCoordinator& coordinator);

Q_SIGNALS:
    // The text is in (at once, or after the last step).
    void loaded();
    void stepStarting();
    void stepEnded();

private:
    explicit MarkdownLoads(QObject* parent);
};

} // namespace lumivarka
