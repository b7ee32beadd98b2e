#pragma once

// EditingHelpers — keeping the look of paragraphs right after an edit: the
// paragraph style normaliser, and the attributes of a fresh empty line after
// Return.
//
// Paragraph keys (heading level, list kind, quote) live on the block, so
// every run of a paragraph belongs to the paragraph's kind; what an edit can
// leave wrong is the look of its runs (text typed, pasted or joined into a
// paragraph of another kind). The normaliser gives such runs the look of the
// paragraph's kind; runs that already have it are not touched. Main thread.

#include "richtext/ListKind.h"
#include "richtext/TextStorage.h"
#include "theme/PaperTheme.h"

class QTextDocument;

namespace lumivarka {

// What a paragraph is: a heading of some level, a list item of some kind, or
// text, quoted or not.
struct ParagraphKind {
    enum class Kind { heading, list, text };

    Kind kind = Kind::text;
    int headingLevel = 0; // heading
    ListKind listKind = ListKind::bullet; // list
    bool quoted = false; // text

    static ParagraphKind heading(int level) { return ParagraphKind{Kind::heading, level, ListKind::bullet, false}; }
    static ParagraphKind list(ListKind kind) { return ParagraphKind{Kind::list, 0, kind, false}; }
    static ParagraphKind text(bool quoted) { return ParagraphKind{Kind::text, 0, ListKind::bullet, quoted}; }

    // Same kind and, for that kind, the same level, list kind or quoting.
    friend bool operator==(const ParagraphKind& a, const ParagraphKind& b);
};

// In this order: a heading level makes a heading, a list kind of 1 or 2 a
// list item, anything else text (quoted when paperQuote is present).
ParagraphKind paragraphKind(const AttributeSet& attributes);

// Gives one run (and its paragraph) the look of `kind`: its inline style
// kept, the run font of the kind, the kind's paragraph keys and paragraph
// style, and the colour of body text, quotes or headings. Attachment runs
// and runs that already look so are left alone; whether anything changed.
bool applyParagraphKind(
    QTextDocument& text, const ParagraphKind& kind, const AttributeRun& run, const PaperTheme& theme);

// After an edit of `range`: every paragraph the range touches (also one that
// starts right at its end) gets the look of its kind on all its runs.
// Paragraphs that begin with a block element are left alone. Nothing for an
// empty text or a range beyond the text.
void normalizeParagraphStyles(QTextDocument& text, TextRange range, const PaperTheme& theme);

// The same for an edit that stayed inside one paragraph (it neither removed
// nor put in a line break): only the characters of `range` are restyled, so
// that a key costs the same in a paragraph of any length. Changes nothing
// and answers false when that is not enough: the range reaches the
// paragraph's line break, or the paragraph's own attributes do not fit its
// kind; normalizeParagraphStyles() is then needed. True for an empty range
// inside a paragraph (nothing was put in).
bool normalizeRunStylesWithin(QTextDocument& text, TextRange range, const PaperTheme& theme);

// When the line break at `location` is an empty paragraph of its own, gives
// it the quote attributes (with paperQuote) or the body attributes: its block,
// and the character format Qt shows and types an empty block in. Nothing
// otherwise.
void applyAttributesAfterNewline(QTextDocument& text, bool quote, int location, const PaperTheme& theme);

} // namespace lumivarka
