#pragma once

// ValuePillRefresh — redraws the value pills of one language from the
// paper's compute cache after a capture or a failed run: a pill with a value
// shows it under its display in the accent tone, one without shows its
// expression in the neutral tone. Pills of other languages are left alone;
// abstract blocks get the cache for their own pills; the stale marks are
// rebuilt. Only pills whose picture changes are replaced. Main thread.

#include "model/ComputeLanguage.h"

namespace lumivarka {

class MarkdownTextViewCoordinator;

// The number of pills replaced.
int refreshInlineValues(MarkdownTextViewCoordinator& coordinator, ComputeLanguage language);

// Rebuilds the stale marks of the editor's values and cells, as after a
// data file's recorded hash changed.
void refreshStalenessMarks(MarkdownTextViewCoordinator& coordinator);

} // namespace lumivarka
