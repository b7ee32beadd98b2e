#pragma once

// The attribute sets the styling operations and editing helpers share: what
// a body, quote, heading or list paragraph looks like, built the way the
// reader builds them, so that an edited paragraph and the same paragraph read
// from Markdown carry equal formats.

#include "richtext/BlockStyling.h"
#include "richtext/InlineStyle.h"
#include "richtext/ListKind.h"
#include "richtext/TextStorage.h"
#include "theme/PaperTheme.h"

#include <QColor>
#include <QTextBlockFormat>
#include <QTextCharFormat>

#include <optional>

class QTextCursor;
class QTextDocument;

namespace lumivarka::internal {

// The theme's explicit heading colour, else its explicit foreground colour,
// else the platform's text colour.
QColor headingColor(const PaperTheme& theme);

// The character formats of a run of `style`: the run font rule's font for
// the style and level, and the underline that goes with the style; the other
// properties of `format` stay.
void applyRunFont(QTextCharFormat& format, InlineStyle style, std::optional<int> headingLevel, const PaperTheme& theme);

// Body text: the body font, the body colour, the body paragraph style.
AttributeSet bodyAttributes(const PaperTheme& theme);
// A quote line (BlockStyling.h).
using lumivarka::quoteAttributes;
// A list marker's characters: the body font and colour.
QTextCharFormat listMarkerFormat(const PaperTheme& theme);
// A list item's paragraph: the list paragraph style and the kind.
QTextBlockFormat listParagraphFormat(const PaperTheme& theme, ListKind kind);

// `format` with its paragraph style replaced by `style`; its keys stay.
QTextBlockFormat withParagraphStyle(QTextBlockFormat format, const ParagraphStyle& style);
// The paragraph style that goes with the paragraph keys of `format`: list,
// quote, heading of its level, or body.
ParagraphStyle paragraphStyleForKeys(const QTextBlockFormat& format, const PaperTheme& theme);

// Deletes a list marker (the paragraph's text up to and including its first
// tab) from the paragraph content at `content`; the characters deleted, 0
// when the content has no tab.
int deleteListMarker(QTextCursor& cursor, TextRange content);

// The paragraph Return acts on: the text is not empty, the caret and the
// selection's end lie in the text, the paragraph at the caret is no lone line
// break, and the caret lies within its text (start and content end
// included). Nothing otherwise.
std::optional<TextRange> returnParagraph(const QTextDocument& text, int caret, int selectionLength);

// The heading level a block format carries (clamped into int).
std::optional<int> headingLevelOf(const QTextFormat& paragraph);

} // namespace lumivarka::internal
