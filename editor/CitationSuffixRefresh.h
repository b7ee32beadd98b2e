#pragma once

// The year suffixes ("2020a", "2020b") of the citation chips, kept right in
// the editor's text as citations come and go, without a round trip through
// the Markdown. Which works share an author and a year depends on every key
// the paper cites, those inside abstracts included, so one citation removed
// can take the letter off another.
//
// The refresh writes the text core's citationSuffixes, replaces only the
// chips whose suffix changed (no undo step of their own, no sync: the callers
// sync afterwards), and hands every abstract whose map changed the new map,
// redrawing its view. Called after the element renumbering, after the
// paper's references change, and after an abstract was edited. Main thread;
// nothing without a text view.

namespace lumivarka {

class MarkdownTextViewCoordinator;

void refreshCitationSuffixes(MarkdownTextViewCoordinator& coordinator);

} // namespace lumivarka
