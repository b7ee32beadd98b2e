/*
 * Line-by-line reading of a manuscript: a small state machine that follows code fences, and a
 * helper that keeps the line ranges from an abstract scan.
 */
#include "manuscript/internal/ManuscriptLines.h"

namespace lumivarka::internal {

namespace {

qsizetype leadingRun(QStringView text, QChar character)
{
    qsizetype run = 0;
    while (run < text.size() && text[run] == character)
        ++run;
    return run;
}

} // namespace

bool FenceTracker::isFenceOrInside(QStringView trimmed)
{
    if (!m_marker.isEmpty()) {
        // A longer run closes too: after "```", a line "````" begins with the marker and ends the
        // fence.
        if (trimmed.startsWith(m_marker))
            m_marker.clear();
        return true;
    }
    for (const QChar character : {u'`', u'~'}) {
        const qsizetype run = leadingRun(trimmed, character);
        if (run >= 3) {
            // The whole run is kept, so a fence opened with four backticks stays open at three.
            m_marker = trimmed.first(run).toString();
            return true;
        }
    }
    return false;
}

QList<LineRange> abstractLineRanges(QStringView manuscript, DocumentLanguage language)
{
    QList<LineRange> ranges;
    for (const AbstractSectionSummary& summary : DocumentExporter::scanAbstractSections(manuscript, language).summaries)
        ranges.append(summary.lineRange);
    return ranges;
}

} // namespace lumivarka::internal
