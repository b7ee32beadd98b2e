/*
 * Carries a selection across a replacement of the document in two halves. The first writes the
 * shown document as Markdown and moves the selection's ends from there into the new Markdown; the
 * second, called once a document has been read from that Markdown, turns the offsets back into a
 * shown range. The pair of scalar offsets is all that passes between them.
 */
#include "editor/SelectionThroughChange.h"

#include "document/OffsetThroughChange.h"
#include "richtext/MarkdownRichText.h"

#include <QTextDocument>

#include <algorithm>

namespace lumivarka {

std::pair<qsizetype, qsizetype> markdownSelectionThroughChange(
    const QTextDocument& shown, const TextRange& selection, const QString& markdown, const ManuscriptPlaces* places)
{
    const MarkdownRichText::MarkdownWithOffsetMap written = MarkdownRichText::markdownWithOffsetMap(shown);
    const qsizetype start = written.offsetMap.markdownScalarOffset(selection.location);
    const qsizetype end
        = selection.length > 0 ? written.offsetMap.markdownScalarOffset(selection.location + selection.length) : start;
    const auto moved = [&](qsizetype offset) {
        if (places != nullptr) {
            if (const std::optional<qsizetype> place = places->placeAfterMerge(written.markdown, markdown, offset))
                return *place;
        }
        return offsetThroughChange(written.markdown, markdown, offset);
    };
    const qsizetype movedStart = moved(start);
    // A caret reuses its moved start, so it cannot open into a selection.
    return {movedStart, end == start ? movedStart : moved(end)};
}

TextRange shownSelection(
    const QTextDocument& shown, const std::pair<qsizetype, qsizetype>& markdownSelection, const QString& markdown)
{
    const MarkdownRichText::MarkdownWithOffsetMap written = MarkdownRichText::markdownWithOffsetMap(shown);
    const qint64 length = textLength(shown);
    const auto place = [&](qsizetype markdownOffset) {
        if (written.markdown != markdown)
            markdownOffset = offsetThroughChange(markdown, written.markdown, markdownOffset);
        return int(std::clamp<qint64>(written.offsetMap.attributedUTF16Offset(markdownOffset), 0, length));
    };
    const int start = place(markdownSelection.first);
    // Ends that land crossed give a caret at the start, not a negative length.
    return {start, std::max(0, place(markdownSelection.second) - start)};
}

} // namespace lumivarka
