#pragma once

// ValuePillRefresh — redraws the value pills of one language from the
// paper's compute cache after a capture or a failed run: a pill with a value
// shows it under its display in the accent tone, one without shows its
// expression in the neutral tone. Pills of other languages are left alone;
// abstract blocks get the cache for their own pills; the stale marks are
// rebuilt. Only pills whose picture changes are drawn again: a pill whose
// character keeps its format gets a new chip in its registry place and its
// line laid out again, without an edit of the text (no undo step, nothing to
// mirror); one whose format changes (another heading, another theme) has its
// character replaced. The pills are found through the text's CodeRunIndex.
//
// One per editor's code execution (CodeBlockHandlers makes it and hands it to
// its RunQueue). It holds the editor and the editor's value staleness
// weakly: either may go first. Main thread.

#include "model/ComputeLanguage.h"

#include <QPointer>

namespace lumivarka {

class MarkdownTextViewCoordinator;
class ValueStaleness;

class ValuePillRefresh {
public:
    // `staleness` marks the editor's stale values; none where nothing does.
    ValuePillRefresh(MarkdownTextViewCoordinator& coordinator, ValueStaleness* staleness);

    // Redraws the pills of `language`; the number of pills drawn again.
    int refresh(ComputeLanguage language);

    // Rebuilds the stale marks of the editor's values and cells, as after a
    // data file's recorded hash changed.
    void refreshStaleness();

private:
    QPointer<MarkdownTextViewCoordinator> m_coordinator;
    QPointer<ValueStaleness> m_staleness;
};

} // namespace lumivarka
