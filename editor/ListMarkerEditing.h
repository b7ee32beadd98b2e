#pragma once

// ListMarkerEditing — keeps the caret and the user's edits off the visible
// markers of list items.
//
// A list item's marker is text at the start of its paragraph (U+2022 and a
// tab, or a number, a full stop and a tab; ListStyling.h), and the Markdown
// writer takes everything up to the first tab as the marker. A character
// typed in front of or inside the marker would vanish on the way to the
// manuscript (and renumbering rewrites it away at once), and a deletion
// through the marker would leave the marker's characters in running text. So
//   - a caret never rests before or inside a marker: it goes to the start of
//     the item's text, or, moving left from there, to the end of the
//     paragraph before;
//   - Backspace at the start of an item's text (any deletion inside the
//     marker) ends the item: the marker goes and the paragraph becomes body
//     text, as one undo step;
//   - a deletion that joins a paragraph to the list item after it takes that
//     item's marker with it, and the joined paragraph keeps its own kind;
//   - text typed over a range starting in a marker goes in after the marker.
//
// Main thread.

#include "richtext/TextStorage.h"

#include <QString>

#include <optional>

class QTextDocument;

namespace lumivarka {

class MarkdownTextViewCoordinator;

// The marker of the list item whose paragraph holds `location`, as (paragraph
// start, marker length including its tab); none outside a list item, and for
// an item without a tab.
std::optional<TextRange> listMarkerAt(const QTextDocument& document, int location);

// How the caret got where it is proposed: by the mouse (or anything but a
// key), by a key that goes to the line's start, or by another key.
enum class CaretTravel { pointer, lineStartKey, otherKey };

// The caret to use instead of `proposed` (coming from `previous`) so that it
// stands neither before nor inside a marker. Selections are left as they are.
TextRange selectionOffListMarkers(
    const QTextDocument& document, std::optional<TextRange> previous, TextRange proposed, CaretTravel travel);

// A user edit replacing [location, location + length) with `replacement`
// that would damage a marker, made by the editor itself as described above;
// true when it was (the user's own edit must then not happen).
bool editAroundListMarkers(
    MarkdownTextViewCoordinator& coordinator, int location, int length, const QString& replacement);

} // namespace lumivarka
