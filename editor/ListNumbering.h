#pragma once

// ListNumbering — how an ordered list is to be numbered: from a given number,
// restarted at 1, continuing the previous list, or from a number the user is
// asked for. The payload of the listNumbering editor command and of the
// list-numbering menu items. Plain value.

#include <QtGlobal>

#include <optional>

class QTextDocument;

namespace lumivarka {

struct ListNumbering {
    enum class Kind { startAt, restart, continuePrevious, chooseStart };

    Kind kind = Kind::restart;
    qint64 start = 1; // the number of startAt; 1 for the other kinds

    static constexpr ListNumbering startAt(qint64 number) { return {Kind::startAt, number}; }
    static constexpr ListNumbering restart() { return {Kind::restart, 1}; }
    static constexpr ListNumbering continuePrevious() { return {Kind::continuePrevious, 1}; }
    static constexpr ListNumbering chooseStart() { return {Kind::chooseStart, 1}; }

    friend constexpr bool operator==(const ListNumbering&, const ListNumbering&) = default;
};

// Queries and updates of ordered lists that the numbering, the renumbering
// after edits and the context menu share. An ordered list is a run of
// consecutive paragraphs whose paperListKind is ordered; a list starting
// above 1 carries paperListStart on the marker (up to and including the first
// tab) of its first item. Locations are positions in the editor's text.

// The start of the first paragraph of the ordered list holding `location`
// (clamped to the text's last character); none in an empty text or outside
// an ordered list.
std::optional<int> orderedListStart(const QTextDocument& text, int location);
// paperListStart at `location`; none outside the text.
std::optional<qint64> listStart(const QTextDocument& text, int location);
// Writes `start` onto the marker of the list item at `listStart`, or removes
// it for none or a start below 2. Nothing changes for a paragraph that is no
// list item or has no tab. Call inside a recording scope.
void setListStart(QTextDocument& text, std::optional<qint64> start, int listStart);
// The number continuing the nearest ordered item before `location`, over
// paragraphs of any kind (an unreadable marker counts as 0); none when there
// is no ordered item before it.
std::optional<qint64> continuationNumber(const QTextDocument& text, int location);
// Whether the markers of the ordered list holding `location` disagree with
// its start (an unreadable marker disagrees); false outside a list.
bool orderedListNeedsRenumbering(const QTextDocument& text, int location);

} // namespace lumivarka
