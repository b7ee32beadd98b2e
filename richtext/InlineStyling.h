#pragma once

// InlineStyling — bold, italic, code and underline on the editor's text, and
// the typing attributes of the caret.
//
// A selection is styled run by run: runLacksInlineStyle() over every run
// decides whether the style is added (some run lacks it) or removed (none
// does) before any run changes, then toggleInlineStyleOnRun() changes each
// run; toggleInlineStyle() does both for a range. Block element runs are
// passed over. A caret has no runs: its typing attributes are toggled with
// attributesTogglingInlineStyle() instead.
//
// Main thread, like the document.

#include "richtext/InlineStyle.h"
#include "richtext/TextStorage.h"
#include "theme/PaperTheme.h"

#include <QList>

#include <optional>

class QTextDocument;

namespace lumivarka {

// The attributes text typed at `caret` gets: those of the character before
// the caret (or of the one at the caret at a paragraph start) without any
// element key, and the paragraph style of that paragraph's kind. An empty
// paragraph gives the body attributes; a chip gives the plain text of its
// paragraph (heading font, level and colour in a heading). Nothing for an
// empty text.
std::optional<AttributeSet> typingAttributes(const QTextDocument& text, int caret, const PaperTheme& theme);

// `attributes` with `style` added, or removed when they already hold all of
// it; the font follows the run font rule for the new style and the heading
// level of the attributes. The paragraph style stays.
AttributeSet attributesTogglingInlineStyle(InlineStyle style, AttributeSet attributes, const PaperTheme& theme);

// Whether the run lacks some bit of `style`; false for a block element run.
bool runLacksInlineStyle(InlineStyle style, const AttributeRun& run);
// Adds `style` to the run (or removes it), with the run font of the new style
// and of the run's heading level; its paragraph keeps its style. Block
// element runs stay as they are.
void toggleInlineStyleOnRun(
    QTextDocument& text, InlineStyle style, bool removing, const AttributeRun& run, const PaperTheme& theme);
// The styles every run holds: the AND of their styles (a run without one
// holds none). Empty for no runs.
InlineStyle commonInlineStyle(const QList<AttributeRun>& runs);

// Toggles `style` over the runs of `range` as one edit: removed when every
// run (block elements aside) has it, added otherwise.
void toggleInlineStyle(QTextDocument& text, InlineStyle style, TextRange range, const PaperTheme& theme);

} // namespace lumivarka
