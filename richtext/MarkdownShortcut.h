#pragma once

// MarkdownShortcut — Markdown block markers typed at the start of a
// paragraph and followed by a blank ("# ", "- ", "3. ", "> "), which turn
// the paragraph into a heading, a list item or a quote as they are typed.
//
// Main thread, like the document.

#include "richtext/ListKind.h"
#include "richtext/TextStorage.h"
#include "theme/PaperTheme.h"

#include <optional>

class QTextDocument;

namespace lumivarka {

struct MarkdownShortcut {
    enum class Kind { heading, list, quote };

    Kind kind = Kind::quote;
    int headingLevel = 0; // heading: 1, 2 or 3
    ListKind listKind = ListKind::bullet; // list

    static MarkdownShortcut heading(int level) { return MarkdownShortcut{Kind::heading, level, ListKind::bullet}; }
    static MarkdownShortcut list(ListKind kind) { return MarkdownShortcut{Kind::list, 0, kind}; }
    static MarkdownShortcut quote() { return MarkdownShortcut{Kind::quote, 0, ListKind::bullet}; }

    // Same kind and, for that kind, the same level or list kind.
    friend bool operator==(const MarkdownShortcut& a, const MarkdownShortcut& b);
};

// A shortcut and the range of its typed prefix: from the paragraph start up
// to the blank after it, the blank not included.
struct DetectedMarkdownShortcut {
    MarkdownShortcut shortcut;
    TextRange prefixRange;

    friend bool operator==(const DetectedMarkdownShortcut&, const DetectedMarkdownShortcut&) = default;
};

// The shortcut just completed by the blank before `caret`: the prefix from
// the paragraph start, 1 to 4 characters, is "#", "##" or "###" (heading
// levels 1 to 3), "-" or "*" (bullet item), ">" (quote), or a decimal number
// above 0 and a full stop (ordered item). Nothing for anything else.
std::optional<DetectedMarkdownShortcut> detectMarkdownShortcut(const QTextDocument& text, int caret);

// Deletes the prefix and its blank and applies the shortcut to the
// paragraph. A numbered prefix of 2 or more that starts a new list becomes
// the list's start; the list is renumbered. Returns the new caret.
int applyMarkdownShortcut(
    QTextDocument& text, const MarkdownShortcut& shortcut, TextRange prefixRange, const PaperTheme& theme);

} // namespace lumivarka
