#include "editor/SelectionThroughChange.h"

#include "document/OffsetThroughChange.h"
#include "richtext/MarkdownRichText.h"

#include <QTextDocument>

#include <algorithm>

namespace lumivarka {

std::pair<qsizetype, qsizetype> markdownSelectionThroughChange(
    const QTextDocument& shown, const TextRange& selection, const QString& markdown)
{
    const MarkdownRichText::MarkdownWithOffsetMap written = MarkdownRichText::markdownWithOffsetMap(shown);
    const qsizetype start = written.offsetMap.markdownScalarOffset(selection.location);
    const qsizetype end
        = selection.length > 0 ? written.offsetMap.markdownScalarOffset(selection.location + selection.length) : start;
    const qsizetype movedStart = offsetThroughChange(written.markdown, markdown, start);
    return {movedStart, end == start ? movedStart : offsetThroughChange(written.markdown, markdown, end)};
}

TextRange shownSelection(const QTextDocument& shown, const std::pair<qsizetype, qsizetype>& markdownSelection)
{
    const MarkdownRichText::MarkdownWithOffsetMap written = MarkdownRichText::markdownWithOffsetMap(shown);
    const qint64 length = textLength(shown);
    const auto place = [&](qsizetype markdownOffset) {
        return int(std::clamp<qint64>(written.offsetMap.attributedUTF16Offset(markdownOffset), 0, length));
    };
    const int start = place(markdownSelection.first);
    return {start, std::max(0, place(markdownSelection.second) - start)};
}

} // namespace lumivarka
